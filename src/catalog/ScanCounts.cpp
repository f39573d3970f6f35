/*
 * Counts what a finished scan holds and how much hard links repeat in its totals, and turns the
 * counts into text for a person. CountScan walks every node index once and tallies the nodes that
 * are not retired by kind. CountsText formats those tallies with the user's locale.
 * CountLinkRepeats reads the tree's hard-link list, groups the links by device and inode, and adds
 * up the counts and bytes that go beyond one per file.
 */
#include "ScanCounts.h"

#include <QLocale>

#include <algorithm>
#include <tuple>
#include <vector>

namespace {

QString counted(std::uint64_t count, const char *one, const char *many)
{
    // The number is grouped by the locale, and the word is chosen on the exact count: 1 gives "1
    // file", while 0 and 2 give "0 files" and "2 files".
    return QStringLiteral("%1 %2").arg(
        QLocale().toString(qulonglong(count)), QString::fromLatin1(count == 1 ? one : many));
}

} // namespace

ScanCounts CountScan(const CatalogTree &tree)
{
    ScanCounts c;
    // Index 0 is never counted; every later index is checked, and retired nodes are skipped.
    for (NodeIndex n = 1; n < tree.nodeCount(); ++n) {
        if (tree.isRetired(n))
            continue;
        ++c.entries;
        if (tree.isFile(n))
            ++c.files;
        else if (tree.isFolder(n))
            ++c.folders;
        else
            ++c.unknownKind;
    }
    c.unreadableFolders = tree.unreadableFolders().size();
    // The top's own failure is reported apart, so one is taken off when the top has an error; the
    // check for more than zero keeps the unsigned count from wrapping below zero.
    if (c.unreadableFolders > 0 && tree.unreadableError(tree.top()) != 0)
        --c.unreadableFolders;
    return c;
}

QString CountsText(const ScanCounts &counts)
{
    // Entries of no known kind are named, so that the counts add up to the entries.
    QString text = counted(counts.entries, "entry", "entries") + QStringLiteral(" (")
        + counted(counts.files, "file", "files") + QStringLiteral(", ")
        + counted(counts.folders, "folder", "folders");
    if (counts.unknownKind != 0)
        text +=
            QStringLiteral(", %1 of unknown kind").arg(QLocale().toString(qulonglong(counts.unknownKind)));
    return text + QLatin1Char(')');
}

LinkRepeats CountLinkRepeats(const CatalogTree &tree)
{
    struct Found
    {
        std::uint64_t device;
        std::uint64_t inode;
        std::uint64_t size;
    };
    std::vector<Found> found;
    found.reserve(tree.hardLinks().size());
    for (const HardLink &link : tree.hardLinks()) {
        const NodeIndex node = tree.successor(link.node);
        // Links whose successor is no node or not a file add nothing to the repeats.
        if (node == NoNode || !tree.isFile(node))
            continue;
        const CatalogNodeData &n = tree.node(node);
        // A link counted at 0 bytes (a further link of a file counted once, or an
        // empty file) adds nothing.
        if (n.has(CatalogNodeData::HasSize) && n.size > 0)
            found.push_back({link.device, link.inode, n.size});
    }
    // Sorting on device and inode makes all links of one file neighbours, so the loop below can
    // take each file as one run.
    std::sort(found.begin(), found.end(), [](const Found &a, const Found &b) {
        return std::tie(a.device, a.inode) < std::tie(b.device, b.inode);
    });
    LinkRepeats repeats;
    // Example: one file found three times at 100 bytes gives extraCounts 2, sum 300, largest 100,
    // extraBytes 200. A run of one adds 0 and 0.
    for (std::size_t first = 0; first < found.size();) {
        std::size_t end = first + 1;
        std::uint64_t largest = found[first].size;
        std::uint64_t sum = found[first].size;
        for (; end < found.size() && found[end].device == found[first].device
             && found[end].inode == found[first].inode;
             ++end) {
            largest = std::max(largest, found[end].size);
            // Once the sum overflows it stays at SaturatedSize, and the run's extra is then
            // SaturatedSize as well, not sum minus largest.
            if (__builtin_add_overflow(sum, found[end].size, &sum))
                sum = SaturatedSize;
        }
        // Every count but one is a repeat: the file's size stands once in the total.
        repeats.extraCounts += end - first - 1;
        const std::uint64_t extra = sum == SaturatedSize ? SaturatedSize : sum - largest;
        if (__builtin_add_overflow(repeats.extraBytes, extra, &repeats.extraBytes))
            repeats.extraBytes = SaturatedSize;
        first = end;
    }
    return repeats;
}
