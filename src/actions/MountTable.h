#pragma once

#include <QByteArray>

// What the system's table of mounts says about places on disk.
namespace MountTable {

// The path the system gives the folder open at `fd`: where it is now, whatever links
// the scan's own path went through. `fallback` resolved by realpath when the system
// gives none.
QByteArray pathOf(int fd, const QByteArray &fallback);

// The first file system mounted strictly below the folder at `path` (a path without
// links, as pathOf gives), from /proc/self/mountinfo; empty when there is none or the
// table cannot be read.
QByteArray mountBelow(const QByteArray &path);

// One mount point as the table writes it ("\040" for a space, "\134" for a
// backslash, any byte as three octal digits), back to its bytes.
QByteArray decodeMountPoint(const QByteArray &field);

} // namespace MountTable
