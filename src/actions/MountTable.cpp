/*
 * pathOf names an open folder by asking /proc/self/fd for its current path. mountBelow scans
 * /proc/self/mountinfo for a mount point under a given path, turning each field back into bytes
 * with decodeMountPoint.
 */
#include "MountTable.h"

#include <QFile>

#include <cstdlib>
#include <unistd.h>

namespace MountTable {

QByteArray pathOf(int fd, const QByteArray &fallback)
{
    char buffer[4096];
    const QByteArray proc = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t length = ::readlink(proc.constData(), buffer, sizeof buffer);
    // readlink writes no terminating byte and truncates silently, so a length that fills the
    // buffer is rejected. A result not starting with '/' is not a path on disk.
    if (length > 0 && length < ssize_t(sizeof buffer) && buffer[0] == '/')
        return QByteArray(buffer, length);
    char *resolved = ::realpath(fallback.constData(), nullptr);
    if (!resolved)
        return fallback;
    QByteArray path(resolved);
    std::free(resolved);
    return path;
}

QByteArray decodeMountPoint(const QByteArray &field)
{
    QByteArray bytes;
    bytes.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const auto octal = [&field](qsizetype at) { return field[at] >= '0' && field[at] <= '7'; };
        if (field[i] == '\\' && i + 3 < field.size() && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            // Example: "\040" gives 0*64 + 4*8 + 0 = 32. A backslash without three octal digits
            // after it is kept as it is.
            bytes += char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            bytes += field[i];
        }
    }
    return bytes;
}

QByteArray mountBelow(const QByteArray &path)
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return {};
    // The trailing slash keeps /a/bc from counting as below /a/b, and the size test leaves out the
    // path itself.
    const QByteArray prefix = path.endsWith('/') ? path : path + '/';
    // "36 35 98:0 /mnt1 /mnt/point rw,... - ext3 /dev/root rw": the fifth field.
    // The file reports no size: read to its end, not to the size.
    const QByteArray text = table.readAll();
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5)
            continue;
        QByteArray point = decodeMountPoint(fields[4]);
        if (point.size() > prefix.size() && point.startsWith(prefix))
            return point;
    }
    return {};
}

} // namespace MountTable
