#pragma once

#include "CatalogTree.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Text for a person, on a terminal or in a window: names may hold any bytes, and an
// escape sequence in a file name must not reach a terminal as one, nor a newline make
// one path read as two. Control characters (C0, DEL
// and the C1 range), bytes that are not UTF-8 and the backslash itself are written
// as C-style escapes (\n, \t, \x1b, \\); everything else passes as it is.
QByteArray TerminalText(QByteArrayView bytes);
QByteArray TerminalText(const QString &text);
inline QByteArray TerminalText(const QByteArray &bytes)
{
    return TerminalText(QByteArrayView(bytes));
}
inline QByteArray TerminalText(const char *text)
{
    return TerminalText(QByteArrayView(text));
}

// The same escapes as text for a window's messages (a confirmation, the status bar):
// a path of the tree, every byte of it shown.
QString EscapedPath(const CatalogTree &tree, NodeIndex node);
inline QString EscapedText(QByteArrayView bytes)
{
    return QString::fromUtf8(TerminalText(bytes));
}
