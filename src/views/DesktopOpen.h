#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

class DesktopApps;

enum class OpenOutcome {
    Started,
    Failed, // the desktop could not start anything
    NoFileManager, // a folder, and no application but Folvane itself opens folders
};

// Hands an entry, given by its exact path bytes, to the desktop: a file to its default
// application, a folder to the file manager. `openUrl` is the desktop's opener
// (QDesktopServices in the window, replaced in tests).
//
// Folvane's launcher entry offers it for folders, so a desktop with no file manager
// named the default may name Folvane: a folder is never handed back to Folvane itself
// (`ownId`, or an entry whose program is this one). Then the next application that
// opens folders is started from its launcher entry; with none, NoFileManager. A file
// manager in a terminal is passed over, as nothing here brings the terminal.
OpenOutcome OpenOnDesktop(const QByteArray &path, const QString &ownId, const DesktopApps &apps,
    const std::function<bool(const QUrl &)> &openUrl);

// The status bar's words for NoFileManager.
QString NoFileManagerText();
