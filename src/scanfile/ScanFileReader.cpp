/*
 * Parses a scan saved as JSON into a CatalogTree. ReadScanFile opens the path, or standard input
 * for "-". ReadScanStream reads it through GzipSource and a JsonTokenizer, and turns syntax
 * errors, cancelling, system errors and allocation failures into a ScanFileResult whose error text
 * names the file. Reader takes the version, metadata and top object in readHead, then loops over
 * entries. readEntry reads each info object into m_info, nodeOf makes its node data, countLink
 * zeroes repeated hard links, and TreeAssembly places the entry. m_devices is a stack kept in step
 * with the open folders; when it empties, the tree ends and FinishTree completes it.
 */
#include "ScanFileReader.h"

#include "JsonTokenizer.h"
#include "RollUp.h"
#include "SafeFile.h"
#include "TreeAssembly.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <set>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Token = JsonTokenizer::Token;

// Thrown when ScanFileOptions::cancel is set.
struct Cancelled
{ };

// Sizes above INT64_MAX are rejected when read, so every size fits a signed 64-bit value.
constexpr std::uint64_t MaxSize = std::uint64_t(INT64_MAX);
// The cancel flag and the progress callback are checked once every 65536 entries, which keeps
// their cost per entry small.
constexpr std::uint64_t ProgressEvery = 65536;

// The fields of one entry's info object that Folvane keeps or uses.
struct Info
{
    std::string name;
    std::string excluded;
    // Byte offset of the name's string, so that errors about the name point at it.
    std::uint64_t nameAt = 0;
    std::uint64_t asize = 0;
    std::uint64_t dsize = 0; // the entry's own blocks (a folder's without its entries)
    std::int64_t mtime = 0;
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
    std::uint64_t nlink = 0;
    bool hasName = false;
    // These flags tell an absent field from one given as zero; mtime, dev and ino are used only
    // when they were given.
    bool hasAsize = false;
    bool hasMtime = false;
    bool hasDev = false;
    bool hasIno = false;
    bool hlnkc = false;
    bool readError = false;
    bool notreg = false;

    // One Info is reused for every entry, so each field read per entry is reset here and nothing
    // carries over from the previous one.
    void clear()
    {
        name.clear();
        excluded.clear();
        hasName = hasAsize = hasMtime = hasDev = hasIno = false;
        hlnkc = readError = notreg = false;
        asize = dsize = dev = ino = nlink = 0;
        mtime = 0;
    }
};

// Declared early so that Reader::readValue can take a Key; the enum and keyOf are defined further
// down.
enum class Key;

class Reader
{
public:
    Reader(ByteSource &source, const ScanFileOptions &options) : m_tokens(source), m_options(options) { }

    ScanFileResult read();

private:
    bool expectToken(Token token, const char *what)
    {
        if (m_tokens.next() != token)
            m_tokens.expected(what);
        return true;
    }
    void readMetadata(ScanFileMetadata &metadata);
    void skipValue(Token first);
    void readInfo(Info &info, std::uint64_t objectAt);
    void readValue(Key k, Info &info);
    TreeAssembly readHead(ScanFileMetadata &metadata);
    void readEntry(TreeAssembly &assembly, Token t);
    bool closeFolder(TreeAssembly &assembly);
    bool readBool(const char *key);
    CatalogNodeData nodeOf(const Info &info, bool folderArray, bool &unreadable);
    void countLink(const Info &info, CatalogNodeData &data);
    // Where a name stands: the top holds a path; the entries right below a top that
    // is no path (a merged file's "2 scans") are labels such as "host:/path"; every
    // other entry holds a plain name.
    enum class NameAt {
        Top,
        Label,
        Folder
    };
    void checkName(const Info &info, NameAt where);
    void entryRead();

    JsonTokenizer m_tokens;
    const ScanFileOptions &m_options;
    std::vector<std::uint64_t> m_devices; // the device of each open folder
    // Holds the (device, inode) pairs of hard-linked files already counted; meeting a pair a
    // second time zeroes that file's sizes.
    std::set<std::pair<std::uint64_t, std::uint64_t>> m_linksMet;
    Info m_info; // the entry being read
    std::uint64_t m_sinceProgress = 0;
    bool m_repeatsMarked = false; // a file of gdu's: "hlnkc" marks a link met before
    bool m_topIsPath = true; // its name holds a '/'
};

bool Reader::readBool(const char *key)
{
    const Token t = m_tokens.next();
    if (t != Token::True && t != Token::False)
        m_tokens.expected(std::string("true or false for \"") + key + '"');
    return t == Token::True;
}

// Skips one JSON value of any shape without building it. A stack of the closing tokens still
// awaited checks that each ']' and '}' matches its opener and caps nesting at MaxScanFileDepth. A
// scalar returns at once because the stack stays empty. Example: for {"a":[1,2]} it pushes '}',
// then ']', pops both and returns after the '}'.
void Reader::skipValue(Token first)
{
    std::vector<Token> open;
    Token t = first;
    for (;;) {
        if (t == Token::ArrayStart || t == Token::ObjectStart) {
            if (open.size() >= MaxScanFileDepth)
                m_tokens.fail("expected a value nested less deeply");
            open.push_back(t == Token::ArrayStart ? Token::ArrayEnd : Token::ObjectEnd);
        } else if (t == Token::ArrayEnd || t == Token::ObjectEnd) {
            if (open.empty() || open.back() != t)
                m_tokens.expected("a value");
            open.pop_back();
        } else if (t == Token::End) {
            m_tokens.expected("the rest of a value");
        } else if (open.empty() && (t == Token::Comma || t == Token::Colon)) {
            m_tokens.expected("a value");
        }
        if (open.empty())
            return;
        t = m_tokens.next();
    }
}

// Keeps progname, progver, hostname and timestamp when they have the expected types. Any other
// key, or one of these with another type, is skipped whole, and an empty object returns at once.
void Reader::readMetadata(ScanFileMetadata &metadata)
{
    if (m_tokens.next() != Token::ObjectStart)
        m_tokens.expected("the metadata object '{'");
    Token t = m_tokens.next();
    if (t == Token::ObjectEnd)
        return;
    for (;;) {
        if (t != Token::String)
            m_tokens.expected("a key of the metadata object");
        const std::string key = m_tokens.text();
        expectToken(Token::Colon, "':' after a key");
        const Token value = m_tokens.next();
        if (value == Token::String && (key == "progname" || key == "progver" || key == "hostname")) {
            QByteArray &field = key == "progname" ? metadata.program
                : key == "progver"                ? metadata.version
                                                  : metadata.hostname;
            field = QByteArray(m_tokens.text().data(), qsizetype(m_tokens.text().size()));
        } else if (value == Token::Number && key == "timestamp") {
            metadata.timestamp = m_tokens.integer("the timestamp", INT64_MIN, INT64_MAX);
        } else {
            skipValue(value);
        }
        t = m_tokens.next();
        if (t == Token::ObjectEnd)
            return;
        if (t != Token::Comma)
            m_tokens.expected("',' or '}' in the metadata object");
        t = m_tokens.next();
    }
}

// After the '{' of an info object: its fields up to the '}'.
// The keys of an entry's object that Folvane reads.
enum class Key {
    Name,
    Asize,
    Dsize,
    Mtime,
    Dev,
    Ino,
    Nlink,
    Hlnkc,
    ReadError,
    Notreg,
    Excluded,
    Other
};

// Keys are few and short: compared as they are.
Key keyOf(const std::string &key)
{
    // Any key not listed maps to Other, whose value is skipped, so fields from other writers do
    // not stop the read.
    return key == "name"      ? Key::Name
        : key == "asize"      ? Key::Asize
        : key == "dsize"      ? Key::Dsize
        : key == "mtime"      ? Key::Mtime
        : key == "dev"        ? Key::Dev
        : key == "ino"        ? Key::Ino
        : key == "nlink"      ? Key::Nlink
        : key == "hlnkc"      ? Key::Hlnkc
        : key == "read_error" ? Key::ReadError
        : key == "notreg"     ? Key::Notreg
        : key == "excluded"   ? Key::Excluded
                              : Key::Other;
}

// Reads fields up to '}' and then requires a name. A missing name is reported at the object's '{',
// since no name offset exists. A repeated key is accepted, and its last value wins.
void Reader::readInfo(Info &info, std::uint64_t objectAt)
{
    info.clear();
    Token t = m_tokens.next();
    while (t != Token::ObjectEnd) {
        if (t != Token::String)
            m_tokens.expected("a key of an entry's object, or '}'");
        const Key k = keyOf(m_tokens.text());
        expectToken(Token::Colon, "':' after a key");
        readValue(k, info);
        t = m_tokens.next();
        if (t == Token::Comma)
            t = m_tokens.next();
        else if (t != Token::ObjectEnd)
            m_tokens.expected("',' or '}' in an entry's object");
    }
    if (!info.hasName)
        throw ScanSyntaxError(objectAt, "expected a \"name\" in an entry's object, found none");
}

void Reader::readValue(Key k, Info &info)
{
    switch (k) {
    case Key::Name:
        if (m_tokens.next() != Token::String)
            m_tokens.expected("a string for \"name\"");
        info.name = m_tokens.text();
        info.nameAt = m_tokens.offset();
        info.hasName = true;
        break;
    case Key::Asize:
        // unsignedInteger reads the number token just fetched and enforces the limit passed, here
        // MaxSize.
        m_tokens.next();
        info.asize = m_tokens.unsignedInteger("a size", MaxSize);
        info.hasAsize = true;
        break;
    case Key::Dsize:
        m_tokens.next();
        info.dsize = m_tokens.unsignedInteger("a size", MaxSize);
        break;
    case Key::Mtime:
        m_tokens.next();
        info.mtime = m_tokens.integer("a time stamp", INT64_MIN, INT64_MAX);
        info.hasMtime = true;
        break;
    case Key::Dev:
        m_tokens.next();
        info.dev = m_tokens.unsignedInteger("a device number", UINT64_MAX);
        info.hasDev = true;
        break;
    case Key::Ino:
        m_tokens.next();
        info.ino = m_tokens.unsignedInteger("an inode number", UINT64_MAX);
        info.hasIno = true;
        break;
    case Key::Nlink:
        m_tokens.next();
        // Link counts are limited to UINT32_MAX because HardLink stores the count in 32 bits.
        info.nlink = m_tokens.unsignedInteger("a link count", UINT32_MAX);
        break;
    case Key::Hlnkc:
        info.hlnkc = readBool("hlnkc");
        break;
    case Key::ReadError:
        info.readError = readBool("read_error");
        break;
    case Key::Notreg:
        info.notreg = readBool("notreg");
        break;
    case Key::Excluded:
        if (m_tokens.next() != Token::String)
            m_tokens.expected("a string for \"excluded\"");
        info.excluded = m_tokens.text();
        break;
    case Key::Other:
        skipValue(m_tokens.next());
        break;
    }
}

// Rejects names a path could not hold: empty names, names with a NUL, "." and ".." anywhere below
// the top, and names longer than 65535 bytes. A '/' is refused only at NameAt::Folder, so a top
// path or a label may hold one.
void Reader::checkName(const Info &info, NameAt where)
{
    const bool top = where == NameAt::Top;
    const auto fault = [&info](const char *what) { throw ScanSyntaxError(info.nameAt, what); };
    if (info.name.empty())
        fault("expected a name, found an empty one");
    if (info.name.find('\0') != std::string::npos)
        fault("expected a name, found one with a NUL character");
    if (where == NameAt::Folder && info.name.find('/') != std::string::npos)
        fault("expected a name, found one with a '/' (only the top entry holds a path)");
    if (!top && info.name == ".")
        fault("expected a name, found \".\" (it names the folder itself)");
    if (!top && info.name == "..")
        fault("expected a name, found \"..\" (it names the folder above)");
    if (info.name.size() > 0xFFFF)
        fault("expected a name of at most 65535 bytes, found a longer one");
}

// Maps an info object to node data in four cases: a folder with its own disk blocks, marked
// unreadable on read_error; an excluded entry; a file listed but not examined (read_error without
// asize); and an examined file, whose asize becomes its size. Disk size and write time are set
// before the cases, so each case keeps them unless it resets d.
CatalogNodeData Reader::nodeOf(const Info &info, bool folderArray, bool &unreadable)
{
    CatalogNodeData d;
    unreadable = false;
    d.set(CatalogNodeData::HasDetails);
    d.diskSize = info.dsize; // a folder's own blocks: the roll-up adds those below it
    if (info.hasMtime) {
        d.writeTime = info.mtime;
        d.set(CatalogNodeData::HasWriteTime);
    }
    if (folderArray) {
        d.setKind(NodeKind::Folder);
        unreadable = info.readError;
        return d;
    }
    if (!info.excluded.empty()) {
        // Folders on other file systems are kept as folders without entries, as a
        // scan that stays on one file system keeps them; what a pattern left out
        // could have been anything.
        if (info.excluded == "otherfs" || info.excluded == "kernfs" || info.excluded == "frmlnk") {
            d.setKind(NodeKind::Folder);
        } else {
            // An entry left out by a pattern keeps default node data: none of its figures are
            // kept.
            d = CatalogNodeData();
        }
        return d;
    }
    if (info.readError && !info.hasAsize) {
        // Listed but not examined: the kind the listing gave, nothing more.
        if (info.notreg) {
            // Not a regular file and not examined, so the defaults stand and no kind is claimed.
            d = CatalogNodeData();
        } else {
            d.setKind(NodeKind::File);
            d.clear(CatalogNodeData::HasWriteTime);
        }
        return d;
    }
    d.setKind(NodeKind::File);
    d.size = info.asize;
    d.set(CatalogNodeData::HasSize);
    return d;
}

void Reader::countLink(const Info &info, CatalogNodeData &data)
{
    // A link without size was counted once elsewhere already (by the writer).
    if (!m_options.countHardLinksOnce || !info.hasIno || !(info.hlnkc || info.nlink > 1) || data.size == 0)
        return;
    // Without a dev field, the link is taken to be on the device of its enclosing folder, which is
    // the top of m_devices.
    const std::uint64_t device = info.hasDev ? info.dev : m_devices.back();
    // gdu marks the links after the first only, and names no inode for the first.
    if (!m_linksMet.emplace(device, info.ino).second || (m_repeatsMarked && info.hlnkc)) {
        // Example: two files with ino 7 on device 2 and both with sizes. The first inserts (2, 7)
        // and keeps its size; the second fails to insert and gets 0, so the data counts once. With
        // m_repeatsMarked, a file marked hlnkc is zeroed even when it is met first.
        data.size = 0;
        data.diskSize = 0;
    }
}

// Counts entries, and on every 65536th resets the count to 0 and checks the cancel flag. read()
// tests the count for 0 right after this, so progress is reported at the same moments.
void Reader::entryRead()
{
    if (++m_sinceProgress < ProgressEvery)
        return;
    m_sinceProgress = 0;
    if (m_options.cancel && m_options.cancel->load(std::memory_order_relaxed))
        throw Cancelled {};
}

// The version, the metadata and the top folder's object: the assembly of the tree,
// with the top folder open.
TreeAssembly Reader::readHead(ScanFileMetadata &metadata)
{
    expectToken(Token::ArrayStart, "'[' (the start of a scan file)");
    m_tokens.next();
    // The major version must be 1; the minor version is range-checked but does not change the
    // parsing.
    const std::int64_t major = m_tokens.integer("the major version", 0, 10000);
    if (major != 1)
        m_tokens.fail("expected major version 1, found " + std::to_string(major));
    expectToken(Token::Comma, "',' after the major version");
    m_tokens.next();
    m_tokens.integer("the minor version", 0, 10000);
    expectToken(Token::Comma, "',' after the minor version");
    readMetadata(metadata);
    m_repeatsMarked = metadata.program == "gdu";
    expectToken(Token::Comma, "',' after the metadata");
    expectToken(Token::ArrayStart, "'[' (the top folder)");
    const std::uint64_t objectAt = m_tokens.offset();
    expectToken(Token::ObjectStart, "'{' (the top folder's object)");

    readInfo(m_info, objectAt);
    checkName(m_info, NameAt::Top);
    // A top name with no '/' means the entries directly below it are labels, and labels may
    // contain a '/'.
    m_topIsPath = m_info.name.find('/') != std::string::npos;
    bool unreadable = false;
    // The top entry is a path, as a scan's top is: no name details of its own.
    CatalogNodeData top = nodeOf(m_info, true, unreadable);
    top.clear(CatalogNodeData::HasDetails);
    // The top's device starts the stack; it is 0 when the top gives no dev.
    m_devices.push_back(m_info.hasDev ? m_info.dev : 0);
    return TreeAssembly(QByteArray(m_info.name.data(), qsizetype(m_info.name.size())), top, unreadable);
}

// The entry after ',' in a folder: `t` is its first token.
void Reader::readEntry(TreeAssembly &assembly, Token t)
{
    // The offset of the entry's first token, used for errors about the object and passed to the
    // assembly with the entry.
    const std::uint64_t objectAt = m_tokens.offset();
    const bool folder = t == Token::ArrayStart;
    if (folder) {
        // Folder nesting beyond MaxScanFileDepth fails here, before the folder is opened.
        if (assembly.depth() >= MaxScanFileDepth)
            m_tokens.fail("expected folders nested at most " + std::to_string(MaxScanFileDepth)
                + " deep, found a deeper one (no real tree goes so deep)");
        t = m_tokens.next();
        if (t != Token::ObjectStart)
            m_tokens.expected("'{' (a folder's object)");
    } else if (t != Token::ObjectStart) {
        m_tokens.expected("an entry: '{' for a file or '[' for a folder");
    }
    readInfo(m_info, objectAt);
    // Only entries directly below a top that is not a path are checked as labels.
    checkName(m_info, assembly.depth() == 0 && !m_topIsPath ? NameAt::Label : NameAt::Folder);
    bool unreadable = false;
    CatalogNodeData data = nodeOf(m_info, folder, unreadable);
    const QByteArrayView name(m_info.name.data(), qsizetype(m_info.name.size()));
    if (folder) {
        assembly.openFolder(name, data, unreadable, objectAt);
        // A folder without a dev field takes its parent's device, so entries below it can fall
        // back on m_devices.back().
        m_devices.push_back(m_info.hasDev ? m_info.dev : m_devices.back());
        return;
    }
    countLink(m_info, data);
    // A hard link is recorded only for an entry that is not a folder, has an inode, and has either
    // hlnkc or more than one link. nodeOf turns otherfs, kernfs and frmlnk exclusions into
    // folders, so those are never linked.
    const bool linked =
        m_info.hasIno && (m_info.hlnkc || m_info.nlink > 1) && data.kind() != NodeKind::Folder;
    const HardLink link {
        NoNode, std::uint32_t(m_info.nlink), m_info.hasDev ? m_info.dev : m_devices.back(), m_info.ino};
    assembly.addFile(name, data, unreadable, objectAt, linked ? &link : nullptr);
}

// Ends the current folder; false once that was the top.
bool Reader::closeFolder(TreeAssembly &assembly)
{
    // Duplicate names are found only when a folder closes; they are reported at the offset the
    // DuplicateName carries, with its name.
    try {
        assembly.closeFolder();
    } catch (const DuplicateName &d) {
        throw ScanSyntaxError(
            d.offset, "expected names that differ within a folder, found a second \"" + d.name + "\"");
    }
    m_devices.pop_back();
    // The top folder's device is the bottom of the stack, so an empty stack means the top folder
    // has just closed.
    return !m_devices.empty();
}

// Each turn of the loop either closes a folder on ']' or reads the entry after a ','. The top's
// object is the first element of its folder, so each entry is preceded by a comma. Once the top
// closes, the outer array must end and nothing may follow it.
ScanFileResult Reader::read()
{
    ScanFileResult result;
    TreeAssembly assembly = readHead(result.metadata);
    for (;;) {
        Token t = m_tokens.next();
        if (t == Token::ArrayEnd) {
            if (!closeFolder(assembly))
                break;
            continue;
        }
        if (t != Token::Comma)
            m_tokens.expected("',' or ']' after an entry");
        t = m_tokens.next();
        readEntry(assembly, t);
        entryRead();
        // m_sinceProgress is 0 only right after entryRead reset it, so progress reports the
        // assembled entry count every 65536 entries.
        if (m_options.progress && m_sinceProgress == 0)
            m_options.progress(assembly.entries());
    }
    expectToken(Token::ArrayEnd, "']' (the end of the scan file)");
    expectToken(Token::End, "the end of the file after the scan");

    result.tree = assembly.finish();
    FinishTree(*result.tree, m_options.ranges);
    return result;
}

ScanFileResult failed(const QString &error, bool cancelled = false)
{
    ScanFileResult result;
    result.error = error;
    result.cancelled = cancelled;
    return result;
}

QString faultText(const QString &name, std::uint64_t offset, const char *what)
{
    return QStringLiteral("%1: byte %2: %3").arg(name).arg(offset).arg(QString::fromUtf8(what));
}

} // namespace

// Each caught error returns a result holding only the error text and, for cancelling, the
// cancelled flag. A std::length_error is reported as more entries than a catalog can hold.
ScanFileResult ReadScanStream(ByteSource &source, const QString &name, const ScanFileOptions &options)
{
    try {
        GzipSource text(source);
        Reader reader(text, options);
        return reader.read();
    } catch (const ScanSyntaxError &e) {
        return failed(faultText(name, e.offset, e.what()));
    } catch (const Cancelled &) {
        return failed(QStringLiteral("%1: the reading was cancelled").arg(name), true);
    } catch (const std::system_error &e) {
        return failed(QStringLiteral("%1: %2").arg(name, SafeFile::reason(e.code().value())));
    } catch (const std::bad_alloc &) {
        return failed(QStringLiteral("%1: %2").arg(name, SafeFile::reason(ENOMEM)));
    } catch (const std::length_error &) {
        return failed(QStringLiteral("%1: the file holds more entries than a catalog can").arg(name));
    }
}

ScanFileResult ReadScanFile(const QByteArray &path, const ScanFileOptions &options)
{
    // "-" reads standard input, which is also the name used in messages.
    if (path == "-") {
        DescriptorSource in(STDIN_FILENO);
        return ReadScanStream(in, QStringLiteral("standard input"), options);
    }
    const QString name = QFile::decodeName(path);
    // A failed open returns the errno text at once; otherwise the descriptor is closed after the
    // read, whatever its result.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return failed(QStringLiteral("%1: %2").arg(name, SafeFile::reason(errno)));
    DescriptorSource in(fd);
    ScanFileResult result = ReadScanStream(in, name, options);
    ::close(fd);
    return result;
}
