#include "FolderPathBytes.h"

#include <QList>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

QByteArray NormaliseFolderBytes(const QByteArray &path)
{
    if (path.isEmpty())
        return {};
    const bool absolute = path.startsWith('/');
    QList<QByteArray> parts;
    bool up = false;
    for (const QByteArray &part : path.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        up = up || part == "..";
        parts.append(part);
    }
    // "link/.." is the folder above the link's target, as the system and folvane-cli
    // take it, not the folder that holds the link: ".." is left to the file system.
    if (up) {
        if (char *real = ::realpath(path.constData(), nullptr)) {
            QByteArray resolved(real);
            std::free(real);
            return resolved;
        }
    }
    QByteArray cleaned = absolute ? QByteArray("/") : QByteArray();
    cleaned += parts.join('/');
    return cleaned.isEmpty() ? QByteArray(".") : cleaned;
}

QByteArray AbsoluteFolderBytes(const QByteArray &path)
{
    if (path.isEmpty() || path.startsWith('/'))
        return NormaliseFolderBytes(path);
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return NormaliseFolderBytes(path); // relative then; the scan says what fails
        buffer.resize(buffer.size() * 2);
    }
    return NormaliseFolderBytes(QByteArray(buffer.data()) + '/' + path);
}
