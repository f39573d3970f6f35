/*
 * Finds the applications that can open a MIME type and starts one on a file, reading launcher
 * entries, mimeapps.list and mimeinfo.cache from the configuration and data folders. readKeyFile
 * parses each of these key files into groups. DesktopApps builds its map of entry ids to files
 * once and keeps it, and entry() turns an id into a DesktopEntry, or nothing when the entry is not
 * an application or its program cannot be found. handlers() walks the configuration folders and
 * then the data folders in order of importance, collecting defaults, added and removed ids and
 * then cached handlers. LaunchArguments expands the entry's Exec line for one file, and Launch
 * starts the result detached.
 */
#include "DesktopApps.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

namespace {

using Group = QHash<QString, QString>;

// The groups of a key file (launcher entry, mimeapps.list, mimeinfo.cache), each key's
// value as written. Comments, blank lines and lines that are no key are passed over;
// a key given twice keeps its first value.
QHash<QString, Group> readKeyFile(const QString &path)
{
    QHash<QString, Group> groups;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return groups;
    // Stays null until the first [header], so key lines above every header are dropped.
    Group *group = nullptr;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            // A header seen twice points back to the same group, so both sections share one group
            // and the first value of a key still wins.
            group = &groups[line.mid(1, line.size() - 2)];
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // equals > 0 demands a key before the '=': a line such as "=x" is skipped.
        if (group && equals > 0) {
            const QString key = line.left(equals).trimmed();
            if (!group->contains(key))
                group->insert(key, line.mid(equals + 1).trimmed());
        }
    }
    return groups;
}

// A string value with the key file's escapes undone (\s \n \t \r \\); any other
// backslash stays, for the Exec line's own quoting rules.
QString unescaped(const QString &value)
{
    QString text;
    text.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A lone backslash at the very end is copied as it is.
        if (value[i] != u'\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        switch (value[i + 1].unicode()) {
        case 's':
            text += u' ';
            break;
        case 'n':
            text += u'\n';
            break;
        case 't':
            text += u'\t';
            break;
        case 'r':
            text += u'\r';
            break;
        case '\\':
            text += u'\\';
            break;
        default:
            // The backslash is kept and the continue skips the ++i below, so the next character is
            // read normally: "\$" stays "\$" for execWords to handle.
            text += value[i];
            continue;
        }
        // Steps past the escape letter that was just consumed.
        ++i;
    }
    return text;
}

QStringList listValue(const QString &value)
{
    return value.split(u';', Qt::SkipEmptyParts);
}

// The Exec line split into arguments: blanks part them, double quotes keep blanks in,
// and inside quotes a backslash takes the next ", `, $ or \ as it is. Empty when a
// quote is left open.
QStringList execWords(const QString &exec)
{
    QStringList words;
    QString word;
    bool started = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == u'\\' && i + 1 < exec.size() && QStringView(u"\"`$\\").contains(exec[i + 1]))
                word += exec[++i];
            else if (c == u'"')
                quoted = false;
            else
                word += c;
        } else if (c == u'"') {
            // Marking the word started lets "" produce an empty argument instead of nothing.
            quoted = started = true;
        } else if (c == u' ' || c == u'\t' || c == u'\n') {
            // Runs of blanks give no empty words: "a  b" yields "a" and "b".
            if (started)
                words << word;
            word.clear();
            started = false;
        } else {
            word += c;
            started = true;
        }
    }
    // An open quote gives no words at all, so ProgramOf is empty and entry() rejects the launcher.
    if (quoted)
        return {};
    if (started)
        words << word;
    return words;
}

bool isProgram(const QString &name)
{
    return !name.isEmpty() && !QStandardPaths::findExecutable(name).isEmpty();
}

} // namespace

bool DesktopEntry::isWebBrowser() const
{
    // An entry run in a terminal never counts as a browser, whatever it declares.
    return !terminal
        && (categories.contains(QLatin1String("WebBrowser"))
            || mimeTypes.contains(QLatin1String("x-scheme-handler/http"))
            || mimeTypes.contains(QLatin1String("x-scheme-handler/https")));
}

DesktopApps::Folders DesktopApps::foldersFromEnvironment()
{
    const auto variable = [](const char *name, const QString &fallback) {
        const QString value = qEnvironmentVariable(name);
        return value.isEmpty() ? fallback : value;
    };
    const QString home = QDir::homePath();
    Folders folders;
    // The home folder comes before the system folders, and that order is the priority entryFiles
    // and handlers follow.
    folders.config << variable("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
    folders.config << variable("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg")).split(u':', Qt::SkipEmptyParts);
    folders.data << variable("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
    folders.data << variable("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"))
                        .split(u':', Qt::SkipEmptyParts);
    // Lowercased, because each name becomes the prefix of a desktop-specific
    // "<name>-mimeapps.list".
    folders.desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toLower().split(u':', Qt::SkipEmptyParts);
    return folders;
}

DesktopApps::DesktopApps(Folders folders) : m_folders(std::move(folders))
{ }

const QHash<QString, QString> &DesktopApps::entryFiles() const
{
    // Built on the first call only, so launcher files added afterwards are not seen by this
    // object.
    if (m_entryFiles)
        return *m_entryFiles;
    m_entryFiles.emplace();
    // An entry's id is its path below applications/ with / as -; the first data
    // folder that has an id hides it in those after.
    for (const QString &data : m_folders.data) {
        const QDir applications(data + QStringLiteral("/applications"));
        QDirIterator it(applications.path(), {QStringLiteral("*.desktop")}, QDir::Files,
            QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
        while (it.hasNext()) {
            const QString file = it.next();
            // For example applications/kde/foo.desktop gets the id "kde-foo.desktop".
            const QString id = applications.relativeFilePath(file).replace(u'/', u'-');
            if (!m_entryFiles->contains(id))
                m_entryFiles->insert(id, file);
        }
    }
    return *m_entryFiles;
}

std::optional<DesktopEntry> DesktopApps::entry(const QString &id) const
{
    const QString file = entryFiles().value(id);
    if (file.isEmpty())
        return std::nullopt;
    const Group keys = readKeyFile(file).value(QStringLiteral("Desktop Entry"));
    // Only entries of Type=Application that are not Hidden=true are taken.
    if (keys.value(QStringLiteral("Type")) != QLatin1String("Application")
        || keys.value(QStringLiteral("Hidden")) == QLatin1String("true"))
        return std::nullopt;
    DesktopEntry entry;
    entry.id = id;
    entry.file = file;
    entry.name = unescaped(keys.value(QStringLiteral("Name")));
    entry.icon = unescaped(keys.value(QStringLiteral("Icon")));
    entry.exec = unescaped(keys.value(QStringLiteral("Exec")));
    entry.terminal = keys.value(QStringLiteral("Terminal")) == QLatin1String("true");
    entry.categories = listValue(keys.value(QStringLiteral("Categories")));
    entry.mimeTypes = listValue(keys.value(QStringLiteral("MimeType")));
    const QString tryExec = unescaped(keys.value(QStringLiteral("TryExec")));
    // A TryExec or Exec program that findExecutable cannot locate rejects the entry, so no handler
    // is offered that would fail to start.
    if ((!tryExec.isEmpty() && !isProgram(tryExec)) || ProgramOf(entry).isEmpty())
        return std::nullopt;
    return entry;
}

DesktopApps::Associations DesktopApps::associationsIn(const QString &listFile, const QString &mimeType)
{
    const QHash<QString, Group> groups = readKeyFile(listFile);
    const auto idsIn = [&](const char *group) {
        return listValue(groups.value(QLatin1String(group)).value(mimeType));
    };
    // The three groups of a mimeapps.list, each giving a list of ids for the type.
    return {idsIn("Default Applications"), idsIn("Added Associations"), idsIn("Removed Associations")};
}

QStringList DesktopApps::listFilesIn(const QString &folder) const
{
    QStringList files;
    for (const QString &desktop : m_folders.desktops)
        files << folder + u'/' + desktop + QStringLiteral("-mimeapps.list");
    files << folder + QStringLiteral("/mimeapps.list");
    return files;
}

QStringList DesktopApps::cachedHandlers(const QString &applications, const QString &mimeType) const
{
    const QString cache = applications + QStringLiteral("/mimeinfo.cache");
    if (QFileInfo::exists(cache))
        return listValue(readKeyFile(cache).value(QStringLiteral("MIME Cache")).value(mimeType));
    // No cache made: the entries of this folder that name the type, in the order of
    // their ids.
    QStringList ids;
    const QHash<QString, QString> &files = entryFiles();
    for (auto it = files.begin(); it != files.end(); ++it) {
        if (!it.value().startsWith(applications + u'/'))
            continue;
        const Group keys = readKeyFile(it.value()).value(QStringLiteral("Desktop Entry"));
        if (listValue(keys.value(QStringLiteral("MimeType"))).contains(mimeType))
            ids << it.key();
    }
    // The hash gives no fixed order, so the ids are sorted to keep the list the same from run to
    // run.
    std::sort(ids.begin(), ids.end());
    return ids;
}

QStringList DesktopApps::handlers(const QString &mimeType) const
{
    QString defaultId;
    QStringList ids;
    QSet<QString> removed;
    const auto take = [&](const QString &id) {
        // An id is taken only once, only when no earlier list removed it, and only if entry()
        // accepts it; entry() reads the launcher file again on every call.
        if (!removed.contains(id) && !ids.contains(id) && entry(id))
            ids << id;
    };
    // From the most important folder to the least: a folder's removals hide what the
    // folders after it add, and its cache.
    const auto visit = [&](const QString &listFolder, const QString &applications) {
        for (const QString &list : listFilesIn(listFolder)) {
            const Associations found = associationsIn(list, mimeType);
            for (const QString &id : found.defaults) {
                // The first default that entry() accepts wins, and defaults in less important
                // files are ignored.
                if (defaultId.isEmpty() && entry(id))
                    defaultId = id;
            }
            for (const QString &id : found.added)
                take(id);
            // A removal only hides ids offered later: ids already taken stay, and since added ids
            // are read first, a file's own additions are not hidden by its own removals.
            for (const QString &id : found.removed)
                removed.insert(id);
        }
        if (!applications.isEmpty()) {
            for (const QString &id : cachedHandlers(applications, mimeType))
                take(id);
        }
    };
    for (const QString &config : m_folders.config)
        visit(config, QString());
    for (const QString &data : m_folders.data)
        visit(data + QStringLiteral("/applications"), data + QStringLiteral("/applications"));
    // The default goes first even when no added or cached list named it.
    if (!defaultId.isEmpty()) {
        ids.removeAll(defaultId);
        ids.prepend(defaultId);
    }
    return ids;
}

QStringList LaunchArguments(const DesktopEntry &entry, const QByteArray &path)
{
    const QString file = QFile::decodeName(path);
    const QString url = QString::fromLatin1("file://" + path.toPercentEncoding("/"));
    QStringList arguments;
    for (const QString &word : execWords(entry.exec)) {
        // A code standing alone becomes exactly one argument, even when the file name contains
        // blanks.
        if (word == QLatin1String("%f") || word == QLatin1String("%F")) {
            arguments << file;
        } else if (word == QLatin1String("%u") || word == QLatin1String("%U")) {
            arguments << url;
        } else if (word == QLatin1String("%i")) {
            // %i becomes two arguments, "--icon" and the icon name, and none when the entry has no
            // icon.
            if (!entry.icon.isEmpty())
                arguments << QStringLiteral("--icon") << entry.icon;
        } else {
            // Codes inside a word; those of no meaning here (%d %D %n %N %v %m, and
            // any unknown) are dropped, and a word that was only such codes with them.
            QString expanded;
            for (qsizetype i = 0; i < word.size(); ++i) {
                if (word[i] != u'%' || i + 1 == word.size()) {
                    expanded += word[i];
                    continue;
                }
                // The ++i consumes the code letter, so "--file=%f" becomes "--file=" followed by
                // the path.
                switch (word[++i].unicode()) {
                case 'f':
                case 'F':
                    expanded += file;
                    break;
                case 'u':
                case 'U':
                    expanded += url;
                    break;
                case 'c':
                    expanded += entry.name;
                    break;
                case 'k':
                    expanded += entry.file;
                    break;
                case '%':
                    expanded += u'%';
                    break;
                default:
                    break;
                }
            }
            // A word made up only of dropped codes, such as "%d", disappears, while a word that
            // was empty to begin with ("") is kept as an empty argument.
            if (!expanded.isEmpty() || word.isEmpty())
                arguments << expanded;
        }
    }
    // An empty first argument leaves no program to start, so the call gives nothing and Launch
    // fails.
    if (arguments.isEmpty() || arguments.front().isEmpty())
        return {};
    return arguments;
}

QString ProgramOf(const DesktopEntry &entry)
{
    const QStringList words = execWords(entry.exec);
    // Only the first Exec word is resolved, using findExecutable's rules, and the result is empty
    // when it cannot be found.
    return words.isEmpty() ? QString() : QStandardPaths::findExecutable(words.front());
}

bool Launch(const DesktopEntry &entry, const QByteArray &path)
{
    QStringList arguments = LaunchArguments(entry, path);
    if (arguments.isEmpty())
        return false;
    const QString program = arguments.takeFirst();
    // startDetached does not wait for the program; its result only tells whether the process could
    // be started.
    return QProcess::startDetached(program, arguments);
}
