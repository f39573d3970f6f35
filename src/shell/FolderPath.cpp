#include "FolderPath.h"

#include <QUrl>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

QString FolderProblem(const QByteArray &path)
{
    struct stat st;
    if (path.isEmpty())
        return QStringLiteral("no folder given");
    if (::stat(path.constData(), &st) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("not a folder");
    return {};
}

QByteArray LocalPathBytes(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}
