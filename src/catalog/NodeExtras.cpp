/*
 * Implements the per-node facts of NodeExtras. Unreadable folders are vectors of (node, errno)
 * pairs sorted by node and searched by binary search. Hard links are appended in the order the
 * scan meets them, with a flag that says whether they are still sorted. Identities are a dense
 * inode array plus a 16-bit index into a short table of distinct devices. copy brings one node's
 * facts from another tree and move carries them to another slot of this one; both grow the
 * identity and comparison arrays up to the target index, which reserve sizes beforehand.
 */
#include "NodeExtras.h"

#include <algorithm>
#include <limits>

namespace {

// The key (node, INT_MIN) sorts before every pair of that node whatever its error, so lower_bound
// lands on the node's entry when there is one; end() is returned otherwise.
NodeExtras::Unreadable::const_iterator findIn(const NodeExtras::Unreadable &list, NodeIndex node)
{
    const auto at =
        std::lower_bound(list.begin(), list.end(), std::pair(node, std::numeric_limits<int>::min()));
    return at != list.end() && at->first == node ? at : list.end();
}

// Within the capacity reserved before, it allocates nothing; a node past all others
// goes at the end at once.
void insertInto(NodeExtras::Unreadable &list, NodeIndex node, int error)
{
    // The search is findIn's. A node already listed has its error replaced instead of gaining a
    // second pair, so each node appears at most once and the list stays sorted.
    const auto at =
        std::lower_bound(list.begin(), list.end(), std::pair(node, std::numeric_limits<int>::min()));
    if (at != list.end() && at->first == node)
        at->second = error;
    else
        list.emplace(at, node, error);
}

bool byNode(const HardLink &a, const HardLink &b)
{
    return a.node < b.node;
}

} // namespace

void NodeExtras::markUnreadable(NodeIndex i, int error)
{
    insertInto(m_unreadable, i, error);
}

void NodeExtras::clearUnreadable(NodeIndex i)
{
    if (const auto at = findIn(m_unreadable, i); at != m_unreadable.end())
        m_unreadable.erase(at);
}

int NodeExtras::unreadableError(NodeIndex i, bool retired) const
{
    const Unreadable &list = retired ? m_retiredUnreadable : m_unreadable;
    const auto at = findIn(list, i);
    return at != list.end() ? at->second : 0;
}

void NodeExtras::addHardLink(const HardLink &link)
{
    // A link whose node is below the last one (say 3 after 5) clears the flag, and hardLink
    // searches linearly until order() sorts again.
    if (!m_hardLinks.empty() && m_hardLinks.back().node > link.node)
        m_linksOrdered = false;
    m_hardLinks.push_back(link);
}

const HardLink *NodeExtras::hardLink(NodeIndex i) const
{
    // Unsorted: the first link with this node, found by linear search.
    if (!m_linksOrdered) {
        const auto at = std::find_if(
            m_hardLinks.begin(), m_hardLinks.end(), [i](const HardLink &link) { return link.node == i; });
        return at != m_hardLinks.end() ? &*at : nullptr;
    }
    // Only the node field of the key matters to byNode.
    const auto at = std::lower_bound(m_hardLinks.begin(), m_hardLinks.end(), HardLink {i, 0, 0, 0}, byNode);
    return at != m_hardLinks.end() && at->node == i ? &*at : nullptr;
}

void NodeExtras::order()
{
    // relink and renumber rewrite link nodes in place without touching the flag, so a set flag is
    // still checked with is_sorted before it is trusted.
    if (!m_linksOrdered || !std::is_sorted(m_hardLinks.begin(), m_hardLinks.end(), byNode))
        std::sort(m_hardLinks.begin(), m_hardLinks.end(), byNode); // in place: edits call it
    m_linksOrdered = true;
}

std::uint16_t NodeExtras::deviceNumber(std::uint64_t device, bool add)
{
    // Device numbers are a position plus one, so 0 stays free for "not known": the first device
    // added gets 1, the second 2.
    const auto at = std::find(m_devices.begin(), m_devices.end(), device);
    if (at != m_devices.end())
        return std::uint16_t(at - m_devices.begin() + 1);
    // Past the table's room the entry has no identity, and no action reaches it.
    if (!add || m_devices.size() >= 0xFFFF)
        return 0;
    m_devices.push_back(device);
    return std::uint16_t(m_devices.size());
}

void NodeExtras::growIdentities(std::size_t count)
{
    // Both arrays grow together one element at a time and keep the same size; m_deviceIds' size is
    // the one the other methods test.
    while (m_deviceIds.size() < count) {
        m_inodes.emplaceBack();
        m_deviceIds.emplaceBack();
    }
}

void NodeExtras::setIdentity(NodeIndex i, EntryIdentity identity)
{
    // An unknown identity, or a device the full table has no room for, stores 0 in both arrays,
    // which identity() reads as not known.
    const std::uint16_t id = identity.known() ? deviceNumber(identity.device, true) : 0;
    growIdentities(std::size_t(i) + 1);
    m_inodes[i] = id != 0 ? identity.inode : 0;
    m_deviceIds[i] = id;
}

EntryIdentity NodeExtras::identity(NodeIndex i) const
{
    // Nodes past the arrays, or with device number 0, have no identity.
    if (i >= m_deviceIds.size() || m_deviceIds[i] == 0)
        return {};
    return {m_devices[m_deviceIds[i] - 1], m_inodes[i]};
}

void NodeExtras::copy(NodeIndex to, const NodeExtras &source, NodeIndex from)
{
    // Only the source's live unreadable marks carry over, never its retired ones.
    if (const int error = source.unreadableError(from, false))
        insertInto(m_unreadable, to, error);
    if (const HardLink *link = source.hardLink(from)) {
        HardLink copied = *link;
        // The link is pointed at the target node; addHardLink clears the ordered flag when this
        // lands out of order.
        copied.node = to;
        addHardLink(copied);
    }
    // A tree whose top has no identity (one read from a scan file, or merged) takes
    // none: what it shows is not found on this machine's disks by its top.
    if (const EntryIdentity identity = source.identity(from);
        identity.known() && (to == 0 || m_deviceIds.size() != 0)) {
        // The source's device is renumbered into this tree's table.
        const std::uint16_t id = deviceNumber(identity.device, true);
        growIdentities(std::size_t(to) + 1);
        m_inodes[to] = id != 0 ? identity.inode : 0;
        m_deviceIds[to] = id;
    } else if (to < m_deviceIds.size()) {
        m_inodes[to] = 0;
        m_deviceIds[to] = 0;
    }
    const ScanComparison *compared = source.comparison();
    // Only source nodes that the source's comparison covers carry a change.
    if (compared && from < compared->change.size()) {
        if (!m_comparison)
            m_comparison.emplace();
        // Nodes between the last one compared and this one read as unchanged.
        if (m_comparison->change.size() <= to) {
            m_comparison->change.resize(std::size_t(to) + 1, EntryChange::Unchanged);
            m_comparison->sizeChange.resize(std::size_t(to) + 1, 0);
        }
        m_comparison->change[to] = compared->change[from];
        m_comparison->sizeChange[to] = compared->sizeChange[from];
    }
}

void NodeExtras::move(NodeIndex from, NodeIndex to)
{
    // The mark goes to the retired list under `from`, where unreadableError(from, true) still
    // finds it, and to `to` when the entry lives on.
    if (const auto at = findIn(m_unreadable, from); at != m_unreadable.end()) {
        const int error = at->second;
        m_unreadable.erase(at);
        insertInto(m_retiredUnreadable, from, error);
        if (to != NoNode)
            insertInto(m_unreadable, to, error);
    }
    if (to == NoNode)
        return;
    // The device number is copied as it stands, since both slots share this table; `from` keeps
    // its identity.
    if (from < m_deviceIds.size()) {
        growIdentities(std::size_t(to) + 1);
        m_inodes[to] = m_inodes[from];
        m_deviceIds[to] = m_deviceIds[from];
    }
    if (m_comparison && from < m_comparison->change.size()) {
        if (m_comparison->change.size() <= to) {
            m_comparison->change.resize(std::size_t(to) + 1, EntryChange::Unchanged);
            m_comparison->sizeChange.resize(std::size_t(to) + 1, 0);
        }
        m_comparison->change[to] = m_comparison->change[from];
        m_comparison->sizeChange[to] = m_comparison->sizeChange[from];
    }
}

void NodeExtras::reserve(std::size_t nodes, std::size_t marks, std::size_t links, const NodeExtras *source)
{
    // Marks and links are reserved beyond the current sizes; marks are reserved in both lists
    // because move puts one into each.
    m_unreadable.reserve(m_unreadable.size() + marks);
    m_retiredUnreadable.reserve(m_retiredUnreadable.size() + marks);
    m_hardLinks.reserve(m_hardLinks.size() + links);
    // The identity arrays are reserved only when identities are already kept; copy into an empty
    // array adds identities only at node 0.
    if (m_deviceIds.size() != 0) {
        m_inodes.reserve(nodes);
        m_deviceIds.reserve(nodes);
    }
    if (source && m_deviceIds.size() != 0) {
        // The source's devices are added to the table now, so copy finds them there.
        for (const std::uint64_t device : source->m_devices)
            deviceNumber(device, true);
    }
    // The comparison arrays are made when either tree has a comparison, since copy creates them
    // for the first node compared.
    const bool compared = m_comparison || (source && source->m_comparison);
    if (compared) {
        if (!m_comparison)
            m_comparison.emplace();
        m_comparison->change.reserve(nodes);
        m_comparison->sizeChange.reserve(nodes);
    }
}
