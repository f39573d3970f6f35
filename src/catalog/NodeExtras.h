#pragma once

#include "ChunkedArray.h"
#include "ScanComparison.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

using NodeIndex = std::uint32_t;
inline constexpr NodeIndex NoNode = 0xFFFFFFFFu;

// A file of several hard links as the scan met it: the numbers that tell its links
// apart from other files, and how many links it has (0: not known).
struct HardLink
{
    NodeIndex node;
    std::uint32_t links;
    std::uint64_t device;
    std::uint64_t inode;
};

// What the file system calls an entry: its device and inode number, which neither a
// rename nor an entry put in its place keeps. Not known (both 0) for a tree read from
// a scan file and for an entry the scan could not examine.
struct EntryIdentity
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool known() const { return device != 0 || inode != 0; }
    bool operator==(const EntryIdentity &) const = default;
};

// Every fact a tree keeps of a node beside its 64 bytes, which are full: the reason
// an unreadable folder could not be read, a file's hard-link numbers, the entry's
// identity and what a comparison with an earlier scan says of it. Each fact is kept
// in the shape its use asks for: identities densely (a scan sets one for nearly every
// node), the others sparsely, by node, or only in a tree that has them.
//
// Every path that copies or rebuilds part of a tree carries the facts through the two
// operations below, copy (a node of one tree to a node of another) and move (an entry
// of this tree to another slot of it). A new per-node fact is one member here and its
// rule in both (and in reserve when it allocates), nothing else.
class NodeExtras
{
public:
    using Unreadable = std::vector<std::pair<NodeIndex, int>>;

    // Unreadable folders and the system's reason (an errno value): those of the tree
    // as it stands, and those of retired slots, each sorted by node.
    void markUnreadable(NodeIndex i, int error);
    void clearUnreadable(NodeIndex i);
    int unreadableError(NodeIndex i, bool retired) const;
    const Unreadable &unreadable() const { return m_unreadable; }

    // Hard links by the node their entry lives at; ordered by node once the tree is
    // finished or edited (order()).
    void addHardLink(const HardLink &link);
    const std::vector<HardLink> &hardLinks() const { return m_hardLinks; }
    const HardLink *hardLink(NodeIndex i) const;

    void setIdentity(NodeIndex i, EntryIdentity identity);
    EntryIdentity identity(NodeIndex i) const;

    void setComparison(ScanComparison comparison) { m_comparison = std::move(comparison); }
    const ScanComparison *comparison() const { return m_comparison ? &*m_comparison : nullptr; }

    // The one copy: every fact of node `from` of `source` becomes node `to`'s here
    // (`to` had none). A hard link takes `to` as its node, a device this table's
    // number. Allocates nothing after reserve() for the same copies.
    void copy(NodeIndex to, const NodeExtras &source, NodeIndex from);
    // The one move, for an edit retiring slot `from`: the entry now lives at `to`
    // (NoNode: it was removed, or another scan's entry took its place, whose facts
    // come by copy). The slot keeps what its rows show (identity, comparison, reason
    // among the retired); the live list of unreadable folders drops it. Hard links
    // follow in relink(), once the edit is done. Allocates nothing after reserve().
    void move(NodeIndex from, NodeIndex to);
    // What an edit calls once it is done: each hard link to `where(node)`, dropped
    // when that is NoNode, then ordered again. Allocates nothing.
    template <typename Where>
    void relink(Where where)
    {
        std::size_t kept = 0;
        for (const HardLink &link : m_hardLinks) {
            const NodeIndex now = where(link.node);
            if (now != NoNode) {
                m_hardLinks[kept] = link;
                m_hardLinks[kept++].node = now;
            }
        }
        m_hardLinks.resize(kept);
        order();
    }
    // Room for an edit's copies and moves: facts for `nodes` nodes in all, `marks`
    // more unreadable folders, `links` more hard links, and the devices of `source`
    // (copies from it). Throws std::bad_alloc with nothing changed that matters.
    void reserve(std::size_t nodes, std::size_t marks, std::size_t links, const NodeExtras *source);
    // Nodes taken out of a tree being built: node `i` becomes `newIndex(i)`, taken
    // out ones are passed over (`kept(i)` false); `count` nodes remain.
    template <typename Kept, typename NewIndex>
    void renumber(Kept kept, NewIndex newIndex, std::size_t count);
    // Orders the hard links by node, for hardLink(): done as a tree is finished.
    void order();

    std::size_t memoryBytes() const { return m_inodes.memoryBytes() + m_deviceIds.memoryBytes(); }

private:
    Unreadable m_unreadable; // sorted by node
    Unreadable m_retiredUnreadable; // sorted by node
    std::vector<HardLink> m_hardLinks;
    bool m_linksOrdered = true;
    ChunkedArray<std::uint64_t, 16> m_inodes; // by node, as far as identities were set
    ChunkedArray<std::uint16_t, 16> m_deviceIds; // 1 + position in m_devices; 0: not known
    std::vector<std::uint64_t> m_devices;
    // By node index, in a tree made by a comparison; nodes past the end have none.
    std::optional<ScanComparison> m_comparison;

    std::uint16_t deviceNumber(std::uint64_t device, bool add);
    void growIdentities(std::size_t count);
};

template <typename Kept, typename NewIndex>
void NodeExtras::renumber(Kept kept, NewIndex newIndex, std::size_t count)
{
    for (std::size_t i = 0; i < m_deviceIds.size(); ++i) {
        if (kept(NodeIndex(i))) {
            m_inodes[newIndex(NodeIndex(i))] = m_inodes[i];
            m_deviceIds[newIndex(NodeIndex(i))] = m_deviceIds[i];
        }
    }
    if (m_deviceIds.size() > count) {
        m_inodes.shrink(count);
        m_deviceIds.shrink(count);
    }
    for (auto &entry : m_unreadable)
        entry.first = newIndex(entry.first);
    for (HardLink &link : m_hardLinks)
        link.node = newIndex(link.node);
    if (m_comparison) {
        for (std::size_t i = 0; i < m_comparison->change.size(); ++i) {
            if (kept(NodeIndex(i))) {
                m_comparison->change[newIndex(NodeIndex(i))] = m_comparison->change[i];
                m_comparison->sizeChange[newIndex(NodeIndex(i))] = m_comparison->sizeChange[i];
            }
        }
        m_comparison->change.resize(std::min(count, m_comparison->change.size()));
        m_comparison->sizeChange.resize(std::min(count, m_comparison->sizeChange.size()));
    }
}
