// What folvane-cli says about itself, its manual page and the README say alike: the
// options, the exit statuses and the version. A flag added to one of them and not to
// the others fails here, and so does an export format that one of them leaves out.

#include "ExportFormat.h"
#include "Fixture.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <set>
#include <string>
#include <sys/wait.h>

namespace {

struct CliOutput
{
    int status = -1;
    QByteArray out;
};

// Runs folvane-cli with `args` (none holding a quote) and reads its standard output.
CliOutput runCli(const QStringList &args)
{
    QByteArray command = "'" FOLVANE_CLI "'";
    for (const QString &arg : args)
        command += " '" + arg.toUtf8() + "'";
    command += " 2>/dev/null";
    CliOutput result;
    std::FILE *cli = ::popen(command.constData(), "r");
    if (cli == nullptr)
        return result;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, cli)) > 0;)
        result.out.append(buffer, qsizetype(n));
    const int status = ::pclose(cli);
    if (status != -1 && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    return result;
}

QString sourceFile(const char *path)
{
    QFile file(QStringLiteral(FOLVANE_SOURCE_DIR "/") + QLatin1String(path));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The text from the line `heading` up to the next heading of its level or above (a
// line in a fenced code block, such as a shell comment, is no heading).
QString section(const QString &text, const QString &heading)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    const qsizetype level = heading.section(QLatin1Char(' '), 0, 0).size();
    const QRegularExpression headingLine(QStringLiteral("^#{1,%1} ").arg(level));
    QStringList out;
    bool inside = false;
    bool fenced = false;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("```")))
            fenced = !fenced;
        if (!inside) {
            inside = !fenced && line == heading;
        } else if (!fenced && headingLine.match(line).hasMatch()) {
            break;
        }
        if (inside)
            out << line;
    }
    return out.join(QLatin1Char('\n'));
}

std::set<std::string> matches(const QString &text, const QString &pattern)
{
    std::set<std::string> found;
    QRegularExpressionMatchIterator it = QRegularExpression(pattern).globalMatch(text);
    while (it.hasNext())
        found.insert(it.next().captured(1).toStdString());
    return found;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The lines of `text` from the one that starts with `start` up to the next that
// starts with `next`.
QString linesBetween(const QString &text, const QString &start, const QString &next)
{
    const qsizetype from = text.indexOf(QLatin1Char('\n') + start);
    const qsizetype to = text.indexOf(QLatin1Char('\n') + next, from + 1);
    return from < 0 || to < 0 ? QString() : text.mid(from, to - from);
}

std::set<std::string> longOptions(const QString &text)
{
    return matches(text, QStringLiteral(R"((?<![\w-])(--[a-z][a-z-]*[a-z]))"));
}

} // namespace

TEST(CliManual, UsageManualPageAndReadmeNameTheSameOptions)
{
    const CliOutput usage = runCli({QStringLiteral("--help")});
    ASSERT_EQ(usage.status, 0);
    const std::set<std::string> options = longOptions(QString::fromUtf8(usage.out));
    ASSERT_TRUE(options.count("--quiet") && options.count("--version"));

    const QString manual = sourceFile("packaging/man/folvane-cli.1.scd");
    ASSERT_FALSE(manual.isEmpty());
    EXPECT_EQ(longOptions(manual), options) << "packaging/man/folvane-cli.1.scd";
    const QString readme = section(sourceFile("README.md"), QStringLiteral("## folvane-cli"));
    ASSERT_FALSE(readme.isEmpty());
    EXPECT_EQ(longOptions(readme), options) << "README.md, section folvane-cli";
}

TEST(CliManual, UsageManualPageAndReadmeGiveTheSameExitStatuses)
{
    const CliOutput usage = runCli({QStringLiteral("--help")});
    const qsizetype exitText = usage.out.indexOf("Exit status:");
    ASSERT_GE(exitText, 0);
    const std::set<std::string> statuses =
        matches(QString::fromUtf8(usage.out.mid(exitText)), QStringLiteral(R"([:;]\s+(\d+) )"));
    EXPECT_EQ(statuses, (std::set<std::string> {"0", "1", "2", "3"}));

    const QString manual =
        section(sourceFile("packaging/man/folvane-cli.1.scd"), QStringLiteral("# EXIT STATUS"));
    EXPECT_EQ(matches(manual, QStringLiteral(R"(\n\*(\d+)\*\n)")), statuses);
    const QString readme = section(sourceFile("README.md"), QStringLiteral("## folvane-cli"));
    EXPECT_EQ(matches(readme, QStringLiteral(R"(\n\| (\d+) \|)")), statuses);
}

TEST(CliManual, VersionIsTheProjectsWhateverElseTheLineHolds)
{
    for (const QStringList &args : {QStringList {QStringLiteral("--version")},
             QStringList {
                 QStringLiteral("--quiet"), QStringLiteral("--version"), QStringLiteral("/nonexistent")}}) {
        const CliOutput run = runCli(args);
        EXPECT_EQ(run.status, 0) << args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(run.out, QByteArray("folvane-cli " FOLVANE_VERSION "\n"));
    }
}

// Each export format, as the formats' table has it, is named where a user looks for it:
// in --format and, when it cannot go to standard output, --output of the help, the
// manual page and the README, with its extension beside; and --format NAME writes the
// same file as an --output name with its extension.
TEST(CliManual, EveryExportFormatIsNamedWhereAUserLooksAndTakenByNameAndExtension)
{
    const CliOutput usage = runCli({QStringLiteral("--help")});
    ASSERT_EQ(usage.status, 0);
    const QString help = QString::fromUtf8(usage.out);
    const QString helpFormat = linesBetween(help, u"  --format "_qs, u"  --output "_qs);
    const QString helpOutput = linesBetween(help, u"  --output "_qs, u"  --list "_qs);
    const QString manual = sourceFile("packaging/man/folvane-cli.1.scd");
    const QString manualFormat = linesBetween(manual, u"*--format*"_qs, u"*--output*"_qs);
    const QString manualOutput = linesBetween(manual, u"*--output*"_qs, u"*--list*"_qs);
    const QString readme = section(sourceFile("README.md"), QStringLiteral("## folvane-cli"));
    const QString readmeFormat = linesBetween(readme, u"- `--format "_qs, u"- `--output "_qs);
    const QString readmeOutput = linesBetween(readme, u"- `--output "_qs, u"- `--list "_qs);
    for (const QString *part :
        {&helpFormat, &helpOutput, &manualFormat, &manualOutput, &readmeFormat, &readmeOutput})
        ASSERT_FALSE(part->isEmpty());

    Fixture fx;
    fx.makeFolder("docs");
    fx.makeFile("docs/a,b.txt", 1536);
    fx.makeFile("c.bin", 70000);
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    ASSERT_TRUE(QDir(out.path()).mkpath(u"byName"_qs) && QDir(out.path()).mkpath(u"byExtension"_qs));
    // Both exports of a format read one saved scan: two scans of the folder would see
    // the access times the first one set.
    const QString scan = out.filePath(u"scan.json"_qs);
    ASSERT_EQ(runCli({u"--quiet"_qs, u"--format"_qs, u"ncdu"_qs, u"--output"_qs, scan,
                         QString::fromUtf8(fx.path())})
                  .status,
        0);

    for (const ExportFormat format : ExportFormats) {
        const ExportFormatTraits &traits = TraitsOf(format);
        const QString name = traits.name.toString();
        const QString extension = u"."_qs + traits.extension.toString();
        SCOPED_TRACE(name.toStdString());
        const QRegularExpression listed(
            u"(^|[ ,|*(])"_qs + QRegularExpression::escape(name) + u"($|[ ,|*;)`])"_qs,
            QRegularExpression::MultilineOption);
        EXPECT_TRUE(listed.match(helpFormat).hasMatch()) << helpFormat.toStdString();
        EXPECT_TRUE(listed.match(manualFormat).hasMatch()) << manualFormat.toStdString();
        EXPECT_TRUE(listed.match(readmeFormat).hasMatch()) << readmeFormat.toStdString();
        const QRegularExpression ending(QRegularExpression::escape(extension) + u"[ )`]"_qs);
        EXPECT_TRUE(ending.match(manualFormat).hasMatch()) << manualFormat.toStdString();
        EXPECT_TRUE(ending.match(readmeFormat).hasMatch()) << readmeFormat.toStdString();
        // Named under --output exactly when it needs a file.
        for (const QString *output : {&helpOutput, &manualOutput, &readmeOutput})
            EXPECT_EQ(listed.match(*output).hasMatch(), !traits.streams()) << output->toStdString();

        const QString byName = out.filePath(u"byName/usage"_qs + extension);
        const QString byExtension = out.filePath(u"byExtension/usage"_qs + extension);
        EXPECT_EQ(
            runCli({u"--quiet"_qs, u"--format"_qs, name, u"--output"_qs, byName, u"--from"_qs, scan}).status,
            0);
        EXPECT_EQ(runCli({u"--quiet"_qs, u"--output"_qs, byExtension, u"--from"_qs, scan}).status, 0);
        const QByteArray written = fileBytes(byName);
        EXPECT_FALSE(written.isEmpty());
        // A workbook holds the second it was made in: of it, only that it is one, a zip package.
        if (format == ExportFormat::Workbook) {
            EXPECT_TRUE(written.startsWith("PK\x03\x04"));
            EXPECT_TRUE(fileBytes(byExtension).startsWith("PK\x03\x04"));
        } else {
            EXPECT_EQ(fileBytes(byExtension), written);
        }
    }
}
