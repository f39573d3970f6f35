/*
 * Reads the export options of folvane-cli and writes the ordered list of a scan in the chosen
 * format. The parsers turn option values into fields, formats and list kinds, and they return
 * false or nothing for an unknown value. ExportScan builds the rows from the configuration's
 * columns in the order orderOf gives, then writes them either to standard output or to the named
 * file. Range problems, list problems and writer warnings go to standard error as warnings, and a
 * write failure or running out of memory becomes an exit status of 1.
 */
#include "CliExport.h"

#include "CatalogFields.h"
#include "ExportControl.h"
#include "ExportOutput.h"
#include "ExportRows.h"
#include "RangeStatistics.h"
#include "SafeFile.h"
#include "ScanReport.h"
#include "TConfig.h"
#include "TerminalText.h"

#include <QDateTime>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <new>
#include <unistd.h>

namespace {

void warn(const QString &text)
{
    // The text passes through TerminalText, so a name carried in a warning cannot send escape
    // sequences to the terminal.
    std::fprintf(stderr, "folvane-cli: warning: %s\n", TerminalText(text.toUtf8()).constData());
}

ExportOrder orderOf(const CliExportOptions &options)
{
    // The last member is true only for the tree list; --descending and --mixed pick the order and
    // folder placement.
    return {options.sortField, options.descending ? Qt::DescendingOrder : Qt::AscendingOrder,
        options.mixed ? FolderPlacement::Mixed : FolderPlacement::First,
        options.list == CliExportOptions::List::Tree};
}

} // namespace

bool ParseExportList(const QByteArray &name, CliExportOptions::List &list)
{
    if (name == "tree")
        list = CliExportOptions::List::Tree;
    else if (name == "folder")
        list = CliExportOptions::List::Folder;
    else
        return false;
    return true;
}

bool ParseSortColumn(const QByteArray &name, int &field)
{
    const std::optional<int> found =
        FieldOfColumn(QString::fromUtf8(name), ColumnMatch::IgnoringBlanksAndCase);
    if (found)
        field = *found;
    return found.has_value();
}

std::optional<ExportFormat> FormatOfOutput(const QByteArray &output)
{
    const qsizetype dot = output.lastIndexOf('.');
    // The dot must come after the last '/', so "out.csv" gives "csv" to ExportFormatNamed, while
    // "run.d/out" gives no format.
    if (dot >= 0 && output.indexOf('/', dot) < 0)
        return ExportFormatNamed(output.mid(dot + 1));
    return std::nullopt;
}

bool IsScanFileName(const QByteArray &output)
{
    return output.endsWith(".json") || output.endsWith(".json.gz");
}

QByteArray SortColumnNames()
{
    return QuotedFieldKeys().toUtf8();
}

QByteArray FormatNames()
{
    QByteArray names;
    for (const ExportFormat format : ExportFormats)
        names += QByteArray(TraitsOf(format).name.latin1()) + ", ";
    // Each format name is followed by ", ", and ncdu closes the list after "or".
    return names + "or ncdu";
}

int ExportScan(const std::shared_ptr<const CatalogTree> &tree, const CliExportOptions &options,
    const QStringList &rangeProblems)
{
    // With no format, no tree or an empty tree, nothing is written and the export counts as
    // complete.
    if (!options.format || !tree || tree->isEmpty())
        return ExitComplete;

    for (const QString &problem : rangeProblems)
        warn(problem);

    // The target is named before anything is written, so the error line can report it whatever
    // failed.
    const QByteArray target =
        options.toStandardOutput() ? QByteArrayLiteral("to standard output") : TerminalText(options.output);
    ExportControl control;
    QString error;
    // The rows in order take memory too: running out of it is a failure of this file.
    try {
        const ExportList list = ExportListOf(GetConfig().Document().nodes(), tree, orderOf(options));
        for (const QString &problem : list.problems)
            warn(problem);
        if (options.toStandardOutput()) {
            // A pipe has no name to make a title of.
            static const QString Title = QStringLiteral("folvane");
            ExportOutput out(STDOUT_FILENO);
            error = WriteExport(*options.format, list.rows, list.columns, Title, out, &control);
        } else {
            error = WriteExport(*options.format, list.rows, list.columns, QString(),
                QFile::decodeName(options.output), &control);
        }
    } catch (const std::bad_alloc &) {
        // Running out of memory is reported with the same reason text that a failed write of
        // ENOMEM would give, and it ends in the same status.
        error = SafeFile::reason(ENOMEM);
    }
    if (!error.isEmpty()) {
        std::fprintf(stderr, "folvane-cli: cannot write %s: %s\n", target.constData(),
            TerminalText(error).constData());
        return ExitUnreadable;
    }
    // The writer's warnings are printed only after a successful write.
    for (const QString &warning : control.warnings())
        warn(warning);
    return ExitComplete;
}
