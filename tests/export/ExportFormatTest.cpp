/*
 * Checks the export format table and WriteExport. Names and extensions are matched in any case,
 * and the tool bar lists every format once. Each format's file and in-memory output equal what its
 * own builder makes. Workbooks alone are refused over a row count. A write that fails, is stopped
 * or runs out of memory leaves the old file and no stray entries. NestedRows gives the small tree
 * most tests write, and the last test builds its own large one to exhaust memory at every stage.
 */
#include "ExportFormat.h"

#include "AllocationBudget.h"
#include "CatalogDocument.h"
#include "ExportControl.h"
#include "ExportOutput.h"
#include "ExportRows.h"
#include "LocaleAndZone.h"
#include "RowsOf.h"
#include "TableExport.h"
#include "TreeBuilder.h"
#include "TreeOrder.h"
#include "WorkbookExport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

// Every export here gets these same four columns, passed both to the builders and to WriteExport,
// so the outputs can be compared byte for byte.
const QStringList Columns = {u"File Name"_qs, u"Full Path"_qs, u"File Size"_qs, u"Write Time"_qs};

// /data { docs/ { a,b.txt }, c.bin }: a folder, so that the catalog nests, and a
// comma, so that CSV quotes and text does not.
struct NestedRows
{
    // Constructed with the C locale and "UTC" before the constructor body builds the rows, and
    // kept alive as long as the rows are.
    LocaleAndZone pin {QLocale::c(), "UTC"};
    ExportRows rows;

    NestedRows()
    {
        TreeBuilder builder("/data");
        // Index 0 is the top "/data"; the index returned for docs becomes the parent of a,b.txt.
        const NodeIndex docs = builder.add(0, "docs", NodeKind::Folder);
        builder.add(0, "c.bin", NodeKind::File, 70000);
        builder.add(docs, "a,b.txt", NodeKind::File, 1536);
        const std::shared_ptr<const CatalogTree> tree = builder.finish();
        // Rows are taken in TreeOrder, the order every expected output below is built from.
        rows = ExportRows::wholeTree(tree, TreeOrder(*tree));
    }
};

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    // An unreadable file yields "<unreadable>" rather than empty bytes, so it can never pass for
    // an expected empty or old file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QStringList Entries(const QTemporaryDir &dir)
{
    // Hidden entries are listed too, so a leftover temporary file whose name starts with a dot
    // still breaks the Entries comparisons.
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // ASSERT_TRUE here only returns from this helper; the calling test goes on after a failed
    // open.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray CatalogXml(const ExportRows &rows)
{
    CatalogDocument catalog;
    catalog.BuildCatalog(rows);
    return catalog.toXml();
}

} // namespace

TEST(ExportFormat, NamesAndExtensionsInAnyCaseAndNothingElse)
{
    const struct
    {
        const char *name;
        ExportFormat format;
    } known[] = {
        {"html", ExportFormat::Html},
        {"HTM", ExportFormat::Html},
        {"Text", ExportFormat::Text},
        {"txt", ExportFormat::Text},
        {"csv", ExportFormat::Csv},
        {"XML", ExportFormat::Xml},
        {"xlsx", ExportFormat::Workbook},
        {"XlSx", ExportFormat::Workbook},
    };
    for (const auto &k : known)
        EXPECT_EQ(ExportFormatNamed(k.name), k.format) << k.name;
    // Each of these differs from a known name only slightly: empty, a prefix, a suffix, a leading
    // dot, a trailing space, or a word that is not a listed name.
    for (const char *unknown : {"", "h", "htmlx", ".csv", "csv ", "xls", "excel", "workbook", "tex"})
        EXPECT_EQ(ExportFormatNamed(unknown), std::nullopt) << '"' << unknown << '"';

    // Each format's own name and extension lead back to it, and its dialog offers its
    // extension; no two rows share a command or a tool bar place.
    std::set<QString> commands;
    std::set<int> places;
    for (const ExportFormat format : ExportFormats) {
        const ExportFormatTraits &traits = TraitsOf(format);
        EXPECT_EQ(traits.format, format);
        EXPECT_EQ(ExportFormatNamed(traits.name.toString().toLatin1()), format)
            << traits.name.toString().toStdString();
        EXPECT_EQ(ExportFormatNamed(traits.extension.toString().toLatin1()), format)
            << traits.extension.toString().toStdString();
        EXPECT_TRUE(
            traits.filter.endsWith(QLatin1Char('.') + traits.extension.toString(), Qt::CaseInsensitive))
            << traits.filter.toString().toStdString();
        commands.insert(traits.command.toString());
        places.insert(traits.toolBarPlace);
    }
    // Distinct commands and places, one per format, and no more.
    EXPECT_EQ(commands.size(), std::size(ExportFormats));
    EXPECT_EQ(places.size(), std::size(ExportFormats));
    // N distinct places whose least is 0 and greatest N-1 can only be 0 to N-1. With five formats,
    // that is 0,1,2,3,4.
    EXPECT_EQ(*places.begin(), 0);
    EXPECT_EQ(*places.rbegin(), ExportFormatCount - 1);
}

TEST(ExportFormat, ToolBarHasEveryFormatOnceInTheWindowsOrder)
{
    const std::array<ExportFormat, ExportFormatCount> bar = ExportFormatsOnToolBar();
    // A set as large as the array shows no format appears twice.
    EXPECT_EQ(std::set<ExportFormat>(bar.begin(), bar.end()).size(), bar.size());
    const std::vector<ExportFormat> first(bar.begin(), bar.begin() + 5);
    EXPECT_EQ(first,
        (std::vector<ExportFormat> {ExportFormat::Html, ExportFormat::Xml, ExportFormat::Text,
            ExportFormat::Csv, ExportFormat::Workbook}));
}

TEST(ExportFormat, EachFormatWritesWhatItsWriterMakes)
{
    NestedRows list;
    QTemporaryDir dir;
    const struct
    {
        ExportFormat format;
        QByteArray file; // titled by the file's name
        QByteArray streamed; // titled "Usage"
    } cases[] = {
        {ExportFormat::Html, BuildHtml(list.rows, Columns, u"disk"_qs),
            BuildHtml(list.rows, Columns, u"Usage"_qs)},
        {ExportFormat::Text, BuildDelimited(list.rows, Columns, TextSeparator),
            BuildDelimited(list.rows, Columns, TextSeparator)},
        {ExportFormat::Csv, BuildDelimited(list.rows, Columns, CsvSeparator),
            BuildDelimited(list.rows, Columns, CsvSeparator)},
        {ExportFormat::Xml, CatalogXml(list.rows), CatalogXml(list.rows)},
    };
    ASSERT_NE(cases[1].file, cases[2].file); // the comma sets CSV apart from text
    for (const auto &c : cases) {
        const std::string what = TraitsOf(c.format).name.toString().toStdString();
        const QString path = dir.filePath(u"disk.usage."_qs + TraitsOf(c.format).extension.toString());
        // An empty title makes the page take the file's name, "disk", as the file case expects. An
        // empty result means success; otherwise it holds the reason.
        EXPECT_EQ(WriteExport(c.format, list.rows, Columns, QString(), path), QString()) << what;
        EXPECT_EQ(ReadFile(path), c.file) << what;

        QByteArray memory;
        ExportOutput out(memory);
        EXPECT_EQ(WriteExport(c.format, list.rows, Columns, u"Usage"_qs, out), QString()) << what;
        EXPECT_EQ(memory, c.streamed) << what;
        // Each of these four formats can go to a stream; the workbook below cannot.
        EXPECT_TRUE(TraitsOf(c.format).streams()) << what;
    }

    // The page's heading is the title given, before the file's name.
    const QString titled = dir.filePath(u"other.htm"_qs);
    EXPECT_EQ(WriteExport(ExportFormat::Html, list.rows, Columns, u"Usage"_qs, titled), QString());
    EXPECT_EQ(ReadFile(titled), cases[0].streamed);

    // A workbook is a zip package, to a file only.
    const QString book = dir.filePath(u"disk.xlsx"_qs);
    EXPECT_EQ(WriteExport(ExportFormat::Workbook, list.rows, Columns, QString(), book), QString());
    EXPECT_TRUE(ReadFile(book).startsWith("PK\x03\x04"));
    EXPECT_FALSE(TraitsOf(ExportFormat::Workbook).streams());
    QByteArray memory;
    ExportOutput out(memory);
    EXPECT_FALSE(WriteExport(ExportFormat::Workbook, list.rows, Columns, QString(), out).isEmpty());
    // Flushing first makes sure nothing was held back: a refused workbook wrote no bytes at all to
    // the output.
    out.flush();
    EXPECT_TRUE(memory.isEmpty());
}

TEST(ExportFormat, FailuresLeaveTheOldFileAndOnlyWorkbooksHaveARowLimit)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"out.x"_qs);
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old contents");
    old.close();

    // Rows that are never read: a workbook is refused by their count alone.
    NodeRows fits {
        TreeBuilder("/data").finish(), std::vector<NodeIndex>(WorkbookRowLimit - 2, 0), std::nullopt};
    EXPECT_EQ(ExportRefusal(ExportFormat::Workbook, ExportRows::flat(fits)), QString());
    fits.nodes.push_back(0);
    const ExportRows tooMany = ExportRows::flat(fits);
    for (const ExportFormat format : ExportFormats) {
        const QString expected =
            format == ExportFormat::Workbook ? QString::fromLatin1(WorkbookTooManyRows) : QString();
        EXPECT_EQ(ExportRefusal(format, tooMany), expected) << int(format);
    }
    EXPECT_EQ(WriteExport(ExportFormat::Workbook, tooMany, Columns, QString(), path),
        QString::fromLatin1(WorkbookTooManyRows));
    // The refusal happens before the file is touched, so the old contents survive.
    EXPECT_EQ(ReadFile(path), QByteArray("old contents"));

    NestedRows list;
    for (const ExportFormat format : ExportFormats) {
        // The directory "missing" does not exist, so every format must fail. The Entries check
        // after the loop shows no partial file was left beside out.x.
        const QString lost = dir.filePath(u"missing/out.x"_qs);
        EXPECT_FALSE(WriteExport(format, list.rows, Columns, QString(), lost).isEmpty()) << int(format);
    }
    EXPECT_EQ(Entries(dir), QStringList {u"out.x"_qs});
}

TEST(ExportFormat, RunningOutOfMemoryOrStoppingLeavesTheOldFileAndNothingElse)
{
    // A few megabytes of every format, so that memory can run out at every stage:
    // before the file, between pieces handed to it, at its end.
    LocaleAndZone pin(QLocale::c(), "UTC");
    TreeBuilder builder("/data");
    // 30000 names of about twenty bytes each make a few megabytes in every format.
    for (int i = 0; i < 30000; ++i)
        builder.add(0, ("file number " + std::to_string(i) + ".txt").c_str(), NodeKind::File, 1536);
    const std::shared_ptr<const CatalogTree> tree = builder.finish();
    const ExportRows rows = ExportRows::wholeTree(tree, TreeOrder(*tree));

    QTemporaryDir dir;
    const QString path = dir.filePath(u"out.x"_qs);
    const QString reference = dir.filePath(u"reference/out.x"_qs);
    ASSERT_TRUE(QDir().mkpath(dir.filePath(u"reference"_qs)));
    // Budgets range from no memory at all to 5 MiB. For example, (1 << 20) + (1 << 16) is 1114112
    // bytes, just past one mebibyte.
    const std::size_t budgets[] = {0, 1 << 10, 1 << 16, (1 << 20) + (1 << 16), 2 << 20, 3 << 20, 5 << 20};
    for (const ExportFormat format : ExportFormats) {
        const std::string what = TraitsOf(format).name.toString().toStdString();
        // The reference is written with no limit, into its own folder, so the loop has the whole
        // expected output to compare with.
        ASSERT_EQ(WriteExport(format, rows, Columns, QString(), reference), QString()) << what;
        const QByteArray whole = ReadFile(reference);

        ExportControl stopped;
        stopped.stop();
        WriteFile(path, "old contents");
        // A stop requested before the write starts ends it as cancelled, with the old file kept.
        EXPECT_EQ(WriteExport(format, rows, Columns, QString(), path, &stopped), SafeFile::reason(ECANCELED))
            << what;
        EXPECT_EQ(ReadFile(path), QByteArray("old contents")) << what;

        for (const std::size_t budget : budgets) {
            WriteFile(path, "old contents");
            QString result;
            {
                // The limit holds only inside this block and is lifted before the checks below
                // allocate.
                const AllocationBudget limit(budget);
                result = WriteExport(format, rows, Columns, QString(), path);
            }
            // Each budget must give either the whole file or ENOMEM with the old contents; a
            // partial file fails one of the two branches.
            if (result.isEmpty()) {
                // A workbook's zip package holds the time it was made.
                if (format != ExportFormat::Workbook) {
                    EXPECT_EQ(ReadFile(path), whole) << what << " with " << budget << " bytes";
                }
            } else {
                EXPECT_EQ(result, SafeFile::reason(ENOMEM)) << what << " with " << budget << " bytes";
                EXPECT_EQ(ReadFile(path), QByteArray("old contents"))
                    << what << " with " << budget << " bytes";
            }
            // Only out.x and the reference folder may remain after any budget.
            EXPECT_EQ(Entries(dir), (QStringList {u"out.x"_qs, u"reference"_qs}))
                << what << " with " << budget;
        }
    }
}
