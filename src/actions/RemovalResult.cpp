/*
 * These functions turn the outcomes of a removal into what follows from them: the nodes the tree
 * drops, the folders it reads again, a count for each status, and one line of text for each
 * outcome.
 */
#include "RemovalResult.h"

#include "TerminalText.h"

#include <algorithm>

std::vector<NodeIndex> RemovalResult::removedNodes() const
{
    std::vector<NodeIndex> nodes;
    for (const RemovalOutcome &o : outcomes) {
        // Entries below a removed chosen folder are Removed too, so they are listed alongside it.
        if (o.status == RemovalStatus::Removed || o.foundGone)
            nodes.push_back(o.node);
    }
    return nodes;
}

std::vector<NodeIndex> RemovalResult::partlyRemovedNodes() const
{
    std::vector<NodeIndex> nodes;
    for (const RemovalOutcome &o : outcomes) {
        // A folder deleted in part is read again itself, and a skipped entry with another entry in
        // its place gets its holder read. Duplicates are dropped, keeping the order first seen.
        const NodeIndex folder = o.partlyRemoved() ? o.node : o.readAgain;
        if (folder != NoNode && std::find(nodes.begin(), nodes.end(), folder) == nodes.end())
            nodes.push_back(folder);
    }
    return nodes;
}

std::size_t RemovalResult::count(RemovalStatus status) const
{
    return std::size_t(std::count_if(
        outcomes.begin(), outcomes.end(), [status](const RemovalOutcome &o) { return o.status == status; }));
}

QString OutcomeText(const RemovalOutcome &outcome)
{
    const QString path = EscapedText(outcome.path);
    switch (outcome.status) {
    case RemovalStatus::Removed:
        return outcome.trashedAs.isEmpty()
            ? QStringLiteral("%1: deleted").arg(path)
            : QStringLiteral("%1: moved to %2").arg(path, EscapedText(outcome.trashedAs));
    case RemovalStatus::Skipped:
        return QStringLiteral("%1: skipped, %2").arg(path, outcome.reason);
    case RemovalStatus::Failed:
        break;
    }
    QString text = QStringLiteral("%1: %2").arg(path, outcome.reason);
    // A stop at the chosen entry itself adds nothing. Otherwise the stopping place and the count
    // follow, singular for exactly one.
    if (!outcome.stoppedAt.isEmpty() && outcome.stoppedAt != outcome.path)
        text +=
            QStringLiteral(" (stopped at %1; %2 removed)")
                .arg(EscapedText(outcome.stoppedAt),
                    outcome.removedEntries == 1 ? QStringLiteral("1 entry")
                                                : QStringLiteral("%1 entries").arg(outcome.removedEntries));
    return text;
}
