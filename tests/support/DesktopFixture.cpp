/*
 * Builds a throwaway desktop for tests. The constructor saves the five XDG variables, then points
 * them at folders inside the temporary folder. Helpers write desktop entries and small shell
 * programs that record their arguments there. The destructor restores the variables as they were.
 * A test reads what a recording program received through recorded, which waits for the finished
 * record file.
 */
#include "DesktopFixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace {

const char *const Variables[] = {
    "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CURRENT_DESKTOP"};

} // namespace

DesktopFixture::DesktopFixture()
{
    // An unset variable is kept as a null QByteArray, so the destructor can unset it again instead
    // of setting it to an empty value.
    for (const char *name : Variables)
        m_saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(path(QStringLiteral("config"))));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(path(QStringLiteral("config-dirs"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(path(QStringLiteral("home"))));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(path(QStringLiteral("data"))));
    qputenv("XDG_CURRENT_DESKTOP", "Test");
    // The applications folder exists from the start, before any addEntry writes into it.
    QDir().mkpath(path(QStringLiteral("data/applications")));
}

DesktopFixture::~DesktopFixture()
{
    for (const auto &[name, value] : m_saved) {
        // A null value means the variable was unset when the fixture was built.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
}

void DesktopFixture::write(const QString &relative, const QString &text) const
{
    const QString file = path(relative);
    QDir().mkpath(QFileInfo(file).path());
    QFile out(file);
    // If the file cannot be opened, nothing is written and no error is reported.
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(text.toUtf8());
}

void DesktopFixture::addEntry(const QString &id, const QString &keys, const QString &folder) const
{
    // For example, addEntry("a.desktop", "Exec=x") writes data/applications/a.desktop with
    // Name=a.desktop, followed by the line Exec=x.
    write(folder + QStringLiteral("/applications/") + id,
        QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\n%2\n").arg(id, keys));
}

QString DesktopFixture::recordingProgram(const QString &name) const
{
    const QString program = path(QStringLiteral("bin/") + name);
    const QString record = path(QStringLiteral("records/") + name);
    QDir().mkpath(path(QStringLiteral("records")));
    // Written aside and renamed, so a reader never sees half the arguments.
    write(QStringLiteral("bin/") + name,
        QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.part' && mv '%1.part' '%1'\n").arg(record));
    // Owner read, write and execute are enough for the test process to start the script as a
    // program.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return program;
}

QStringList DesktopFixture::recorded(const QString &name) const
{
    QFile record(path(QStringLiteral("records/") + name));
    // Polls every 20 ms for up to 5000 ms. Because the script renames the complete file into
    // place, its existence means all arguments are there.
    const QDeadlineTimer deadline(5000);
    while (!record.exists() && !deadline.hasExpired())
        QThread::msleep(20);
    if (!record.open(QIODevice::ReadOnly))
        return {};
    // Empty lines are skipped, so an argument that was an empty string does not appear in the
    // result.
    return QString::fromUtf8(record.readAll()).split(u'\n', Qt::SkipEmptyParts);
}
