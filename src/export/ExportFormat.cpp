/*
 * Holds one row of traits for each export format and sends every export through the writer
 * pointers of its row. Thin adapters give all writers one signature by dropping the arguments a
 * writer does not take. TraitsOf indexes the table by the enum's value, so the rows must follow
 * the enum's order, and the static asserts check that when compiling. Callers look a format up by
 * name or extension and may ask for a refusal before choosing a file. They then call WriteExport
 * for a file or for a stream, and running out of memory comes back as a reason text.
 */
#include "ExportFormat.h"

#include "CatalogDocument.h"
#include "ExportControl.h"
#include "ExportOutput.h"
#include "ExportRows.h"
#include "TableExport.h"
#include "WorkbookExport.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <new>

namespace {

using namespace Qt::StringLiterals;

// The writers as the rows hold them: what each takes of the common arguments.
QString csvFile(const QString &path, const ExportRows &rows, const QStringList &columns, const QString &,
    ExportControl *control)
{
    return ExportCsv(path, rows, columns, control);
}

// The CSV, text and HTML stream adapters ignore `control`, so these streamed exports are neither
// stopped nor warned through it.
void csvStream(
    ExportOutput &out, const ExportRows &rows, const QStringList &columns, const QString &, ExportControl *)
{
    WriteDelimited(out, rows, columns, CsvSeparator);
}

QString textFile(const QString &path, const ExportRows &rows, const QStringList &columns, const QString &,
    ExportControl *control)
{
    return ExportText(path, rows, columns, control);
}

void textStream(
    ExportOutput &out, const ExportRows &rows, const QStringList &columns, const QString &, ExportControl *)
{
    WriteDelimited(out, rows, columns, TextSeparator);
}

QString htmlFile(const QString &path, const ExportRows &rows, const QStringList &columns,
    const QString &title, ExportControl *control)
{
    return ExportHtml(path, rows, columns, title, control);
}

void htmlStream(ExportOutput &out, const ExportRows &rows, const QStringList &columns, const QString &title,
    ExportControl *)
{
    WriteHtml(out, rows, columns, title);
}

QString xmlFile(const QString &path, const ExportRows &rows, const QStringList &columns, const QString &,
    ExportControl *control)
{
    return SaveCatalog(path, rows, control, columns);
}

void xmlStream(ExportOutput &out, const ExportRows &rows, const QStringList &columns, const QString &,
    ExportControl *control)
{
    WriteCatalog(out, rows, control, columns);
}

QString workbookFile(const QString &path, const ExportRows &rows, const QStringList &columns,
    const QString &title, ExportControl *control)
{
    return ExportWorkbook(path, rows, columns, title, control);
}

QString workbookRefusal(const ExportRows &rows)
{
    // Rows that WorkbookFits accepts give an empty text, which ExportRefusal and its callers read
    // as no refusal.
    return WorkbookFits(rows) ? QString() : QString::fromLatin1(WorkbookTooManyRows);
}

// The one table of the export formats, a row per format in the order of the enum:
// format, icon, --format name, extension, save dialog filter, command, tool bar
// place, from the catalog, file writer, stream writer, refusal.
constexpr ExportFormatTraits Traits[] = {
    {ExportFormat::Csv, ExportIcon::Grid, "csv"_L1, "csv"_L1, "CSV File|*.csv"_L1, "Export to CSV"_L1, 3,
        false, csvFile, csvStream, nullptr},
    {ExportFormat::Text, ExportIcon::Lines, "text"_L1, "txt"_L1, "Text File|*.txt"_L1, "Export to Text"_L1, 2,
        false, textFile, textStream, nullptr},
    {ExportFormat::Html, ExportIcon::Globe, "html"_L1, "htm"_L1, "HTML File|*.htm"_L1, "Export to HTML"_L1, 0,
        false, htmlFile, htmlStream, nullptr},
    {ExportFormat::Xml, ExportIcon::Markup, "xml"_L1, "xml"_L1, "XML File|*.XML"_L1, "Export to XML"_L1, 1,
        true, xmlFile, xmlStream, nullptr},
    {ExportFormat::Workbook, ExportIcon::Sheet, "xlsx"_L1, "xlsx"_L1, "EXCEL File|*.xlsx"_L1,
        "Export to Excel"_L1, 4, true, workbookFile, nullptr, workbookRefusal},
};
// ExportFormatCount follows the last enumerator, so a format added to the enum without a row here
// fails to compile.
static_assert(std::size(Traits) == ExportFormatCount);

constexpr bool rowsFollowTheEnum()
{
    for (int i = 0; i < ExportFormatCount; ++i) {
        // Row i must hold format i for Traits[int(format)] in TraitsOf to land on the right row;
        // two swapped rows stop the build.
        if (Traits[i].format != ExportFormat(i))
            return false;
    }
    return true;
}
static_assert(rowsFollowTheEnum(), "the rows are in the order of ExportFormat");

bool sameName(QByteArrayView name, QLatin1StringView known)
{
    // The bytes are read as Latin-1 with the view's own length, so `name` needs no terminator;
    // "HTM" equals "htm" because case is ignored.
    return QLatin1StringView(name.data(), name.size()).compare(known, Qt::CaseInsensitive) == 0;
}

} // namespace

const ExportFormatTraits &TraitsOf(ExportFormat format)
{
    return Traits[int(format)];
}

std::array<ExportFormat, ExportFormatCount> ExportFormatsOnToolBar()
{
    std::array<ExportFormat, ExportFormatCount> formats = ExportFormats;
    // std::sort is not stable, but the places 0 to 4 are distinct, so the order is fixed: Html 0,
    // Xml 1, Text 2, Csv 3, Workbook 4.
    std::sort(formats.begin(), formats.end(),
        [](ExportFormat a, ExportFormat b) { return TraitsOf(a).toolBarPlace < TraitsOf(b).toolBarPlace; });
    return formats;
}

std::optional<ExportFormat> ExportFormatNamed(QByteArrayView name)
{
    // Rows are tried in enum order, each by name and then by extension, and the first match wins;
    // "xlsx" is both the name and the extension of Workbook.
    for (const ExportFormatTraits &traits : Traits) {
        if (sameName(name, traits.name) || sameName(name, traits.extension))
            return traits.format;
    }
    return std::nullopt;
}

QString ExportRefusal(ExportFormat format, const ExportRows &rows)
{
    const ExportRowsRefusal refusal = TraitsOf(format).refusal;
    // A row without a refusal function accepts any rows; here only the workbook row has one.
    return refusal ? refusal(rows) : QString();
}

// An export that runs out of memory is one that could not be written, like one that
// runs out of disk; the writers' files remove themselves as the exception passes.
QString WriteExport(ExportFormat format, const ExportRows &rows, const QStringList &columns,
    const QString &title, const QString &path, ExportControl *control)
{
    try {
        // Every row of the table sets writeFile, so the pointer is called without a check.
        return TraitsOf(format).writeFile(path, rows, columns, title, control);
    } catch (const std::bad_alloc &) {
        // Running out of memory becomes the reason text SafeFile gives for ENOMEM, so the caller
        // gets a text instead of the exception.
        return SafeFile::reason(ENOMEM);
    }
}

QString WriteExport(ExportFormat format, const ExportRows &rows, const QStringList &columns,
    const QString &title, ExportOutput &out, ExportControl *control)
{
    const ExportFormatTraits &traits = TraitsOf(format);
    // Only the workbook row lacks a stream writer here; the text names it by its --format name,
    // "An export as xlsx can only be written to a file."
    if (!traits.streams())
        return QStringLiteral("An export as %1 can only be written to a file.").arg(traits.name);
    try {
        traits.writeStream(out, rows, columns, title, control);
        // error() is read only after the flush, so the text it returns covers everything written,
        // the flush included.
        out.flush();
        return out.error();
    } catch (const std::bad_alloc &) {
        return SafeFile::reason(ENOMEM);
    }
}
