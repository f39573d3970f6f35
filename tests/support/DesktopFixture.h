#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <utility>
#include <vector>

// A desktop of a test's own: for the fixture's life, XDG_CONFIG_HOME, XDG_CONFIG_DIRS,
// XDG_DATA_HOME, XDG_DATA_DIRS and XDG_CURRENT_DESKTOP point into a temporary folder
// (config/, config-dirs/, home/, data/), so what the code under test finds of
// launcher entries and MIME associations is only what the test puts there.
class DesktopFixture
{
public:
    DesktopFixture();
    ~DesktopFixture();
    DesktopFixture(const DesktopFixture &) = delete;
    DesktopFixture &operator=(const DesktopFixture &) = delete;

    QString path(const QString &relative) const { return m_root.filePath(relative); }
    // Writes `text` to `relative`, making the folders on the way.
    void write(const QString &relative, const QString &text) const;
    // data/applications/<id> ([Desktop Entry], Type=Application, Name=<id>, then `keys`).
    void addEntry(
        const QString &id, const QString &keys, const QString &folder = QStringLiteral("data")) const;
    // A program that writes its arguments, one a line, to a file of `name`, and its path.
    QString recordingProgram(const QString &name) const;
    // The arguments the recording program `name` was started with, waiting up to five
    // seconds for them; empty when it never ran.
    QStringList recorded(const QString &name) const;

private:
    QTemporaryDir m_root;
    std::vector<std::pair<const char *, QByteArray>> m_saved; // the variables as they were
};
