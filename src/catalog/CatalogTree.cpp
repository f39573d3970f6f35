/*
 * Holds one scan as a flat node array in which each folder's children sit next to each other, with
 * names packed into a shared byte store and the top path kept apart as node 0's name. appendChild
 * builds the array in order after one addTop, and removeLeaves compacts it, renumbering parent and
 * child links and the side table of extras together. The view and export paths read a node through
 * the field table: fieldText makes QString texts, and appendFieldUtf8 writes the same texts as
 * UTF-8 bytes, passing a name straight through when its bytes are already valid UTF-8.
 */
#include "CatalogTree.h"

#include "CatalogFields.h"
#include "CatalogText.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

// Node 0 answers with the stored top path; every other node slices the shared name store by its
// offset and 16-bit length.
QByteArrayView CatalogTree::nameBytes(NodeIndex i) const
{
    if (i == 0)
        return m_topPath;
    const CatalogNodeData &n = m_nodes[i];
    return QByteArrayView(m_names.data(n.nameOffset()), n.nameLength);
}

// Example: top "/", child "usr", grandchild "lib". Measuring gives 3, then 3+1 for "usr", then 1+0
// for "/" (it already ends with a separator), so 8 bytes are filled backwards as "/usr/lib".
QByteArray CatalogTree::fullPathBytes(NodeIndex i) const
{
    // Two walks up the parent chain, the first to measure, the second to fill the
    // path from its end: one allocation, whatever the depth. A separator is added
    // only where the part before it does not already end with one (a top of "/").
    std::size_t length = nameBytes(i).size();
    // The walk ends at the node whose parent is NoNode; every part above `i` adds its own length
    // plus a separator where one is needed.
    for (NodeIndex n = i; m_nodes[n].parent != NoNode; n = m_nodes[n].parent) {
        const QByteArrayView parent = nameBytes(m_nodes[n].parent);
        length += parent.size() + (parent.isEmpty() || parent.endsWith('/') ? 0 : 1);
    }
    QByteArray path(qsizetype(length), Qt::Uninitialized);
    char *end = path.data() + length;
    for (NodeIndex n = i;; n = m_nodes[n].parent) {
        const QByteArrayView name = nameBytes(n);
        end -= name.size();
        std::memcpy(end, name.data(), std::size_t(name.size()));
        if (m_nodes[n].parent == NoNode)
            break;
        const QByteArrayView parent = nameBytes(m_nodes[n].parent);
        if (!parent.isEmpty() && !parent.endsWith('/'))
            *--end = '/';
    }
    return path;
}

QString CatalogTree::name(NodeIndex i) const
{
    return CatalogText::nameText(nameBytes(i));
}

QString CatalogTree::fullPath(NodeIndex i) const
{
    return CatalogText::nameText(fullPathBytes(i));
}

// Only an empty tree accepts a top, so node 0 is always the scan's root folder; its path is not
// put in the name store.
NodeIndex CatalogTree::addTop(const QByteArray &path)
{
    if (!isEmpty())
        throw std::logic_error("a catalog tree holds one scan: make a new tree for the next");
    m_topPath = path;
    CatalogNodeData &top = m_nodes.emplaceBack();
    top.setKind(NodeKind::Folder);
    return 0;
}

// Rules kept: the new index is the current size, and a parent's children must be one unbroken run.
// For example, with firstChild 5 and childCount 3, only index 8 may be added. Names longer than
// 65535 bytes and offsets from 2^40 upward are refused.
NodeIndex CatalogTree::appendChild(NodeIndex parent, const char *name, std::size_t length)
{
    if (m_nodes.size() >= NoNode)
        throw std::length_error("catalog tree is full");
    if (length > 0xFFFF)
        throw std::length_error("file name too long");
    const auto index = NodeIndex(m_nodes.size());
    CatalogNodeData &p = m_nodes[parent];
    if (p.childCount != 0 && p.firstChild + p.childCount != index)
        throw std::logic_error("children of one folder must be appended together");
    if (isRetired(parent))
        throw std::logic_error("a retired slot takes no children");
    const std::uint64_t offset = m_names.append(name, length);
    if (offset >> 40)
        throw std::length_error("catalog names are full");

    // The parent counts the child only once it exists (chunks never move, so
    // `p` stays valid while the node array grows).
    CatalogNodeData &n = m_nodes.emplaceBack();
    n.parent = parent;
    n.setNameOffset(offset);
    n.nameLength = std::uint16_t(length);
    if (p.childCount == 0)
        p.firstChild = index;
    ++p.childCount;
    return index;
}

// `leaves` must be strictly increasing, must exclude node 0 and must name only childless nodes.
// Each kept node moves down by the number of removed nodes below it. For leaves {3,5}, node 6
// becomes 4, and `follow` is renumbered the same way.
NodeIndex CatalogTree::removeLeaves(const std::vector<NodeIndex> &leaves, NodeIndex follow)
{
    for (std::size_t k = 0; k < leaves.size(); ++k) {
        const NodeIndex leaf = leaves[k];
        if (leaf == 0 || leaf >= m_nodes.size() || m_nodes[leaf].childCount != 0
            || (k > 0 && leaf <= leaves[k - 1]))
            throw std::logic_error("only nodes without children, each once and in order, can be removed");
    }
    if (leaves.empty())
        return follow;
    // How many of the nodes removed stand before `i`: what a node after them moves down by.
    const auto before = [&leaves](NodeIndex i) {
        return NodeIndex(std::lower_bound(leaves.begin(), leaves.end(), i) - leaves.begin());
    };
    NodeIndex parent = NoNode;
    NodeIndex movedParent = NoNode;
    std::size_t removed = 0;
    // Because `leaves` is sorted, `removed` counts exactly the removed nodes below `i`, so `i -
    // removed` is the node's new index.
    for (NodeIndex i = 0; i < m_nodes.size(); ++i) {
        if (removed < leaves.size() && leaves[removed] == i) {
            ++removed;
            continue;
        }
        // A copy, not a reference: the slot written at `i - removed` may be a different slot from
        // the one being read.
        CatalogNodeData d = m_nodes[i];
        if (d.parent != NoNode) {
            // Siblings follow one another: one look-up for all of them.
            if (d.parent != parent) {
                parent = d.parent;
                // A parent always has a child, so it is never among the removed leaves, and
                // subtracting `before` gives its new index.
                movedParent = parent - before(parent);
            }
            d.parent = movedParent;
        }
        // Example: children 2..5 with leaves {3,5}. firstGone = before(2) = 0, and before(6) = 2,
        // so the count drops from 4 to 2 and firstChild stays 2, because the kept children close
        // up.
        if (d.childCount > 0) {
            const NodeIndex firstGone = before(d.firstChild);
            d.childCount -= before(d.firstChild + d.childCount) - firstGone;
            d.firstChild = d.childCount == 0 ? NoNode : d.firstChild - firstGone;
        }
        m_nodes[i - removed] = d;
    }
    m_nodes.shrink(m_nodes.size() - leaves.size());
    // The extras drop entries for removed nodes and move the others with the same mapping, so they
    // stay keyed like the nodes.
    m_extras.renumber([&leaves](NodeIndex i) { return !std::binary_search(leaves.begin(), leaves.end(), i); },
        [&before](NodeIndex i) { return i - before(i); }, m_nodes.size());
    return follow == NoNode ? NoNode : follow - before(follow);
}

// The first error recorded for a node stays; later calls for an already marked node change
// nothing.
void CatalogTree::markUnreadable(NodeIndex i, int error)
{
    CatalogNodeData &n = m_nodes[i];
    if (n.has(CatalogNodeData::Unreadable))
        return;
    n.set(CatalogNodeData::Unreadable);
    m_extras.markUnreadable(i, error);
}

// A result of 0 means no recorded reason, which copyFacts relies on to decide the flag.
int CatalogTree::unreadableError(NodeIndex i) const
{
    if (!m_nodes[i].has(CatalogNodeData::Unreadable))
        return 0;
    return m_extras.unreadableError(i, isRetired(i));
}

void CatalogTree::copyFacts(NodeIndex to, const CatalogTree &source, NodeIndex from)
{
    m_extras.copy(to, source.m_extras, from);
    // The mark goes with the reason: a copied node's flags may say otherwise.
    if (source.unreadableError(from) != 0)
        m_nodes[to].set(CatalogNodeData::Unreadable);
    else
        m_nodes[to].clear(CatalogNodeData::Unreadable);
}

void CatalogTree::setPercentageTotal(double total)
{
    m_percentageTotal = total;
    m_extras.order();
}

void CatalogTree::setClassification(RangeClassification classification)
{
    m_classification = std::move(classification);
}

// Gives -1 for folders and before any classification. A file without a known size is placed as 0
// bytes.
int CatalogTree::sizeBucket(NodeIndex i) const
{
    const CatalogNodeData &n = m_nodes[i];
    if (n.kind() != NodeKind::File || !isClassified())
        return -1;
    return bucketOf(n.has(CatalogNodeData::HasSize) ? double(n.size) : 0.0, m_classification.sizeBounds);
}

// Gives -1 for non-files, before classification, or when there are no age bounds. A file whose
// stamp for this kind is missing gets NoTimeBucket instead.
int CatalogTree::ageBucket(NodeIndex i, TimeKind kind) const
{
    const CatalogNodeData &n = m_nodes[i];
    if (n.kind() != NodeKind::File || !isClassified())
        return -1;
    std::int64_t stamp = 0;
    bool known = false;
    switch (kind) {
    case TimeKind::Create:
        known = n.has(CatalogNodeData::HasCreateTime);
        stamp = n.createTime;
        break;
    case TimeKind::Access:
        known = n.has(CatalogNodeData::HasAccessTime);
        stamp = n.accessTime;
        break;
    case TimeKind::Write:
        known = n.has(CatalogNodeData::HasWriteTime);
        stamp = n.writeTime;
        break;
    }
    // Without a stamp there is no age to measure: putting the file in the first
    // range would say it is new.
    if (!known)
        return NoTimeBucket;
    if (m_classification.ageBounds.empty())
        return -1;
    return bucketOf(ageInDays(m_classification.moment, stamp), m_classification.ageBounds);
}

void CatalogTree::appendFieldUtf8(
    NodeIndex i, int field, std::optional<double> listTotal, std::string &out) const
{
    // Names are bytes as the file system gave them; those that are valid UTF-8 are
    // already their text, the others take the replacement characters of fieldText.
    const auto appendName = [&out](QByteArrayView bytes) {
        if (bytes.isValidUtf8()) {
            out.append(bytes.data(), std::size_t(bytes.size()));
        } else {
            const QByteArray text = CatalogText::nameText(bytes).toUtf8();
            out.append(text.constData(), std::size_t(text.size()));
        }
    };
    // The top is written as its own path, because fullPathBytes would join it with nothing anyway.
    if (field == FullPath) {
        appendName(i == 0 ? nameBytes(i) : QByteArrayView(fullPathBytes(i)));
        return;
    }
    // Unknown fields and percentages go through fieldText, so their bytes always match the text a
    // view shows.
    if (field < 0 || field >= CatalogFieldCount || field == SizePercentage) {
        const QByteArray text = fieldText(i, field, listTotal).toUtf8();
        out.append(text.constData(), std::size_t(text.size()));
        return;
    }
    const FieldDefinition &definition = CatalogFieldTable[std::size_t(field)];
    switch (definition.nature) {
    case FieldNature::Number:
    case FieldNature::Range:
        // A field with a signed reader uses it in preference to the unsigned one. A missing value
        // appends nothing, which leaves an empty cell.
        if (definition.signedNumber) {
            if (const std::optional<std::int64_t> value = definition.signedNumber(*this, i)) {
                char digits[24];
                const auto end = std::to_chars(digits, digits + sizeof digits, *value).ptr;
                out.append(digits, std::size_t(end - digits));
            }
        } else if (const std::optional<std::uint64_t> value = definition.number(*this, i)) {
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof digits, *value).ptr;
            out.append(digits, std::size_t(end - digits));
        }
        return;
    // Times use the calling thread's TimeFormat for the current locale, the same one fieldText
    // uses, so export and view agree.
    case FieldNature::Time:
        if (const std::optional<std::int64_t> stamp = TimeOf(definition, *this, i))
            CatalogText::TimeFormat::current().appendUtf8(*stamp, out);
        return;
    case FieldNature::Kind:
    case FieldNature::Text:
        appendName(definition.bytes(*this, i));
        return;
    }
}

QString CatalogTree::fieldText(NodeIndex i, int field, std::optional<double> listTotal) const
{
    if (field == FullPath)
        return i == 0 ? name(i) : fullPath(i);
    // A node without a known size has no share. A per-list total, when one is given, takes
    // precedence over the tree-wide total set by setPercentageTotal.
    if (field == SizePercentage) {
        const CatalogNodeData &n = m_nodes[i];
        if (!n.has(CatalogNodeData::HasSize))
            return QString();
        if (listTotal)
            return CatalogText::percentageText(double(n.size), *listTotal);
        if (!m_percentageTotal)
            return QString();
        return CatalogText::percentageText(double(n.size), *m_percentageTotal);
    }
    // Out-of-range fields, and any value a reader does not have, give an empty string rather than
    // a placeholder.
    if (field < 0 || field >= CatalogFieldCount)
        return QString();
    const FieldDefinition &definition = CatalogFieldTable[std::size_t(field)];
    switch (definition.nature) {
    case FieldNature::Number:
    case FieldNature::Range: {
        if (definition.signedNumber) {
            const std::optional<std::int64_t> value = definition.signedNumber(*this, i);
            return value ? QString::number(*value) : QString();
        }
        const std::optional<std::uint64_t> value = definition.number(*this, i);
        return value ? CatalogText::countText(*value) : QString();
    }
    case FieldNature::Time: {
        const std::optional<std::int64_t> stamp = TimeOf(definition, *this, i);
        return stamp ? CatalogText::TimeFormat::current().format(*stamp) : QString();
    }
    case FieldNature::Kind:
    case FieldNature::Text: {
        const QByteArrayView bytes = definition.bytes(*this, i);
        // Empty bytes give an empty string without running the decoder.
        return bytes.isEmpty() ? QString() : CatalogText::nameText(bytes);
    }
    }
    return QString();
}
