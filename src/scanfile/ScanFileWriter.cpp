/*
 * Serialises a CatalogTree as the JSON scan format and hands the text to a sink callback,
 * optionally gzip-compressed, bound for a replacement file or an open descriptor. WriteScanJson
 * walks the tree depth first with an explicit stack of open folders. It builds text in one string
 * buffer that goes to the sink and is cleared each time it passes PieceSize, so memory stays near
 * one piece. writeTo puts a GzipSink between WriteScanJson and the final sink when compression is
 * asked. The two WriteScanFile overloads turn allocation failure and sink errors into a reason
 * text, which is empty on success.
 */
#include "ScanFileWriter.h"

#include "SafeFile.h"

#include <QDateTime>
#include <QSysInfo>

#include <zlib.h>

#include <cerrno>
#include <charconv>
#include <memory>
#include <string>
#include <vector>

namespace {

// The size at which buffered text is passed on, and the size of GzipSink's output buffer: 1 MiB.
constexpr std::size_t PieceSize = std::size_t(1) << 20;

void appendNumber(std::string &out, std::int64_t value)
{
    // 24 bytes hold any 64-bit value in decimal, sign included (at most 20 characters), so
    // to_chars cannot run out of room and its error is not checked.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, std::size_t(end - digits));
}

void appendUnsigned(std::string &out, std::uint64_t value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, std::size_t(end - digits));
}

// A JSON string of exactly `bytes`: the quote, the backslash and control characters
// escaped; every other byte, also one that is not part of UTF-8, as it is.
void appendString(std::string &out, QByteArrayView bytes)
{
    static constexpr char Hex[] = "0123456789abcdef";
    out.push_back('"');
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u == '"' || u == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (u == '\n') {
            out.append("\\n");
        } else if (u == '\t') {
            out.append("\\t");
        } else if (u == '\r') {
            out.append("\\r");
        } else if (u < 0x20 || u == 0x7f) {
            out.append("\\u00");
            out.push_back(Hex[u >> 4]);
            out.push_back(Hex[u & 15]);
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

// The info object of one entry, without the bracket of a folder's array.
void appendInfo(std::string &out, const CatalogTree &tree, NodeIndex i, const HardLink *link = nullptr,
    QByteArrayView name = {})
{
    const CatalogNodeData &n = tree.node(i);
    out.append("{\"name\":");
    // An empty `name` means the tree's own name; WriteScanJson passes topPath only for the top
    // entry.
    appendString(out, name.isEmpty() ? tree.nameBytes(i) : name);
    const bool folder = n.kind() == NodeKind::Folder;
    // Folders never get asize; a file without HasSize gets none and is marked read_error below.
    if (!folder && n.has(CatalogNodeData::HasSize)) {
        out.append(",\"asize\":");
        appendUnsigned(out, n.size);
    }
    // Disk usage: an entry's own blocks, a folder's without those of its entries, as
    // the format sums them up again.
    std::uint64_t own = n.diskSize;
    // A saturated total is written unchanged rather than having children taken off. Otherwise each
    // child's diskSize is subtracted, clamped at zero: a folder of 100 with children of 30 and 50
    // keeps 20, and children summing past it give 0 and end the loop early.
    if (folder && own != SaturatedSize) {
        for (std::uint32_t r = 0; r < n.childCount && own > 0; ++r) {
            const std::uint64_t below = tree.node(tree.child(i, r)).diskSize;
            own = own > below ? own - below : 0;
        }
    }
    // A zero own size writes no dsize at all.
    if (own > 0) {
        out.append(",\"dsize\":");
        appendUnsigned(out, own);
    }
    if (n.has(CatalogNodeData::HasWriteTime)) {
        out.append(",\"mtime\":");
        appendNumber(out, n.writeTime);
    }
    const bool unexamined = !folder && !n.has(CatalogNodeData::HasSize);
    if (unexamined || tree.unreadableError(i) != 0)
        out.append(",\"read_error\":true");
    if (n.kind() == NodeKind::Unknown)
        out.append(",\"notreg\":true");
    if (link) {
        out.append(",\"dev\":");
        appendUnsigned(out, link->device);
        out.append(",\"ino\":");
        appendUnsigned(out, link->inode);
        out.append(",\"hlnkc\":true");
        // A link count of zero leaves nlink out while dev, ino and hlnkc are still written.
        if (link->links > 0) {
            out.append(",\"nlink\":");
            appendUnsigned(out, link->links);
        }
    }
    out.push_back('}');
}

// Compresses what passes through it as one gzip member.
class GzipSink
{
public:
    // windowBits 15 + 16 makes zlib write a gzip header and trailer instead of a zlib wrapper. A
    // failed setup is thrown as bad_alloc, which WriteScanFile turns into ENOMEM.
    explicit GzipSink(const std::function<bool(std::string_view)> &next) : m_next(next)
    {
        // Level 1: a scan file of millions of entries is written in about the time
        // it takes to make, and still comes out several times smaller.
        if (deflateInit2(&m_stream, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::bad_alloc();
        m_out.resize(PieceSize);
    }
    // Releases zlib's state even when finish was never reached.
    ~GzipSink() { deflateEnd(&m_stream); }
    GzipSink(const GzipSink &) = delete;
    GzipSink &operator=(const GzipSink &) = delete;

    bool put(std::string_view bytes) { return pump(bytes, Z_NO_FLUSH); }
    bool finish() { return pump({}, Z_FINISH); }

private:
    bool pump(std::string_view bytes, int flush)
    {
        m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
        m_stream.avail_in = uInt(bytes.size());
        for (;;) {
            m_stream.next_out = reinterpret_cast<Bytef *>(m_out.data());
            m_stream.avail_out = uInt(m_out.size());
            // Each round reuses the whole output buffer and forwards what deflate produced,
            // stopping as soon as the next sink refuses it.
            const int status = deflate(&m_stream, flush);
            if (status == Z_STREAM_ERROR)
                return false;
            const std::size_t made = m_out.size() - m_stream.avail_out;
            if (made > 0 && !m_next(std::string_view(m_out.data(), made)))
                return false;
            // Without Z_FINISH, a piece is done once all input is consumed and deflate left output
            // space unused, so nothing is pending. With Z_FINISH, only Z_STREAM_END ends the loop,
            // as the trailer may take several rounds.
            if (flush == Z_FINISH ? status == Z_STREAM_END
                                  : m_stream.avail_in == 0 && m_stream.avail_out != 0)
                return true;
        }
    }

    // Held by reference: the function given to the constructor must outlive this sink.
    const std::function<bool(std::string_view)> &m_next;
    z_stream m_stream {};
    std::string m_out;
};

// Runs WriteScanJson into `sink`, through gzip when asked.
bool writeTo(const CatalogTree &tree, const ScanFileMetadata &metadata, bool gzip,
    const std::function<bool(std::string_view)> &sink)
{
    if (!gzip)
        return WriteScanJson(tree, metadata, sink);
    GzipSink zipped(sink);
    // finish, which writes the gzip trailer, runs only after all the JSON went in without a
    // refusal.
    return WriteScanJson(tree, metadata, [&zipped](std::string_view piece) { return zipped.put(piece); })
        && zipped.finish();
}

} // namespace

ScanFileMetadata CurrentScanFileMetadata()
{
    ScanFileMetadata metadata;
    metadata.version = FOLVANE_VERSION;
    metadata.hostname = QSysInfo::machineHostName().toUtf8();
    metadata.timestamp = QDateTime::currentSecsSinceEpoch();
    return metadata;
}

bool IsGzipName(const QByteArray &path)
{
    // Case-sensitive: a name ending in ".GZ" is written uncompressed.
    return path.endsWith(".gz");
}

bool WriteScanJson(const CatalogTree &tree, const ScanFileMetadata &metadata,
    const std::function<bool(std::string_view)> &sink)
{
    std::string out;
    out.reserve(PieceSize + 4096);
    out.append("[1,2,{\"progname\":");
    appendString(out, metadata.program);
    out.append(",\"progver\":");
    appendString(out, metadata.version);
    out.append(",\"timestamp\":");
    appendNumber(out, metadata.timestamp);
    if (!metadata.hostname.isEmpty()) {
        out.append(",\"hostname\":");
        appendString(out, metadata.hostname);
    }
    out.append("},\n");
    // An empty tree still yields a complete file, with one top entry of empty name.
    if (tree.isEmpty()) {
        out.append("[{\"name\":\"\"}]]\n");
        return sink(out);
    }

    // Folders open on the way down, each with the row of its next child.
    struct Open
    {
        NodeIndex folder;
        std::uint32_t next;
    };
    std::vector<Open> open;
    out.push_back('[');
    // Each folder is written as '[' and its info, and its ']' follows its last child: a top
    // holding file a and folder b with file c gives [{top},\n{a},\n[{b},\n{c}]].
    appendInfo(out, tree, tree.top(), nullptr, metadata.topPath);
    open.push_back({tree.top(), 0});
    while (!open.empty()) {
        // `at` points into the vector, so it is advanced before the push below can reallocate it,
        // and it is not used after that push.
        Open &at = open.back();
        if (at.next == tree.childCount(at.folder)) {
            out.push_back(']');
            open.pop_back();
            continue;
        }
        const NodeIndex child = tree.child(at.folder, at.next++);
        out.append(",\n");
        if (tree.isFolder(child)) {
            out.push_back('[');
            appendInfo(out, tree, child);
            open.push_back({child, 0});
        } else {
            appendInfo(out, tree, child, tree.hardLink(child));
        }
        // Checked after each entry, so a piece may pass 1 MiB by one entry; the buffer was
        // reserved with 4096 bytes of headroom for that.
        if (out.size() >= PieceSize) {
            if (!sink(out))
                return false;
            out.clear();
        }
    }
    // Closes the outer array; the last piece goes out however short it is.
    out.append("]\n");
    return sink(out);
}

QString WriteScanFile(const CatalogTree &tree, const QByteArray &path, const ScanFileMetadata &metadata)
{
    // Writes go to a file beside the target, and only commit puts it in place.
    SafeFile::Replacement file(path);
    bool written = false;
    try {
        written = writeTo(
            tree, metadata, IsGzipName(path), [&file](std::string_view piece) { return file.write(piece); });
    } catch (const std::bad_alloc &) {
        // Allocation failure, zlib's setup included, is reported as the ENOMEM reason.
        return SafeFile::reason(ENOMEM);
    }
    // Not committed, the file beside the target goes again.
    if (!written)
        return file.ok() ? SafeFile::reason(EIO) : file.error();
    return file.commit();
}

QString WriteScanFile(const CatalogTree &tree, int fd, const ScanFileMetadata &metadata)
{
    int error = 0;
    try {
        // Always uncompressed. Here writeTo fails only when a write does, and that errno stays in
        // `error`, so its result is not needed.
        writeTo(tree, metadata, false, [fd, &error](std::string_view piece) {
            error = SafeFile::writeAll(fd, piece);
            return error == 0;
        });
    } catch (const std::bad_alloc &) {
        error = ENOMEM;
    }
    return error == 0 ? QString() : SafeFile::reason(error);
}
