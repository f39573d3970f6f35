#include "CommandLine.h"

#include <QFile>

#include <optional>
#include <utility>
#include <variant>

namespace {

// The command line read so far.
struct Reading
{
    CliOptions options;
    bool haveFolder = false;
    bool haveFormat = false;
    bool exportAsked = false;
    bool listAsked = false; // --list, --sort, --descending or --mixed: they order a list export
};

// What reading one option ends in: going on, a usage error, or a line that asks only
// for the help or the version, whatever else it holds.
using OptionOutcome = std::variant<std::monostate, UsageError, CliOptions>;

UsageError usageError(const QByteArray &message)
{
    return UsageError {message};
}

// The options that take no value; false for any other argument.
bool readSwitch(Reading &reading, const QByteArray &arg)
{
    CliOptions &options = reading.options;
    if (arg == "--quiet") {
        options.quiet = true;
    } else if (arg == "--hide-removed") {
        options.hideRemoved = true;
    } else if (arg == "--one-file-system") {
        options.oneFileSystem = true;
    } else if (arg == "--count-links-once") {
        options.countLinksOnce = true;
    } else if (arg == "--descending" || arg == "--mixed") {
        (arg == "--descending" ? options.exportOptions.descending : options.exportOptions.mixed) = true;
        reading.exportAsked = true;
        reading.listAsked = true;
    } else {
        return false;
    }
    return true;
}

// What an option that takes a value says when the value is missing; empty for an
// argument that is no such option.
QByteArray missingValue(const QByteArray &arg)
{
    if (arg == "--config" || arg == "--from" || arg == "--compare")
        return arg + " needs a FILE";
    if (arg == "--format" || arg == "--output" || arg == "--list" || arg == "--sort")
        return arg + " needs a value";
    return QByteArray();
}

std::optional<UsageError> readExportValue(Reading &reading, const QByteArray &arg, const QByteArray &value)
{
    CliExportOptions &exportOptions = reading.options.exportOptions;
    reading.exportAsked = true;
    if (arg == "--format") {
        exportOptions.scanFile = value.toLower() == "ncdu";
        exportOptions.format = ExportFormatNamed(value);
        if (!exportOptions.format && !exportOptions.scanFile)
            return usageError("unknown format '" + value + "' (" + FormatNames() + ")");
        reading.haveFormat = true;
    } else if (arg == "--list") {
        reading.listAsked = true;
        if (!ParseExportList(value, exportOptions.list))
            return usageError("unknown list '" + value + "' (tree or folder)");
    } else if (arg == "--sort") {
        reading.listAsked = true;
        if (!ParseSortColumn(value, exportOptions.sortField))
            return usageError("unknown column '" + value + "'; columns are " + SortColumnNames());
    } else {
        exportOptions.output = value;
    }
    return std::nullopt;
}

// The value of an option that missingValue knows.
std::optional<UsageError> readValue(Reading &reading, const QByteArray &arg, const QByteArray &value)
{
    if (arg == "--config")
        reading.options.configFile = value;
    else if (arg == "--from")
        reading.options.fromFiles.append(value);
    else if (arg == "--compare")
        reading.options.compareWith = value;
    else
        return readExportValue(reading, arg, value);
    return std::nullopt;
}

// An argument that starts with "-" before any "--", with its value argv[i + 1] (i then
// moves past it) when it takes one.
OptionOutcome readOption(Reading &reading, const QByteArray &arg, int argc, const char *const *argv, int &i)
{
    if (readSwitch(reading, arg))
        return {};
    if (const QByteArray missing = missingValue(arg); !missing.isEmpty()) {
        if (i + 1 >= argc || argv[i + 1][0] == '\0')
            return usageError(missing);
        if (std::optional<UsageError> error = readValue(reading, arg, QByteArray(argv[++i])))
            return *error;
        return {};
    }
    if (arg == "--threads") {
        bool ok = false;
        const uint value = i + 1 < argc ? QByteArray(argv[i + 1]).toUInt(&ok) : 0;
        if (!ok || value < 1)
            return usageError("--threads needs a number N >= 1");
        reading.options.threads = value;
        ++i;
        return {};
    }
    CliOptions only;
    if (arg == "--help" || arg == "-h")
        only.help = true;
    else if (arg == "--version")
        only.version = true;
    else
        return usageError("unknown option '" + arg + "'");
    return only;
}

// The export the options ask for, as a whole: its format from the --output name when
// no --format gave one, and whether it can be written where it is to go.
std::optional<UsageError> settleExport(Reading &reading)
{
    CliExportOptions &exportOptions = reading.options.exportOptions;
    if (reading.exportAsked && !reading.haveFormat) {
        if (exportOptions.toStandardOutput())
            return usageError("--format is needed to export to standard output");
        exportOptions.scanFile = IsScanFileName(exportOptions.output);
        exportOptions.format = FormatOfOutput(exportOptions.output);
        if (!exportOptions.format && !exportOptions.scanFile)
            return usageError("--format is needed: the name of --output does not tell the format");
    }
    if (exportOptions.scanFile) {
        exportOptions.format.reset();
        if (reading.listAsked)
            return usageError(
                "--list, --sort, --descending and --mixed order a list: a scan file holds the whole scan");
    }
    if (exportOptions.format && !TraitsOf(*exportOptions.format).streams()
        && exportOptions.toStandardOutput())
        return usageError(TraitsOf(*exportOptions.format).name.toString().toUtf8() + " needs --output FILE");
    if (!exportOptions.toStandardOutput()
        && QFile::encodeName(QFile::decodeName(exportOptions.output)) != exportOptions.output)
        return usageError("the --output name is not valid in this system's encoding");
    return std::nullopt;
}

} // namespace

std::variant<CliOptions, UsageError> ReadCommandLine(int argc, const char *const *argv)
{
    Reading reading;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg.startsWith('-') && arg.size() > 1) {
            OptionOutcome outcome = readOption(reading, arg, argc, argv, i);
            if (UsageError *error = std::get_if<UsageError>(&outcome))
                return std::move(*error);
            if (CliOptions *only = std::get_if<CliOptions>(&outcome))
                return std::move(*only);
        } else if (!reading.haveFolder) {
            reading.options.folder = arg;
            reading.haveFolder = true;
        } else {
            return usageError("only one FOLDER may be given");
        }
    }
    if (reading.haveFolder && !reading.options.fromFiles.isEmpty())
        return usageError("give either FOLDER or --from FILE, not both");
    if (!reading.haveFolder && reading.options.fromFiles.isEmpty())
        return usageError(QByteArray());
    if (std::optional<UsageError> error = settleExport(reading))
        return std::move(*error);
    return std::move(reading.options);
}
