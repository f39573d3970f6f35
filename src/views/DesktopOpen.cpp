#include "DesktopOpen.h"

#include "DesktopApps.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

bool isFolder(const QByteArray &path)
{
    struct stat status
    { };
    return ::stat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

QString NoFileManagerText()
{
    return QStringLiteral("No file manager is installed to open folders");
}

OpenOutcome OpenOnDesktop(const QByteArray &path, const QString &ownId, const DesktopApps &apps,
    const std::function<bool(const QUrl &)> &openUrl)
{
    // Percent-encoded from the bytes: a name that is not UTF-8 reaches the desktop as
    // it is on disk, not as the text the lists show for it.
    const QUrl url = QUrl::fromEncoded("file://" + path.toPercentEncoding("/"));
    if (!isFolder(path))
        return openUrl(url) ? OpenOutcome::Started : OpenOutcome::Failed;

    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    const auto isOwn = [&](const DesktopEntry &entry) {
        return entry.id == ownId
            || (!self.isEmpty() && QFileInfo(ProgramOf(entry)).canonicalFilePath() == self);
    };
    const QStringList ids = apps.handlers(QStringLiteral("inode/directory"));
    // The desktop's own opener knows its settings best: it has the folder unless the
    // default it would pick is Folvane.
    const std::optional<DesktopEntry> chosen = ids.isEmpty() ? std::nullopt : apps.entry(ids.front());
    if ((ids.isEmpty() || (chosen && !isOwn(*chosen))) && openUrl(url))
        return OpenOutcome::Started;

    bool tried = false;
    for (const QString &id : ids) {
        const std::optional<DesktopEntry> entry = apps.entry(id);
        if (!entry || entry->terminal || isOwn(*entry))
            continue;
        if (Launch(*entry, path))
            return OpenOutcome::Started;
        tried = true;
    }
    return tried || (chosen && !isOwn(*chosen)) ? OpenOutcome::Failed : OpenOutcome::NoFileManager;
}
