#pragma once

#include "FolderPathBytes.h"

#include <QByteArray>
#include <QString>

class QUrl;

// Folder paths as bytes (NormaliseFolderBytes, AbsoluteFolderBytes: FolderPathBytes.h),
// and what the window asks of them.

// Why `path` cannot be scanned, in the system's words ("No such file or directory",
// "not a folder"); empty when it names a folder (a link to one counts).
QString FolderProblem(const QByteArray &path);

// The exact bytes of a local file URL's path (percent escapes decoded as bytes);
// empty for any other URL.
QByteArray LocalPathBytes(const QUrl &url);
