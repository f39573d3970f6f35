#pragma once

#include <QByteArray>

// Folder paths as the file system knows them: bytes, which need not be UTF-8. A
// path that went through a QString would lose the bytes that are not.

// Cleaned ("a//b/./c/" -> "a/b/c"), no trailing separator except at the root; empty
// stays empty. A path with ".." in it is the folder the system finds there, links
// resolved ("/a/link/.." is the parent of the link's target); left with its ".." when
// nothing is there, so that what fails is named as given.
QByteArray NormaliseFolderBytes(const QByteArray &path);

// `path` made absolute against the working folder, then cleaned: the folder a scan
// of `path` reads, named so that it means the same from any working folder.
QByteArray AbsoluteFolderBytes(const QByteArray &path);
