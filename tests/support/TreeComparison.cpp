/*
 * Checks an edited CatalogTree against an expected one and against its own bookkeeping, collecting
 * readable lines up to a limit. TreeDifferences walks both trees with entriesOf into maps keyed by
 * the path below the top. It runs checkSums on the edited tree only, then compares entries present
 * in both trees with compareEntry, which ends with compareFacts. Paths found on one side only are
 * reported as well. Every finding goes through Lines, which drops anything past the limit, so the
 * order of these steps decides which lines survive when the list is full.
 */
#include "TreeComparison.h"

#include "CatalogFields.h"

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <map>
#include <utility>

namespace {

// Keeps at most m_limit lines and silently drops the rest. An empty path is written as "(top)".
class Lines
{
public:
    explicit Lines(std::size_t limit) : m_limit(limit) { }

    void add(const QByteArray &path, const std::string &what)
    {
        if (m_lines.size() < m_limit)
            m_lines.push_back((path.isEmpty() ? std::string("(top)") : path.toStdString()) + ": " + what);
    }
    // Moves the lines out, so this is called once, after the last add.
    std::vector<std::string> take() { return std::move(m_lines); }

private:
    std::size_t m_limit;
    std::vector<std::string> m_lines;
};

// For example, numbers(3, 5) gives "3 against 5".
std::string numbers(std::uint64_t a, std::uint64_t b)
{
    return std::to_string(a) + " against " + std::to_string(b);
}

// Every entry reachable from the top, by its path below the top; what is wrong
// with the links on the way goes to `lines`.
std::map<QByteArray, NodeIndex> entriesOf(const CatalogTree &tree, Lines *lines)
{
    std::map<QByteArray, NodeIndex> entries;
    const QByteArray top = tree.nameBytes(tree.top()).toByteArray();
    // A child's full path must be the top's name joined to its relative path. With top "/home",
    // child "a/b" must read "/home/a/b". A top that already ends in '/', such as "/", is not given
    // a second slash.
    const QByteArray prefix = top.isEmpty() || top.endsWith('/') ? top : top + '/';
    // Depth-first walk over an explicit stack, with the top at the empty path. Because emplace
    // keeps the first insertion, two siblings with the same name leave only the one popped first,
    // which is the later sibling.
    std::vector<std::pair<NodeIndex, QByteArray>> pending {{tree.top(), QByteArray()}};
    while (!pending.empty()) {
        const auto [folder, path] = pending.back();
        pending.pop_back();
        entries.emplace(path, folder);
        for (std::uint32_t r = 0; r < tree.childCount(folder); ++r) {
            const NodeIndex child = tree.child(folder, r);
            const QByteArray name = tree.nameBytes(child).toByteArray();
            const QByteArray childPath = path.isEmpty() ? name : path + '/' + name;
            // Consistency is checked only when lines is given. The expected tree is walked with
            // nullptr, so its own faults are never reported.
            if (lines && tree.parent(child) != folder)
                lines->add(childPath, "does not point back at its folder");
            if (lines && tree.isRetired(child))
                lines->add(childPath, "is a retired slot, reached from the top");
            if (lines && tree.fullPathBytes(child) != prefix + childPath)
                lines->add(childPath, "reads as " + tree.fullPathBytes(child).toStdString());
            // Children are pushed even when their links are wrong, so their subtrees are still
            // compared.
            pending.emplace_back(child, childPath);
        }
    }
    return entries;
}

void checkSums(const CatalogTree &tree, const std::map<QByteArray, NodeIndex> &entries, Lines &lines)
{
    std::size_t flagged = 0;
    for (const auto &[path, n] : entries) {
        const CatalogNodeData &d = tree.node(n);
        // The count starts at 1 because subtreeCount includes the node itself. A folder holding
        // two plain files, each counting 1, must count 3.
        std::uint64_t count = 1;
        std::uint64_t size = 0;
        std::uint64_t diskSize = 0;
        for (std::uint32_t r = 0; r < d.childCount; ++r) {
            const CatalogNodeData &c = tree.node(d.firstChild + r);
            count += c.subtreeCount;
            // On overflow, the sum is pinned to SaturatedSize instead of wrapping around.
            if (__builtin_add_overflow(size, c.size, &size))
                size = SaturatedSize;
            if (__builtin_add_overflow(diskSize, c.diskSize, &diskSize))
                diskSize = SaturatedSize;
        }
        if (d.subtreeCount != count)
            lines.add(path, "counts " + numbers(d.subtreeCount, count) + " below and itself");
        if (d.kind() == NodeKind::Folder && d.size != size)
            lines.add(path, "has the size " + numbers(d.size, size) + " of its children");
        // Disk usage is checked only as a lower bound, while a folder's size must equal the sum
        // exactly.
        if (d.diskSize < diskSize)
            lines.add(path, "takes less on disk than its children " + numbers(d.diskSize, diskSize));
        // Each flagged node must appear in unreadableFolders. The count comparison after the loop
        // then catches list entries that have no flagged node.
        if (d.has(CatalogNodeData::Unreadable)) {
            ++flagged;
            const auto &list = tree.unreadableFolders();
            const auto at =
                std::find_if(list.begin(), list.end(), [n = n](const auto &e) { return e.first == n; });
            if (at == list.end())
                lines.add(path, "is marked unreadable but not listed");
        }
    }
    if (flagged != tree.unreadableFolders().size())
        lines.add(QByteArray(),
            "lists " + numbers(tree.unreadableFolders().size(), flagged) + " unreadable folders");
    if (!std::is_sorted(tree.unreadableFolders().begin(), tree.unreadableFolders().end()))
        lines.add(QByteArray(), "lists its unreadable folders out of order");
    for (const HardLink &link : tree.hardLinks()) {
        // Each listed hard link must name a live node whose hardLink lookup returns this very
        // entry, compared by address.
        if (link.node >= tree.nodeCount() || tree.isRetired(link.node) || tree.hardLink(link.node) != &link)
            lines.add(QByteArray(), "lists the hard link of node " + std::to_string(link.node) + " amiss");
    }
    std::size_t retired = 0;
    for (NodeIndex n = 0; n < tree.nodeCount(); ++n)
        retired += tree.isRetired(n) ? 1 : 0;
    if (retired != tree.retiredCount())
        lines.add(QByteArray(), "counts " + numbers(tree.retiredCount(), retired) + " retired slots");
    // The percentage total is compared exactly, as a double, with the top's size.
    if (tree.percentageTotal() != double(tree.node(tree.top()).size))
        lines.add(QByteArray(), "has a percentage total other than its size");
}

std::string linkText(const HardLink *link)
{
    if (!link)
        return "no hard link";
    return "hard link " + std::to_string(link->device) + ":" + std::to_string(link->inode) + " of "
        + std::to_string(link->links);
}

// The side facts beside the node (NodeExtras) but the unreadable reason and the
// identity, which compareEntry reads with the node's own data.
void compareFacts(const CatalogTree &a, NodeIndex i, const CatalogTree &b, NodeIndex j,
    const QByteArray &path, Lines &lines)
{
    const HardLink *x = a.hardLink(i);
    const HardLink *y = b.hardLink(j);
    // A difference is reported when only one side has a link, or when device, inode or link count
    // differ.
    if (bool(x) != bool(y) || (x && (x->device != y->device || x->inode != y->inode || x->links != y->links)))
        lines.add(path, linkText(x) + " against " + linkText(y));
    for (const int field : {int(SizeChange), int(Change)}) {
        if (a.fieldText(i, field) != b.fieldText(j, field))
            lines.add(path,
                "field " + std::to_string(field) + " reads " + a.fieldText(i, field).toStdString()
                    + " against " + b.fieldText(j, field).toStdString());
    }
}

void compareEntry(const CatalogTree &a, NodeIndex i, const CatalogTree &b, NodeIndex j,
    const QByteArray &path, Lines &lines)
{
    using F = CatalogNodeData;
    const CatalogNodeData &x = a.node(i);
    const CatalogNodeData &y = b.node(j);
    if (x.kind() != y.kind())
        lines.add(path, "kind " + numbers(unsigned(x.kind()), unsigned(y.kind())));
    if (x.size != y.size || x.has(F::HasSize) != y.has(F::HasSize))
        lines.add(path, "size " + numbers(x.size, y.size));
    if (x.diskSize != y.diskSize)
        lines.add(path, "disk usage " + numbers(x.diskSize, y.diskSize));
    // Identities are the scan's: an edit or a copy carries them with their entries.
    if (a.hasIdentities() && b.hasIdentities() && a.identity(i) != b.identity(j))
        lines.add(path, "inode " + numbers(a.identity(i).inode, b.identity(j).inode));
    if (x.subtreeCount != y.subtreeCount)
        lines.add(path, "subtree count " + numbers(x.subtreeCount, y.subtreeCount));
    for (const int field : {int(SizePercentage), int(FileCount)}) {
        if (a.fieldText(i, field) != b.fieldText(j, field))
            lines.add(path,
                "field " + std::to_string(field) + " reads " + a.fieldText(i, field).toStdString()
                    + " against " + b.fieldText(j, field).toStdString());
    }
    if (x.has(F::HasDetails) != y.has(F::HasDetails))
        lines.add(path, "details differ");
    if (a.unreadableError(i) != b.unreadableError(j) || x.has(F::Unreadable) != y.has(F::Unreadable))
        lines.add(
            path, "unreadable " + numbers(unsigned(a.unreadableError(i)), unsigned(b.unreadableError(j))));
    compareFacts(a, i, b, j, path, lines);
    // Folders stop here, after their side facts, so their time stamps are never compared.
    if (x.kind() == NodeKind::Folder)
        return;
    // Pairs each presence flag with its field. A stamp is compared only when both sides have the
    // flag; a mismatched flag alone is also reported.
    const std::pair<F::Flag, std::int64_t F::*> stamps[] = {{F::HasCreateTime, &F::createTime},
        {F::HasAccessTime, &F::accessTime}, {F::HasWriteTime, &F::writeTime}};
    for (const auto &[flag, stamp] : stamps) {
        if (x.has(flag) != y.has(flag) || (x.has(flag) && x.*stamp != y.*stamp))
            lines.add(path, "time stamp " + numbers(std::uint64_t(x.*stamp), std::uint64_t(y.*stamp)));
    }
}

} // namespace

std::vector<std::string> TreeDifferences(
    const CatalogTree &edited, const CatalogTree &expected, std::size_t limit)
{
    Lines lines(limit);
    const std::map<QByteArray, NodeIndex> mine = entriesOf(edited, &lines);
    const std::map<QByteArray, NodeIndex> theirs = entriesOf(expected, nullptr);
    checkSums(edited, mine, lines);
    // Map order makes the lines follow the byte order of paths: first the edited tree's entries,
    // then the missing ones.
    for (const auto &[path, n] : mine) {
        const auto other = theirs.find(path);
        if (other == theirs.end())
            lines.add(path, "is not in the expected tree");
        else
            compareEntry(edited, n, expected, other->second, path, lines);
    }
    for (const auto &[path, n] : theirs) {
        if (!mine.count(path))
            lines.add(path, "is missing");
    }
    if (edited.percentageTotal() != expected.percentageTotal())
        lines.add(QByteArray(), "percentage total differs");
    return lines.take();
}

NodeIndex NodeAtPath(const CatalogTree &tree, const QByteArray &relative)
{
    NodeIndex node = tree.top();
    // Empty segments are skipped, so "a//b" and "/a" resolve like "a/b" and "a", and an empty path
    // gives the top. Among children with the same name, the first one wins.
    for (const QByteArray &name : relative.split('/')) {
        if (name.isEmpty())
            continue;
        NodeIndex found = NoNode;
        for (std::uint32_t r = 0; found == NoNode && r < tree.childCount(node); ++r) {
            if (tree.nameBytes(tree.child(node, r)) == name)
                found = tree.child(node, r);
        }
        if (found == NoNode)
            return NoNode;
        node = found;
    }
    return node;
}

std::string JoinLines(const std::vector<std::string> &lines)
{
    std::string text;
    // Every line ends with '\n'. An empty list gives an empty string.
    for (const std::string &line : lines)
        text += line + '\n';
    return text;
}
