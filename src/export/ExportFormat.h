#pragma once

#include <QByteArrayView>
#include <QLatin1StringView>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

class ExportControl;
class ExportOutput;
class ExportRows;

// Every file a list can be exported as, in the order folvane-cli names them. Each
// has one row in ExportFormat.cpp, the only place that says anything about a
// format: its writers, names, extension, dialog filter, command text and icon. The
// window's tool bars, its save dialogs, folvane-cli's --format and its help are all
// made from the rows.
enum class ExportFormat {
    Csv,
    Text,
    Html,
    Xml,
    Workbook
};

inline constexpr int ExportFormatCount = int(ExportFormat::Workbook) + 1;

// Every format, in the order of the enum.
inline constexpr std::array<ExportFormat, ExportFormatCount> ExportFormats = [] {
    std::array<ExportFormat, ExportFormatCount> all {};
    for (int i = 0; i < ExportFormatCount; ++i)
        all[std::size_t(i)] = ExportFormat(i);
    return all;
}();

// The picture on a format's tool button. What each looks like is the window's to
// draw; the core only names it.
enum class ExportIcon {
    Globe, // a page with the web's globe
    Markup, // a page with angle brackets
    Lines, // a page of text lines
    Grid, // a page with a plain grid
    Sheet // a page with a spreadsheet's grid and badge
};

// Writes a complete file at `path` (beside it, then renamed over it); returns an
// empty text or the reason nothing was written.
using ExportFileWriter = QString (*)(const QString &path, const ExportRows &rows, const QStringList &columns,
    const QString &title, ExportControl *control);
// Writes to `out` as the export is made; `out` tells of a failure.
using ExportStreamWriter = void (*)(ExportOutput &out, const ExportRows &rows, const QStringList &columns,
    const QString &title, ExportControl *control);
// Why `rows` cannot be written at all, or an empty text.
using ExportRowsRefusal = QString (*)(const ExportRows &rows);

struct ExportFormatTraits
{
    ExportFormat format;
    ExportIcon icon;
    // What --format calls it ("html").
    QLatin1StringView name;
    // The extension a file of it gets by default ("htm", no dot); --format and the
    // name given to --output take it as well as `name`.
    QLatin1StringView extension;
    // The window's save dialog offer: description and pattern ("HTML File|*.htm").
    QLatin1StringView filter;
    // The window's command, the text and tool tip of its button ("Export to HTML").
    QLatin1StringView command;
    // Where its button stands among the export buttons of a list's tool bar (0 first).
    int toolBarPlace;
    // Written from the catalog the XML and workbook exports share; the window
    // gathers that before the file is chosen and keeps it afterwards.
    bool fromCatalog;
    ExportFileWriter writeFile;
    // None for a format that cannot be written as it is made to an output that
    // cannot seek (a pipe): a workbook is a zip package, whose directory comes last.
    ExportStreamWriter writeStream;
    // None when any rows can be written.
    ExportRowsRefusal refusal;

    bool streams() const { return writeStream != nullptr; }
};

const ExportFormatTraits &TraitsOf(ExportFormat format);

// The formats in the order of their buttons on a list's tool bar.
std::array<ExportFormat, ExportFormatCount> ExportFormatsOnToolBar();

// The format of a --format value or of an extension: any case, either its name or
// its extension ("HTM" and "html" are both Html).
std::optional<ExportFormat> ExportFormatNamed(QByteArrayView name);

// Why `rows` cannot be written as `format` at all, whatever the file: empty, or
// WorkbookTooManyRows for a workbook beyond one sheet. Lets a caller refuse before
// asking for a file; WriteExport refuses the same way.
QString ExportRefusal(ExportFormat format, const ExportRows &rows);

// Writes `rows` as `format` with `columns` beside `path` and renames the file over
// `path` once complete, so the old file stays as it was until then. `title` heads the
// HTML page and the workbook; empty means ExportTitleOf(path). Returns an empty text
// or the reason nothing was written: running out of memory is one such reason
// ("Cannot allocate memory"), and so is a stop that `control` asked for. What a reader
// of the written file will not get as it was is told in `control`'s warnings: cell
// texts a workbook cut, a catalog too deep for libxml2's readers.
QString WriteExport(ExportFormat format, const ExportRows &rows, const QStringList &columns,
    const QString &title, const QString &path, ExportControl *control = nullptr);

// The same bytes written to `out` as they are made, `title` as it is, then flushed.
// Returns out.error(), or, for a format that does not stream, the reason nothing was
// written.
QString WriteExport(ExportFormat format, const ExportRows &rows, const QStringList &columns,
    const QString &title, ExportOutput &out, ExportControl *control = nullptr);
