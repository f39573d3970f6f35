#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// An application's launcher entry (a .desktop file), as far as starting it goes.
struct DesktopEntry
{
    QString id; // "org.example.Files.desktop"
    QString file; // where the entry lies
    QString name;
    QString icon;
    QString exec; // the command line, the key file's escapes undone
    bool terminal = false; // runs in a terminal, which the entry does not bring
    QStringList categories;
    QStringList mimeTypes;

    // A graphical web browser: what the help page wants as its viewer.
    bool isWebBrowser() const;
};

// The applications the desktop associates with a MIME type, read as the freedesktop.org
// rules for MIME associations say, with no program of the desktop's asked: the
// mimeapps.list files of the configuration and data folders (their default, added and
// removed associations, desktop-specific lists first), then each data folder's
// mimeinfo.cache, or its entries' MimeType keys when it has no cache. Only installed
// entries count: a file of that id in an applications folder, not Hidden, whose
// program can be found.
class DesktopApps
{
public:
    struct Folders
    {
        QStringList config; // most important first: $XDG_CONFIG_HOME, then $XDG_CONFIG_DIRS
        QStringList data; // $XDG_DATA_HOME, then $XDG_DATA_DIRS
        QStringList desktops; // $XDG_CURRENT_DESKTOP, lower case
    };
    // The folders the environment names, with the XDG base directories' defaults.
    static Folders foldersFromEnvironment();

    explicit DesktopApps(Folders folders = foldersFromEnvironment());

    // The ids of the installed applications for `mimeType`, the desktop's default first
    // (when it names one), each once; empty when there is none.
    QStringList handlers(const QString &mimeType) const;
    // The installed entry of `id`, if there is one.
    std::optional<DesktopEntry> entry(const QString &id) const;

private:
    // The ids a mimeapps.list gives for the type in each of its three groups.
    struct Associations
    {
        QStringList defaults;
        QStringList added;
        QStringList removed;
    };
    static Associations associationsIn(const QString &listFile, const QString &mimeType);
    QStringList listFilesIn(const QString &folder) const;
    QStringList cachedHandlers(const QString &applications, const QString &mimeType) const;
    const QHash<QString, QString> &entryFiles() const;

    Folders m_folders;
    mutable std::optional<QHash<QString, QString>> m_entryFiles; // id -> file, found once
};

// The command line of `entry` opening the local file `path` (its bytes as on disk), the
// field codes expanded: %f and %F give the path, %u and %U its file URL (which keeps a
// name that is not UTF-8 exact), %i the icon, %c the name, %k the entry's file. Empty
// when the Exec line cannot be read (an unclosed quote, no program).
QStringList LaunchArguments(const DesktopEntry &entry, const QByteArray &path);
// Where the program of `entry` lies; empty when it cannot be found.
QString ProgramOf(const DesktopEntry &entry);
// Starts `entry` on `path`, not waiting for it. False when it could not be started.
bool Launch(const DesktopEntry &entry, const QByteArray &path);
