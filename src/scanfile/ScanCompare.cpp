/*
 * Builds a comparison tree from two scans. CompareScans runs a Pairing, which walks both trees
 * breadth first from their tops. Each queued Pair holds a later folder, the earlier folder at the
 * same path (either may be NoNode) and their copy in the new tree. pairChildren matches the
 * children by name, copies each one into the new tree and queues those with entries below.
 * m_fromLater and m_fromEarlier record, for each node of the new tree, where it came from in each
 * scan. changes() turns that record into size changes and kinds of change before FinishShares
 * completes the tree.
 */
#include "ScanCompare.h"

#include "RollUp.h"
#include "TreeCopy.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <limits>
#include <vector>

namespace {

// Gives a signed change from two unsigned sizes, clamping the gap to INT64_MAX so the cast cannot
// wrap: later 10 and earlier 25 give 25 - 10 = 15, returned as -15.
std::int64_t difference(std::uint64_t later, std::uint64_t earlier)
{
    // Sizes stay below 2^63 but for a saturated total, which keeps the change in range.
    constexpr std::uint64_t Max = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    if (later >= earlier)
        return std::int64_t(std::min(later - earlier, Max));
    return -std::int64_t(std::min(earlier - later, Max));
}

// The pairing of a later and an earlier scan, folder by folder, breadth first, into a
// new tree: where each node of it came from, in either scan (NoNode: not there).
class Pairing
{
public:
    Pairing(const CatalogTree &later, const CatalogTree &earlier, const CompareOptions &options)
        : m_later(later), m_earlier(earlier), m_options(options)
    {
        m_tree->addTop(later.nameBytes(later.top()).toByteArray());
        CatalogNodeData &top = m_tree->node(0);
        top = later.node(later.top());
        // The copied fields point into the later scan's layout; the children are added anew by
        // CopyEntry as the top's pair is worked.
        top.firstChild = NoNode;
        top.childCount = 0;
        m_tree->copyFacts(0, later, later.top());
        m_pending.push_back({later.top(), earlier.top(), 0});
    }

    // Pairs come off in the order they were queued, so folders are filled level by level while
    // pairChildren queues more. The comparison is set only after the loop, because changes() sizes
    // its vectors by the final node count.
    std::shared_ptr<CatalogTree> run()
    {
        while (!m_pending.empty()) {
            const Pair at = m_pending.front();
            m_pending.pop_front();
            pairChildren(at);
        }
        m_tree->setComparison(changes());
        FinishShares(*m_tree, m_options.ranges);
        return m_tree;
    }

private:
    struct Pair
    {
        NodeIndex later;
        NodeIndex earlier;
        NodeIndex copy;
    };

    // The children of one pair of folders: the later's in their order, each with the
    // earlier's of its name, then the earlier's left over.
    void pairChildren(const Pair &at)
    {
        // The earlier children are sorted by name bytes so each later child finds its match by
        // binary search, not by a scan over all of them.
        m_earlierByName.clear();
        if (at.earlier != NoNode) {
            for (std::uint32_t r = 0; r < m_earlier.childCount(at.earlier); ++r)
                m_earlierByName.push_back(m_earlier.child(at.earlier, r));
            std::sort(m_earlierByName.begin(), m_earlierByName.end(),
                [this](NodeIndex a, NodeIndex b) { return m_earlier.nameBytes(a) < m_earlier.nameBytes(b); });
        }
        // One flag per sorted earlier child. takeEarlier sets it, and any flag still false marks a
        // child found only in the earlier scan.
        m_matched.assign(m_earlierByName.size(), false);
        // Later children come first and keep the later scan's order; an entry present in both
        // takes the later child's place.
        if (at.later != NoNode) {
            for (std::uint32_t r = 0; r < m_later.childCount(at.later); ++r) {
                const NodeIndex l = m_later.child(at.later, r);
                add(at, l, takeEarlier(m_later.nameBytes(l)));
            }
        }
        for (std::size_t k = 0; k < m_earlierByName.size(); ++k) {
            if (m_matched[k])
                continue;
            // With hideRemoved a removed entry is not copied; its whole subtree, the entry itself
            // included, is counted instead.
            if (m_options.hideRemoved)
                m_hiddenRemoved += m_earlier.node(m_earlierByName[k]).subtreeCount;
            else
                add(at, NoNode, m_earlierByName[k]);
        }
    }

    // The earlier child of `name`, marked as matched, or NoNode.
    NodeIndex takeEarlier(QByteArrayView name)
    {
        // Uses the same name ordering as the sort, so lower_bound lands on the only possible
        // match; the check after it rejects a name that is absent.
        const auto found = std::lower_bound(m_earlierByName.begin(), m_earlierByName.end(), name,
            [this](NodeIndex e, QByteArrayView n) { return m_earlier.nameBytes(e) < n; });
        if (found == m_earlierByName.end() || m_earlier.nameBytes(*found) != name)
            return NoNode;
        m_matched[std::size_t(found - m_earlierByName.begin())] = true;
        return *found;
    }

    void add(const Pair &at, NodeIndex l, NodeIndex e)
    {
        // Where both entries exist, the later one is copied, so every figure except the size
        // change comes from the later scan.
        const NodeIndex copy =
            l != NoNode ? CopyEntry(*m_tree, at.copy, m_later, l) : CopyEntry(*m_tree, at.copy, m_earlier, e);
        // One pair of sources is pushed per copied node, keeping these vectors parallel to the new
        // tree's node indexes as changes() reads them.
        m_fromLater.push_back(l);
        m_fromEarlier.push_back(e);
        const bool laterChildren = l != NoNode && m_later.childCount(l) > 0;
        // A later file standing where an earlier folder was does not bring in that folder's
        // entries.
        const bool earlierChildren =
            e != NoNode && m_earlier.childCount(e) > 0 && (l == NoNode || m_later.isFolder(l));
        // Queued when the later entry has children or the earlier children are shown. Otherwise
        // hidden earlier children are counted without the folder, which was copied: an earlier
        // folder holding three files has subtreeCount 4 and adds 3.
        if (laterChildren || (earlierChildren && !m_options.hideRemoved))
            m_pending.push_back({l, e, copy});
        else if (earlierChildren)
            m_hiddenRemoved += m_earlier.node(e).subtreeCount - 1;
    }

    // Sizes are the scans' own (rolled up there): a folder counts none of its removed
    // entries, a removed folder what it held.
    ScanComparison changes() const
    {
        ScanComparison comparison;
        comparison.hiddenRemoved = m_hiddenRemoved;
        comparison.sizeChange.resize(m_tree->nodeCount());
        comparison.change.resize(m_tree->nodeCount());
        // Example: a file that grew from 80 to 100 bytes gets +20 and Grown; a removed file of 50
        // bytes gets -50 and Removed. l is tested first, so an entry with neither source cannot
        // arise as New.
        for (NodeIndex i = 0; i < m_tree->nodeCount(); ++i) {
            const NodeIndex l = m_fromLater[i], e = m_fromEarlier[i];
            const std::uint64_t laterSize = l != NoNode ? m_later.node(l).size : 0;
            const std::uint64_t earlierSize = e != NoNode ? m_earlier.node(e).size : 0;
            const std::int64_t delta = difference(laterSize, earlierSize);
            comparison.sizeChange[i] = delta;
            comparison.change[i] = l == NoNode ? EntryChange::Removed
                : e == NoNode                  ? EntryChange::New
                : delta > 0                    ? EntryChange::Grown
                : delta < 0                    ? EntryChange::Shrunk
                                               : EntryChange::Unchanged;
        }
        return comparison;
    }

    const CatalogTree &m_later;
    const CatalogTree &m_earlier;
    const CompareOptions &m_options;
    std::shared_ptr<CatalogTree> m_tree = std::make_shared<CatalogTree>();
    std::vector<NodeIndex> m_fromLater {m_later.top()}, m_fromEarlier {m_earlier.top()};
    std::deque<Pair> m_pending;
    std::vector<NodeIndex> m_earlierByName;
    std::vector<bool> m_matched;
    std::uint64_t m_hiddenRemoved = 0;
};

} // namespace

std::shared_ptr<CatalogTree> CompareScans(
    const CatalogTree &later, const CatalogTree &earlier, const CompareOptions &options)
{
    return Pairing(later, earlier, options).run();
}
