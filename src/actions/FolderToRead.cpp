#include "FolderToRead.h"

#include "ChosenEntry.h"
#include "TerminalText.h"

FolderToRead FindFolderToRead(const CatalogTree &tree, NodeIndex node)
{
    FolderToRead found;
    if (node >= tree.nodeCount() || tree.isRetired(node)) {
        found.problem = QStringLiteral("it is no longer in the scan");
        return found;
    }
    NodeIndex folder = tree.isFolder(node) ? node : tree.parent(node);
    for (;;) {
        ChosenEntry entry(tree, folder, ChosenEntry::Use::Read);
        if (entry.usable()) {
            found.folder = folder;
            found.open = std::make_shared<const Descriptor>(entry.takeSelf());
            return found;
        }
        const bool lookAbove = entry.state() == ChosenEntry::State::Gone
            || entry.state() == ChosenEntry::State::Changed
            || entry.state() == ChosenEntry::State::Unreachable;
        const QString problem = QStringLiteral("%1: %2").arg(EscapedPath(tree, folder), entry.reason());
        // The first reason says why the folder asked for is not the one read; the
        // last, when none can be, what stands in the way.
        if (found.problem.isEmpty() || !lookAbove || folder == tree.top())
            found.problem = problem;
        if (!lookAbove || folder == tree.top())
            return found;
        folder = tree.parent(folder);
    }
}
