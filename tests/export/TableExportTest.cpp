/*
 * Checks the table exports against the catalog rows they come from: which columns are exported by
 * default, how a report title is taken from a path, the delimited text built with the CSV and text
 * separators, the one-line HTML page, and the files the exporters write. Delimited output is
 * parsed back with a strict CR LF reader and compared field by field with each row's stored texts.
 * That way escaping is judged by round trip rather than by fixed strings. Scans are built in
 * memory under a pinned C locale and UTC zone. A temporary configuration is swapped in and reset
 * around the tests that read column settings.
 */
#include "TableExport.h"
#include "ExportColumns.h"

#include "CatalogFields.h"
#include "LocaleAndZone.h"
#include "RowsOf.h"
#include "TConfig.h"
#include "TreeBuilder.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Records = std::vector<std::vector<std::string>>;

// A strict RFC 4180 reader: records end with CR LF (a bare CR or LF outside quotes
// is an error), a quoted field may hold anything with its quotes doubled. Returns
// false on anything malformed.
bool ReadDelimited(const QByteArray &bytes, const std::string &separator, Records &records)
{
    // Starts empty, so the records hold only this input; on a false return they hold whatever was
    // read before the error.
    records.clear();
    const std::string text = bytes.toStdString();
    std::vector<std::string> record;
    std::string field;
    std::size_t i = 0;
    bool quotedField = false;
    while (i < text.size()) {
        // A quote opens a quoted field only as the field's first character, and quotedField then
        // stays set until the field ends. A second opening quote, or text after the closing quote,
        // therefore falls through to the rejection below. For example a,"b""c" followed by CR LF,
        // with separator ",", reads as the fields a and b"c.
        if (field.empty() && !quotedField && text[i] == '"') {
            quotedField = true;
            ++i;
            for (;;) {
                if (i >= text.size())
                    return false; // unterminated quote
                if (text[i] == '"') {
                    // A doubled quote inside the field stands for one quote and does not close it.
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
            continue;
        }
        // CR LF ends both the field and the record, even an empty one, so three bare CR LF pairs
        // read as three records of one empty field each.
        if (text.compare(i, 2, "\r\n") == 0) {
            record.push_back(field);
            records.push_back(record);
            record.clear();
            field.clear();
            quotedField = false;
            i += 2;
            continue;
        }
        // The separator is matched as a whole string, so a separator of several characters is
        // consumed in one step. An empty separator never matches, and each line is then read as
        // one field.
        if (!separator.empty() && text.compare(i, separator.size(), separator) == 0) {
            record.push_back(field);
            field.clear();
            quotedField = false;
            i += separator.size();
            continue;
        }
        if (quotedField || text[i] == '"' || text[i] == '\r' || text[i] == '\n')
            return false; // text after a closing quote, a stray quote or a bare line break
        field += text[i++];
    }
    // Input must end right after a CR LF: a pending field or record means a last line without one.
    // Empty input passes with zero records.
    return field.empty() && record.empty() && !quotedField; // the last line ended with CR LF
}

// Rows of a small scan, flattened in pre-order; texts are pinned to the C locale and UTC.
struct Scan
{
    // Declared before rows, so the pin is in force while the rows are built and is destroyed only
    // after them.
    LocaleAndZone pin {QLocale::c(), "UTC"};
    std::vector<TCatalogNode> rows;

    explicit Scan(const std::vector<QByteArray> &fileNames)
    {
        // Node 0 is the top folder /data; every name is added directly below it as a file of 1536
        // bytes.
        TreeBuilder builder("/data");
        std::vector<NodeIndex> files;
        for (const QByteArray &name : fileNames) {
            files.push_back(builder.add(0, name.constData(), NodeKind::File, 1536));
            CatalogNodeData &data = builder.tree->node(files.back());
            // Every file gets the same write time and its HasWriteTime flag, so Write Time has a
            // non-empty text for the tests to compare.
            data.writeTime = 1700000000;
            data.set(CatalogNodeData::HasWriteTime);
        }
        std::shared_ptr<const CatalogTree> tree = builder.finish();
        // Row 0 is the top folder, then the files in the order given.
        rows.emplace_back(tree, 0);
        for (const NodeIndex n : files)
            rows.emplace_back(tree, n);
    }
};

// The columns the default configuration is expected to export, in order; a default export's header
// line lists them the same way.
const QStringList DefaultColumns = {
    u"File Name"_qs,
    u"Full Path"_qs,
    u"File Size"_qs,
    u"Size Percentage"_qs,
    u"DOS Name"_qs,
    u"File Ext"_qs,
    u"Create Time"_qs,
    u"Access Time"_qs,
    u"Write Time"_qs,
    u"File Count"_qs,
};

// Names a file system may hand us that break naive writers.
const std::vector<QByteArray> HostileNames = {
    "plain.txt",
    "<script>alert(1)</script>.txt",
    "line\nbreak",
    "carriage\rreturn",
    "tab\there",
    "comma,name.csv",
    "quote\"d 'single'.txt",
    "a&b&amp;.txt",
    "invalid\xff\xfe.bin",
    "=SUM(A1:A2)",
    "ten          spaces",
    "trailing blank ",
    " leading blank",
    "         nine blanks around         ",
    "noext",
};

// Builds the record a row should read back as: each column name goes through FieldIndexOf to the
// row's stored text, so the check is against what the catalog holds, not against a second
// rendering.
std::vector<std::string> ExpectedRecord(const TCatalogNode &row, const QStringList &columns)
{
    std::vector<std::string> record;
    for (const QString &column : columns)
        record.push_back(row.text(FieldIndexOf(column)).toStdString());
    return record;
}

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as a marker text, so it cannot pass a check for empty or
    // given contents.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool IsUtf8(const QByteArray &bytes)
{
    // The decoder can report an error only after it has converted the bytes, so the conversion
    // must run before hasError is asked.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    return !decoder.hasError();
}

// A configuration of our own for one test, forgotten again at its end.
struct TemporaryConfig
{
    QTemporaryDir dir;
    // ResetConfig comes first so no settings of an earlier test carry over. With no contents
    // nothing is written, and the configuration points at a name that does not exist in the fresh
    // directory; otherwise the given text is written there first.
    TemporaryConfig(const QByteArray &contents = QByteArray())
    {
        ResetConfig();
        const QString file = dir.filePath(QString::fromLatin1(TConfig::BaseName));
        if (!contents.isEmpty()) {
            QFile out(file);
            out.open(QIODevice::WriteOnly);
            out.write(contents);
        }
        UseConfigFile(file);
    }
    // Resetting here keeps this file out of later tests; it runs before the member dir deletes the
    // directory.
    ~TemporaryConfig() { ResetConfig(); }
};

} // namespace

TEST(ExportColumns, DefaultListFollowsVisibilityOnly)
{
    TemporaryConfig config;
    // Starts non-empty so the check below shows that GetExportColumns clears the problem text when
    // nothing is wrong.
    QString problem = u"stale"_qs;
    EXPECT_EQ(GetExportColumns(GetConfig().Document().nodes(), &problem), DefaultColumns);
    EXPECT_TRUE(problem.isEmpty());

    // Hiding a column drops it; DefaultExport and the on-screen Index play no part.
    TXMLNodesType nodes = GetConfig().Document().nodes();
    // Only the hidden node changes the list: node 1 matches the second of DefaultColumns, Full
    // Path, while the DefaultExport and Index edits must leave the list as it was.
    nodes.node(1).setVisible(false);
    nodes.node(2).setDefaultExport(false);
    nodes.node(3).setIndex(0);
    QStringList expected = DefaultColumns;
    expected.removeAt(1);
    EXPECT_EQ(GetExportColumns(GetConfig().Document().nodes()), expected);
}

TEST(ExportColumns, UnreadableVisibleIsSkippedAndReported)
{
    QByteArray text = TConfig::defaultText();
    // Visible="True" is 14 characters long; its first occurrence belongs to the first column,
    // which is then expected to be missing from the list.
    const qsizetype at = text.indexOf("Visible=\"True\"");
    ASSERT_GE(at, 0);
    text.replace(at, 14, "Visible=\"maybe\"");
    TemporaryConfig config(text);

    QString problem;
    const QStringList columns = GetExportColumns(GetConfig().Document().nodes(), &problem);
    // The unreadable column is left out rather than exported, and the message quotes the bad
    // value.
    EXPECT_EQ(columns, DefaultColumns.mid(1));
    EXPECT_TRUE(problem.contains(u"maybe"_qs)) << problem.toStdString();
}

TEST(ExportColumns, TitleIsTheNameBeforeItsFirstDot)
{
    const struct
    {
        const char *path, *title;
    } cases[] = {
        {"/r/disk.usage.htm", "disk"},
        {"/r/summary", "summary"},
        {"summary.htm", "summary"},
        {"/r.d/plain", "plain"},
        {"/r/", ""},
        {"", ""},
    };
    // The title is the last path component up to its first dot. So /r/disk.usage.htm gives disk, a
    // name without a dot is kept whole and a dot in a folder name is ignored. A path ending in a
    // slash, or an empty path, gives an empty title.
    for (const auto &c : cases)
        EXPECT_EQ(ExportTitleOf(QString::fromUtf8(c.path)), QString::fromUtf8(c.title)) << c.path;
}

TEST(TableExport, CellsAreTheStoredTextsAndUnknownNamesExportFileName)
{
    Scan scan({"report.txt", "noext"});
    const TCatalogNode &file = scan.rows[1];
    // Bogus and the lower-case file name are not field names as written; the expected record shows
    // both exporting the file's name.
    const QStringList columns = {u"File Size"_qs, u"Size Percentage"_qs, u"Bogus"_qs, u"file name"_qs,
        u"Write Time"_qs, u"File Ext"_qs};
    Records records;
    ASSERT_TRUE(ReadDelimited(
        BuildDelimited(ExportRows::flat(RowsOf(scan.rows)), columns, CsvSeparator), ",", records));
    // One header line, the /data row and the two files.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0],
        (std::vector<std::string> {
            "File Size", "Size Percentage", "Bogus", "file name", "Write Time", "File Ext"}));
    // The expected percentage and write time come from the row itself, so the test does not fix
    // how they are formatted; it only asks that they are non-empty and that the percentage carries
    // no % sign.
    const std::string percentage = file.text(SizePercentage).toStdString();
    EXPECT_FALSE(percentage.empty());
    EXPECT_EQ(percentage.find('%'), std::string::npos);
    const std::string written = file.text(WriteTime).toStdString();
    EXPECT_FALSE(written.empty());
    // Record 2 is report.txt: its size, its percentage, its name twice, its write time and its
    // extension without the dot.
    EXPECT_EQ(records[2],
        (std::vector<std::string> {"1536", percentage, "report.txt", "report.txt", written, "txt"}));
    EXPECT_EQ(records[3].back(), "") << "a name without extension has an empty File Ext";
}

TEST(TableExport, DelimitedRoundTripsHostileNames)
{
    Scan scan(HostileNames);
    const struct
    {
        const char *what;
        QString separator;
    } cases[] = {
        {"csv", CsvSeparator},
        {"text", TextSeparator},
    };
    // Each separator gets the same round trip: valid UTF-8, one record per row plus the header,
    // and every field equal to the row's stored text.
    for (const auto &c : cases) {
        const QByteArray bytes =
            BuildDelimited(ExportRows::flat(RowsOf(scan.rows)), DefaultColumns, c.separator);
        // Checked although one of the names is marked invalid in the list.
        EXPECT_TRUE(IsUtf8(bytes)) << c.what;
        Records records;
        ASSERT_TRUE(ReadDelimited(bytes, c.separator.toStdString(), records)) << c.what;
        ASSERT_EQ(records.size(), scan.rows.size() + 1) << c.what;
        std::vector<std::string> header;
        for (const QString &column : DefaultColumns)
            header.push_back(column.toStdString());
        EXPECT_EQ(records[0], header) << c.what;
        for (std::size_t i = 0; i < scan.rows.size(); ++i)
            EXPECT_EQ(records[i + 1], ExpectedRecord(scan.rows[i], DefaultColumns)) << c.what << " row " << i;
    }
    // A left-to-right reader would split " leading blank" back all the same, but
    // the line would read as well as "previous field " and "leading blank".
    EXPECT_TRUE(
        BuildDelimited(ExportRows::flat(RowsOf(scan.rows)), {u"File Size"_qs, u"File Name"_qs}, TextSeparator)
            .contains("1536          \" leading blank\"\r\n"));
    // The formula-like name is kept as the file system gave it, not rewritten.
    EXPECT_TRUE(BuildDelimited(ExportRows::flat(RowsOf(scan.rows)), DefaultColumns, CsvSeparator)
                    .contains("\r\n=SUM(A1:A2),"));
}

TEST(TableExport, DelimitedLinesWithFewColumns)
{
    // One file gives three lines: the header, /data and a.txt.
    Scan scan({"a.txt"});
    const struct
    {
        const char *what;
        QStringList columns;
        QByteArray expected;
    } cases[] = {
        {"no columns", {}, "\r\n\r\n\r\n"},
        {"one empty value", {u"File Ext"_qs}, "File Ext\r\n\"\"\r\ntxt\r\n"},
        {"empty header", {u""_qs, u"File Size"_qs}, ",File Size\r\n/data,1536\r\na.txt,1536\r\n"},
    };
    // Without columns each line is bare CR LF. A line of one empty value writes it as two quotes,
    // unlike those bare lines. An empty value among others, such as the empty header name, is
    // written as nothing. The empty column name exports the File Name text, which for the top
    // folder is /data.
    for (const auto &c : cases)
        EXPECT_EQ(BuildDelimited(ExportRows::flat(RowsOf(scan.rows)), c.columns, CsvSeparator), c.expected)
            << c.what;
}

TEST(TableExport, HtmlTableRowsAlternateAndEverythingIsEscaped)
{
    Scan scan(HostileNames);
    const QStringList columns = {u"File Name"_qs, u"File Ext"_qs, u"a<b>&\"'"_qs};
    // The title and one column name hold every character that needs escaping, so the heading and
    // header cells are checked like the data.
    const QByteArray page = BuildHtml(ExportRows::flat(RowsOf(scan.rows)), columns, u"x<y>&z"_qs);

    EXPECT_TRUE(IsUtf8(page));
    EXPECT_TRUE(page.startsWith("<HTML><HEAD><META charset=\"UTF-8\">"));
    EXPECT_TRUE(page.endsWith("</Table></BODY></HTML>\r\n"));
    // One CR and one LF in all: the line breaks inside names appear only as character references.
    EXPECT_EQ(page.count('\n'), 1) << "the page is one CR LF line";
    EXPECT_EQ(page.count('\r'), 1);
    EXPECT_TRUE(page.contains("<H5 Align=center>x&lt;y&gt;&amp;z</H5><br>"));
    EXPECT_TRUE(page.contains("<tr><td class=\"ThRows\">File Name</td><td class=\"ThRows\">"
                              "File Ext</td><td class=\"ThRows\">a&lt;b&gt;&amp;&quot;&#39;</td></tr>"));

    // No markup of our own contains these; each is escaped from a name.
    EXPECT_FALSE(page.contains("<script>"));
    EXPECT_TRUE(page.contains("&lt;script&gt;alert(1)&lt;/script&gt;.txt"));
    EXPECT_TRUE(page.contains("quote&quot;d &#39;single&#39;.txt"));
    EXPECT_TRUE(page.contains("a&amp;b&amp;amp;.txt"));
    EXPECT_TRUE(page.contains("line&#10;break"));
    EXPECT_TRUE(page.contains("carriage&#13;return"));
    // The name's bytes that are not UTF-8 are replaced, so the page stays valid UTF-8 as checked
    // above.
    EXPECT_TRUE(page.contains("invalid\xEF\xBF\xBD\xEF\xBF\xBD.bin"));
    EXPECT_TRUE(page.contains(">=SUM(A1:A2)</td>"));
    EXPECT_FALSE(page.contains("&nbsp<")) << "every &nbsp has its semicolon";

    // Data rows: classes A, B, A, ... whatever the kind; the top folder has no File Ext.
    std::vector<QByteArray> rows;
    // Data cells use a class starting with Tr and header cells ThRows, so this finds only data
    // rows. Each is cut just before its closing tag, and searching on from at + 1 steps past the
    // row just found.
    for (qsizetype at = page.indexOf("<tr><td class=\"Tr"); at >= 0;
         at = page.indexOf("<tr><td class=\"Tr", at + 1))
        rows.push_back(page.mid(at, page.indexOf("</tr>", at) - at));
    ASSERT_EQ(rows.size(), scan.rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const QByteArray cell =
            i % 2 == 0 ? "<td class=\"TrARow\" align=Left>" : "<td class=\"TrBRow\" align=Left>";
        // Each data row has one cell per column, all with the row's class: A on even rows starting
        // with /data, B on odd ones.
        EXPECT_EQ(rows[i].count(cell), columns.size()) << "row " << i;
    }
    // The top folder has no extension, and an empty cell holds &nbsp;.
    EXPECT_TRUE(rows[0].contains("<td class=\"TrARow\" align=Left>&nbsp;</td>"));

    const QByteArray bare = BuildHtml(ExportRows::flat(RowsOf(scan.rows)), {}, u"t"_qs);
    // With no columns, every row, header included, is an empty tr element: the rows plus one.
    EXPECT_EQ(bare.count("<tr></tr>"), qsizetype(scan.rows.size() + 1));
}

TEST(TableExport, FilesAreReplacedWholeAndEmptyListsGiveEmptyFiles)
{
    Scan scan({"a.txt", "b,c.txt"});
    QTemporaryDir dir;
    using Export = QString (*)(const QString &, const ExportRows &, const QStringList &);
    const struct
    {
        const char *what;
        Export exporter;
        QByteArray expected;
    } cases[] = {
        {"html",
            [](const QString &p, const ExportRows &r, const QStringList &c) { return ExportHtml(p, r, c); },
            BuildHtml(ExportRows::flat(RowsOf(scan.rows)), DefaultColumns, u"out"_qs)},
        {"text",
            [](const QString &p, const ExportRows &r, const QStringList &c) { return ExportText(p, r, c); },
            BuildDelimited(ExportRows::flat(RowsOf(scan.rows)), DefaultColumns, TextSeparator)},
        {"csv",
            [](const QString &p, const ExportRows &r, const QStringList &c) { return ExportCsv(p, r, c); },
            BuildDelimited(ExportRows::flat(RowsOf(scan.rows)), DefaultColumns, CsvSeparator)},
    };
    // A list with no rows.
    const ExportRows none;
    for (const auto &c : cases) {
        EXPECT_TRUE(c.expected.endsWith("\r\n")) << c.what;
        // Each case reuses the same path, first filled with other text, so the checks show the
        // file replaced as a whole rather than written over in part.
        const QString path = dir.filePath(u"out.x"_qs);
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old contents");
        old.close();

        EXPECT_EQ(c.exporter(path, ExportRows::flat(RowsOf(scan.rows)), DefaultColumns), QString()) << c.what;
        EXPECT_EQ(ReadFile(path), c.expected) << c.what;

        // Exporting no rows still writes the file, with zero bytes, and reports success.
        EXPECT_EQ(c.exporter(path, none, DefaultColumns), QString()) << c.what;
        EXPECT_EQ(ReadFile(path), QByteArray()) << c.what << ": an empty list gives zero bytes";
        EXPECT_TRUE(QFile::exists(path)) << c.what;

        // A path in a folder that does not exist fails with a message and creates nothing.
        const QString lost = dir.filePath(u"missing/out.x"_qs);
        EXPECT_FALSE(c.exporter(lost, ExportRows::flat(RowsOf(scan.rows)), DefaultColumns).isEmpty())
            << c.what;
        EXPECT_FALSE(QFile::exists(lost)) << c.what;
        // Only the target remains, whether the exporter succeeded or failed: no temporary file is
        // left next to it.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList {u"out.x"_qs})
            << c.what << ": no temporary file is left";
    }
    // No rows give no bytes at all, not even a header line.
    EXPECT_TRUE(BuildHtml(none, DefaultColumns, u"t"_qs).isEmpty());
    EXPECT_TRUE(BuildDelimited(none, DefaultColumns, CsvSeparator).isEmpty());
}
