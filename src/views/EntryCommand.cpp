/*
 * Decides whether a command may act on its targets, returning the status bar's refusal for the
 * first target it does not apply to, or an empty string when all pass.
 */
#include "EntryCommand.h"

#include <algorithm>

QString EntryCommandRefusal(
    const EntryCommand &command, const CatalogTree &tree, const std::vector<NodeIndex> &nodes)
{
    if (nodes.empty())
        return command.nothingChosen;
    const auto refused = [&](NodeIndex node) {
        // The top is judged by ScannedTop alone, though it is a folder.
        if (node == tree.top())
            return (command.appliesTo & ScannedTop) == 0;
        const unsigned kind = tree.isFolder(node) ? FolderEntries : FileEntries;
        return (command.appliesTo & kind) == 0;
    };
    const auto found = std::find_if(nodes.begin(), nodes.end(), refused);
    if (found == nodes.end())
        return {};
    if (*found == tree.top())
        return command.topRefused.isEmpty()
            ? QStringLiteral("%1 does not act on the scanned folder").arg(QString(command.label).remove(u'&'))
            : command.topRefused;
    return QStringLiteral("%1 does not act on %2")
        .arg(QString(command.label).remove(u'&'),
            tree.isFolder(*found) ? QStringLiteral("folders") : QStringLiteral("files"));
}
