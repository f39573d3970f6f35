#pragma once

#include "CatalogTree.h"

#include <QString>

#include <memory>
#include <vector>

class QMessageBox;
class QWidget;
struct RemovalResult;

// What the window says of a removal: the question before it, the wait dialog's line
// while it runs and the status line after it. Paths are shown with their control
// characters escaped (EscapedPath), so each reads as one path; counts of one entry
// read in the singular.

// The one question before a removal: what goes (the first few by path, and how many
// more), how much, and for a deletion that it cannot be undone.
QString RemovalQuestion(const CatalogTree &tree, const std::vector<NodeIndex> &nodes, bool permanently);
// The wait dialog's line: "Deleting /a/b", "Moving 3 entries to the trash".
QString RemovalWaitText(const CatalogTree &tree, const std::vector<NodeIndex> &nodes, bool permanently);
// "Deleted 1 entry", "Moved 2 of 3 entries to the trash, 1 skipped".
QString RemovalSummary(const RemovalResult &result, bool permanently);

// The question as a Yes/No box, No by default, that fits the screen: a line wider
// than the box would be is elided in the middle (the whole question is then under
// "Show Details..."), so Yes and No are always on the screen.
std::unique_ptr<QMessageBox> RemovalConfirmation(QWidget *parent, const QString &question);
