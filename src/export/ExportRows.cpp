/*
 * Builds the ordered rows an export writes: nodes of a shared catalog tree, each with its depth
 * below the top. sorted() chooses between a flat path list, where every depth is 0, and a walk of
 * the whole tree in a chosen child order. ExportListOf pairs those rows with the export columns
 * and their problems.
 */
#include "ExportRows.h"

#include "ExportColumns.h"
#include "NodeLists.h"
#include "TreeOrder.h"

#include <utility>

ExportRows ExportRows::flat(const NodeRows &rows)
{
    ExportRows result;
    // A null tree gives empty rows, whatever nodes were passed.
    if (!rows.tree)
        return result;
    result.m_tree = rows.tree;
    result.m_nodes = rows.nodes;
    result.m_total = rows.total;
    result.m_depths.assign(rows.size(), 0);
    return result;
}

ExportRows ExportRows::wholeTree(std::shared_ptr<const CatalogTree> tree, const TreeOrder &order)
{
    ExportRows result;
    if (!tree || tree->isEmpty())
        return result;
    const CatalogTree &t = *tree;
    result.m_nodes.reserve(t.nodeCount());
    result.m_depths.reserve(t.nodeCount());

    // An explicit stack, not recursion: a chain of folders may be 100,000 deep.
    struct Frame
    {
        NodeIndex folder;
        std::uint32_t next;
    };
    std::vector<Frame> stack;
    result.m_nodes.push_back(t.top());
    result.m_depths.push_back(0);
    stack.push_back({t.top(), 0});
    while (!stack.empty()) {
        Frame &frame = stack.back();
        // A folder leaves the stack once all its children are emitted; a child without children is
        // never pushed.
        if (frame.next == t.childCount(frame.folder)) {
            stack.pop_back();
            continue;
        }
        const NodeIndex child = order.childAt(t, frame.folder, frame.next++);
        result.m_nodes.push_back(child);
        // The stack holds the chain of open folders from the top, so its size is the child's
        // depth: children of the top get 1, and their children get 2.
        result.m_depths.push_back(std::uint32_t(stack.size()));
        if (t.childCount(child) > 0)
            stack.push_back({child, 0});
    }
    result.m_tree = std::move(tree);
    return result;
}

ExportRows ExportRows::sorted(const std::shared_ptr<const CatalogTree> &tree, const ExportOrder &how)
{
    if (!tree || tree->isEmpty())
        return ExportRows();
    if (!how.wholeTree)
        return flat(SortedPathListRows(tree, tree->top(), how.sortField, how.order, how.folders));
    return wholeTree(tree, TreeOrder::sorted(*tree, how.sortField, how.order, how.folders));
}

ExportList ExportListOf(
    const TXMLNodesType &nodes, const std::shared_ptr<const CatalogTree> &tree, const ExportOrder &how)
{
    ExportList list;
    // The tree must not be null here, because it is dereferenced for the columns before sorted()
    // checks it.
    ExportColumnList columns = ExportColumnsFor(nodes, *tree);
    list.columns = std::move(columns.columns);
    list.problems = std::move(columns.problems);
    list.rows = ExportRows::sorted(tree, how);
    return list;
}
