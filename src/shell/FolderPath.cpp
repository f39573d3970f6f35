/*
 * Checks that a byte path names a folder and turns local file URLs into raw path bytes.
 */
#include "FolderPath.h"

#include "SafeFile.h"

#include <QUrl>

#include <sys/stat.h>

#include <cerrno>

QString FolderProblem(const QByteArray &path)
{
    struct stat st;
    if (path.isEmpty())
        return QStringLiteral("no folder given");
    // stat follows symbolic links, so a link to a folder passes, and errno gives the reason text.
    if (::stat(path.constData(), &st) != 0)
        return SafeFile::reason(errno);
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("not a folder");
    return {};
}

QByteArray LocalPathBytes(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
    // Decoding the percent escapes as bytes keeps non-UTF-8 names exact.
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}
