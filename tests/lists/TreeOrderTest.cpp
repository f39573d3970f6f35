/*
 * Checks that a TreeOrder keeps each folder's children in sorted rows, and that its sorts match
 * the list sorts and node comparisons built on the same fields. It also checks that MergeSort
 * keeps every item and gives the same order with less scratch room. The fixed tree from makeTree
 * drives the exact-order cases, while randomTree and random edits check that TreeOrder::update
 * after each edit lands where a whole sort would. childNames reads rows through order.childAt, and
 * expectConsistent checks that childAt and rowOf invert each other for every parent. Cases that
 * produce text pin the C locale and UTC first, so percentages format the same everywhere.
 */
#include "TreeOrder.h"
#include "CatalogFields.h"
#include "CatalogTree.h"
#include "LocaleAndZone.h"
#include "MergeSort.h"
#include "NodeLists.h"
#include "NodeOrder.h"
#include "RangeStatistics.h"
#include "TCatalogNode.h"
#include "TreeBuilder.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// /t
//   b.txt   file 10
//   A       folder 5: z (file 1), y (file 4)
//   c       file 2
//   d       folder 50 (empty)
//   e       file, no size
std::shared_ptr<CatalogTree> makeTree()
{
    // Children get indices in the order they are appended: b.txt 1, A 2, c 3, d 4, e 5, z 6, y 7;
    // this is why the tests use 2 for A, 1 for b.txt and 6 for z.
    auto tree = std::make_shared<CatalogTree>();
    tree->addTop("/t");
    const auto add = [&](NodeIndex parent, const char *name, NodeKind kind,
                         std::optional<std::uint64_t> size) {
        const NodeIndex i = tree->appendChild(parent, name, std::strlen(name));
        CatalogNodeData &n = tree->node(i);
        n.setKind(kind);
        n.set(CatalogNodeData::HasDetails);
        // Only a given size sets HasSize, so e stays without one; the sorts below rank such a row
        // below c's 2 bytes, and its percentage shows as empty.
        if (size) {
            n.size = *size;
            n.set(CatalogNodeData::HasSize);
        }
        return i;
    };
    add(0, "b.txt", NodeKind::File, 10);
    const NodeIndex a = add(0, "A", NodeKind::Folder, 5);
    add(0, "c", NodeKind::File, 2);
    add(0, "d", NodeKind::Folder, 50);
    add(0, "e", NodeKind::File, std::nullopt);
    add(a, "z", NodeKind::File, 1);
    add(a, "y", NodeKind::File, 4);
    // The top's size is set by hand to 10 + 5 + 2 + 50 = 67, the sum of its direct children (A's 5
    // already covers z and y), and the same 67 is the scan-wide percentage total.
    tree->node(0).size = 67;
    tree->node(0).set(CatalogNodeData::HasSize);
    tree->setPercentageTotal(67.0);
    return tree;
}

// The row count comes from the tree, and the child at each row comes from the order, so this shows
// the order's view of one sibling list.
std::vector<std::string> childNames(const CatalogTree &tree, const TreeOrder &order, NodeIndex parent)
{
    std::vector<std::string> names;
    for (std::uint32_t row = 0; row < tree.childCount(parent); ++row)
        names.push_back(tree.name(order.childAt(tree, parent, row)).toStdString());
    return names;
}

// For every parent, each row's child must have that parent and map back to the same row through
// rowOf. No child may fill two rows, which is checked by sorting the children and searching for
// adjacent equals.
void expectConsistent(const CatalogTree &tree, const TreeOrder &order)
{
    EXPECT_EQ(order.rowOf(0), 0u);
    for (NodeIndex parent = 0; parent < tree.nodeCount(); ++parent) {
        std::vector<NodeIndex> seen;
        for (std::uint32_t row = 0; row < tree.childCount(parent); ++row) {
            const NodeIndex child = order.childAt(tree, parent, row);
            EXPECT_EQ(tree.parent(child), parent);
            EXPECT_EQ(order.rowOf(child), row);
            seen.push_back(child);
        }
        std::sort(seen.begin(), seen.end());
        EXPECT_TRUE(std::adjacent_find(seen.begin(), seen.end()) == seen.end());
    }
}

using Names = std::vector<std::string>;

// A fresh TreeOrder lists children as they were appended, before any sort.
TEST(TreeOrder, StartsInScanOrder)
{
    const auto tree = makeTree();
    const TreeOrder order(*tree);
    EXPECT_EQ(childNames(*tree, order, 0), (Names {"b.txt", "A", "c", "d", "e"}));
    EXPECT_EQ(childNames(*tree, order, 2), (Names {"z", "y"}));
    expectConsistent(*tree, order);
}

// With the default placement, folders lead in both directions. Bytes ascending puts sizeless e
// before c's 2, and bytes descending puts it last; inside A, y (4) and z (1) swap with the
// direction.
TEST(TreeOrder, SortsEverySiblingListFoldersFirst)
{
    const auto tree = makeTree();
    const struct
    {
        int field;
        Qt::SortOrder order;
        Names top;
        Names inA;
    } cases[] = {
        {FileName, Qt::AscendingOrder, {"A", "d", "b.txt", "c", "e"}, {"y", "z"}},
        {FileName, Qt::DescendingOrder, {"d", "A", "e", "c", "b.txt"}, {"z", "y"}},
        {FileBytes, Qt::AscendingOrder, {"A", "d", "e", "c", "b.txt"}, {"z", "y"}},
        {FileBytes, Qt::DescendingOrder, {"d", "A", "b.txt", "c", "e"}, {"y", "z"}},
    };
    for (const auto &c : cases) {
        TreeOrder order(*tree);
        order.sortBy(*tree, c.field, c.order);
        EXPECT_EQ(childNames(*tree, order, 0), c.top) << c.field << " " << c.order;
        EXPECT_EQ(childNames(*tree, order, 2), c.inA) << c.field << " " << c.order;
        expectConsistent(*tree, order);
    }
}

TEST(TreeOrder, FoldersFirstOrMixedAlikeInTheTreeTheListsAndCompareNodes)
{
    // A 5-byte folder against a 10-byte file: first as a folder, or ranked by size.
    const auto tree = makeTree();
    const struct
    {
        int field;
        Qt::SortOrder order;
        FolderPlacement folders;
        Names top;
    } cases[] = {
        {FileBytes, Qt::DescendingOrder, FolderPlacement::First, {"d", "A", "b.txt", "c", "e"}},
        {FileBytes, Qt::DescendingOrder, FolderPlacement::Mixed, {"d", "b.txt", "A", "c", "e"}},
        {FileBytes, Qt::AscendingOrder, FolderPlacement::Mixed, {"e", "c", "A", "b.txt", "d"}},
        {FileName, Qt::AscendingOrder, FolderPlacement::First, {"A", "d", "b.txt", "c", "e"}},
        {FileName, Qt::AscendingOrder, FolderPlacement::Mixed, {"A", "b.txt", "c", "d", "e"}},
        {FileName, Qt::DescendingOrder, FolderPlacement::Mixed, {"e", "d", "c", "b.txt", "A"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(
            std::to_string(c.field) + " " + std::to_string(c.order) + " " + std::to_string(int(c.folders)));
        // Mixed ranks A by its own 5 bytes, so bytes descending gives d 50, b.txt 10, A 5, c 2,
        // then sizeless e.
        TreeOrder order(*tree);
        order.sortBy(*tree, c.field, c.order, c.folders);
        EXPECT_EQ(childNames(*tree, order, 0), c.top);
        expectConsistent(*tree, order);

        // The current-folder list sorted by its keys, and by CompareNodes itself.
        NodeRows rows = PathListRows(tree, TreeOrder(*tree), 0);
        // The records are taken before SortRows, so they stay in scan order and the MergeSort
        // below starts from the unsorted list.
        const std::vector<TCatalogNode> records = rows.records();
        // SortRows reorders the rows' own node list; the TreeOrder they were built from is fresh
        // and unsorted.
        SortRows(rows, c.field, c.order, c.folders);
        Names listed;
        for (const NodeIndex n : rows.nodes)
            listed.push_back(tree->name(n).toStdString());
        EXPECT_EQ(listed, c.top);
        std::vector<TCatalogNode> compared = records;
        MergeSort(compared, [&](const TCatalogNode &a, const TCatalogNode &b) {
            // CompareNodes also gets the direction, yet its answer is negated for descending, as
            // the edit test does with CompareTreeNodes. The tree, the list and this sort must all
            // give the same names.
            const int r = CompareNodes(a, b, c.field, c.order, c.folders);
            return c.order == Qt::AscendingOrder ? r : -r;
        });
        Names byCompare;
        for (const TCatalogNode &r : compared)
            byCompare.push_back(r.text(FileName).toStdString());
        EXPECT_EQ(byCompare, c.top);
    }
}

TEST(TreeOrder, SortsAgainFromAnyOrder)
{
    const auto tree = makeTree();
    TreeOrder order(*tree);
    order.sortBy(*tree, FileBytes, Qt::DescendingOrder);
    // A name sort after a bytes sort must give what a name sort of a fresh order gives, so nothing
    // of the earlier sort survives.
    order.sortBy(*tree, FileName, Qt::AscendingOrder);
    EXPECT_EQ(childNames(*tree, order, 0), (Names {"A", "d", "b.txt", "c", "e"}));
    // A negative answer puts a first, so higher indices lead: 5, 4, 3, 2, 1 gives e, d, c, A,
    // b.txt, ignoring the folders-first rule of sortBy.
    order.sort(*tree, [](NodeIndex a, NodeIndex b) { return a > b ? -1 : 1; });
    EXPECT_EQ(childNames(*tree, order, 0), (Names {"e", "d", "c", "A", "b.txt"}));
    expectConsistent(*tree, order);
}

// Whatever the comparison answers, the sort ends and keeps every item once.
TEST(MergeSort, KeepsEveryItemWhateverTheComparisonAnswers)
{
    std::mt19937 random(7);
    // Sizes 0 and 1 need no comparison at all, and the others mix small and uneven lengths.
    for (const int size : {0, 1, 2, 3, 17, 100}) {
        std::vector<int> items(std::size_t(size), 0);
        for (int i = 0; i < size; ++i)
            items[std::size_t(i)] = i;
        // Always 1, always -1, and a random -1, 0 or 1: none of these is an order, so only that
        // the result is a permutation is checked.
        for (const auto &answer : std::vector<std::function<int(int, int)>> {[](int, int) { return 1; },
                 [](int, int) { return -1; }, [&random](int, int) { return int(random() % 3) - 1; }}) {
            std::vector<int> sorted = items;
            MergeSort(sorted, answer);
            // Sorting the result and comparing it with 0 .. size-1 proves that each item appears
            // exactly once.
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(sorted, items) << size;
        }
    }
    // Stable for results <= 0: equal numbers (-1) keep their order.
    std::vector<int> equal {3, 1, 2};
    MergeSort(equal, [](int, int) { return -1; });
    EXPECT_EQ(equal, (std::vector<int> {3, 1, 2}));
}

// The sort of long lists, with less scratch room, puts items in the order of the sort
// with a whole buffer: with half the room for any comparison, with less for those
// that are strict weak orders (numbers whose ties answer -1, kinds first then keys);
// kinds first with every pair of a kind answering 1, or answers that follow no
// order, only with half.
TEST(MergeSort, LessRoomSameOrder)
{
    // id is the item's starting position, so two results are compared by their id sequences, ties
    // included.
    struct Item
    {
        int key;
        int kind;
        int id;
    };
    const struct
    {
        std::function<int(const Item &, const Item &)> compare;
        bool strict;
    } comparisons[] = {
        {[](const Item &a, const Item &b) { return a.key > b.key ? 1 : -1; }, true},
        {[](const Item &a, const Item &b) {
             // Kind first, then key, answering 0 on equal keys.
             return a.kind != b.kind ? (a.kind < b.kind ? -1 : 1)
                 : a.key == b.key    ? 0
                 : a.key < b.key     ? -1
                                     : 1;
         },
            true},
        {[](const Item &a, const Item &b) { return a.kind != b.kind ? (a.kind < b.kind ? -1 : 1) : 1; },
            false},
        // No order at all: an answer that depends on the pair only.
        {[](const Item &a, const Item &b) { return (a.id * 31 + b.id * 17) % 3 - 1; }, false},
    };
    std::mt19937 random(3);
    for (const std::size_t size : {0, 1, 2, 3, 5, 6, 7, 9, 31, 33, 100, 1000, 1025}) {
        std::vector<Item> items(size);
        for (std::size_t i = 0; i < size; ++i)
            items[i] = {int(random() % 7), int(random() % 2), int(i)};
        for (std::size_t c = 0; c < std::size(comparisons); ++c) {
            // The reference is MergeSort given a buffer as large as the input.
            std::vector<Item> whole = items, buffer(size);
            MergeSort(whole.data(), size, buffer.data(), comparisons[c].compare);
            const auto ids = [](const std::vector<Item> &sorted) {
                std::vector<int> out;
                for (const Item &item : sorted)
                    out.push_back(item.id);
                return out;
            };
            // size / 8 is 0 below 8 items and 125 for 1000.
            for (const std::size_t room : {std::size_t(0), std::size_t(1), std::size_t(3), size / 8}) {
                // Room 0 is checked for every comparison, and the nonzero rooms only for those
                // marked strict.
                if (room != 0 && !comparisons[c].strict)
                    continue;
                std::vector<Item> less = items;
                MergeSort(less, comparisons[c].compare, room);
                EXPECT_EQ(ids(less), ids(whole))
                    << "size " << size << " comparison " << c << " room " << room;
            }
        }
    }
}

std::vector<std::string> texts(const std::vector<TCatalogNode> &rows, int field)
{
    std::vector<std::string> out;
    for (const TCatalogNode &row : rows)
        out.push_back(row.text(field).toStdString());
    return out;
}

TEST(NodeLists, CurrentFolderRowsInTheTreesOrderWithTheirOwnPercentages)
{
    // Pins the C locale and UTC, so percentages use a dot and two decimals.
    LocaleAndZone pin(QLocale::c(), "UTC");
    const std::shared_ptr<const CatalogTree> tree = makeTree();
    TreeOrder order(*tree);
    // This sort also orders A's rows y (4) then z (1), hence 80.00 and 20.00 of A's 5 bytes below;
    // node 6 is z, and its 1 byte of 67 gives 1.49.
    order.sortBy(*tree, FileBytes, Qt::DescendingOrder);

    // Rows follow the order's bytes-descending sort with folders first: d 50, A 5, b.txt 10, c 2,
    // e.
    const std::vector<TCatalogNode> rows = PathListRows(tree, order, 0).records();
    EXPECT_EQ(texts(rows, FileName), (Names {"d", "A", "b.txt", "c", "e"}));
    // 50, 5, 10 and 2 of 67 bytes; a row with no size counts 0 and shows none.
    EXPECT_EQ(texts(rows, SizePercentage), (Names {"74.63", "7.46", "14.93", "2.99", ""}));

    // A folder's rows are a share of that folder's list, not of the scan.
    EXPECT_EQ(texts(PathListRows(tree, order, 2).records(), SizePercentage), (Names {"80.00", "20.00"}));
    // The Total Tree keeps the scan's total.
    EXPECT_EQ(tree->fieldText(6, SizePercentage).toStdString(), "1.49");
}

TEST(NodeLists, AFileIsItsOwnList)
{
    LocaleAndZone pin(QLocale::c(), "UTC");
    const std::shared_ptr<const CatalogTree> tree = makeTree();
    const TreeOrder order(*tree);
    // Node 1 is b.txt; a list rooted at a file holds only that file, so it is 100 % of its own
    // list.
    const std::vector<TCatalogNode> rows = PathListRows(tree, order, 1).records();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].index(), 1u);
    EXPECT_EQ(rows[0].text(SizePercentage).toStdString(), "100.00");
}

TEST(NodeLists, ListsOfNothingButEmptyFilesShowZero)
{
    LocaleAndZone pin(QLocale::c(), "UTC");
    auto tree = std::make_shared<CatalogTree>();
    tree->addTop("/z");
    for (const char *name : {"a", "b"}) {
        // The size flag is set, but no size is assigned.
        CatalogNodeData &n = tree->node(tree->appendChild(0, name, 1));
        n.setKind(NodeKind::File);
        n.set(CatalogNodeData::HasSize);
    }
    // Rows built by hand from nodes 1 and 2, with std::nullopt for the last member;
    // UpdatePercentages fills in their percentage text.
    NodeRows rows {tree, {1, 2}, std::nullopt};
    UpdatePercentages(rows);
    // Both rows expect a bare 0 rather than the two-decimal form other lists show.
    EXPECT_EQ(texts(rows.records(), SizePercentage), (Names {"0", "0"}));
}

// A tree of random names, sizes and write times below `top`, `levels` deep.
std::shared_ptr<CatalogTree> randomTree(const QByteArray &top, std::mt19937 &random, int levels)
{
    // Folders are expanded breadth first: the vector grows while k walks it, and each new folder
    // is queued with its depth.
    TreeBuilder t(top);
    std::vector<std::pair<NodeIndex, int>> folders {{0, 0}};
    int serial = 0;
    for (std::size_t k = 0; k < folders.size(); ++k) {
        // Copied rather than bound by reference, because emplace_back below can reallocate
        // folders.
        const auto [folder, depth] = folders[k];
        // Each folder gets 0 to 6 children; a child is a folder one time in three, and no folder
        // is made at depth levels or below.
        const int children = int(random() % 7);
        for (int c = 0; c < children; ++c) {
            const bool isFolder = depth < levels && random() % 3 == 0;
            // Short names from few letters: equal keys meet often.
            const std::string name = std::string(1, char('a' + random() % 3)) + std::to_string(serial++);
            // One name in four is doubled, which changes its length for the PathNameLength and
            // name sorts.
            const std::string shown = random() % 4 == 0 ? name + name : name;
            // Folders get size 0, and files get 0 to 3 bytes.
            const NodeIndex n = t.add(folder, shown.c_str(), isFolder ? NodeKind::Folder : NodeKind::File,
                isFolder ? 0 : random() % 4);
            // Write times are 0, 1 or 2 days in seconds, so WriteTime sorts meet many ties.
            t.tree->node(n).writeTime = std::int64_t(random() % 3) * 86400;
            t.tree->node(n).set(CatalogNodeData::HasWriteTime);
            if (isFolder)
                folders.emplace_back(n, depth + 1);
        }
    }
    return t.finish();
}

// After every edit, updating the order for the folders the edit changed gives what
// a whole sort of the edited tree gives, and the lists walked in it see the tree as
// it stands.
TEST(TreeOrder, FollowsEditsAsAWholeSortWould)
{
    LocaleAndZone pin(QLocale::c(), "UTC");
    const struct
    {
        int field;
        Qt::SortOrder order;
    } sorts[] = {
        {FileName, Qt::AscendingOrder},
        {FileBytes, Qt::DescendingOrder},
        {PathNameLength, Qt::AscendingOrder},
        {WriteTime, Qt::DescendingOrder},
        {FullPath, Qt::DescendingOrder},
        {FileType, Qt::AscendingOrder},
    };
    for (const auto &s : sorts) {
        // Seeded by field, so each sort gets its own tree that repeats from run to run.
        std::mt19937 random(unsigned(11 + s.field));
        const auto tree = randomTree("/r", random, 4);
        TreeOrder order(*tree);
        order.sortBy(*tree, s.field, s.order);
        for (int step = 0; step < 12; ++step) {
            std::vector<NodeIndex> live;
            // Starting at 1 keeps the top out of the removal candidates.
            for (NodeIndex n = 1; n < tree->nodeCount(); ++n) {
                if (!tree->isRetired(n))
                    live.push_back(n);
            }
            std::vector<NodeIndex> changed;
            // Steps 2, 5, 8 and 11 replace a folder, possibly the top, with a new random tree
            // under its full path. The other steps remove three live entries, which may repeat or
            // lie inside one another.
            if (step % 3 == 2) {
                std::vector<NodeIndex> folders {0};
                for (const NodeIndex n : live) {
                    if (tree->isFolder(n))
                        folders.push_back(n);
                }
                const NodeIndex folder = folders[random() % folders.size()];
                changed = tree->replaceFolder(folder, *randomTree(tree->fullPathBytes(folder), random, 2));
            } else if (!live.empty()) {
                std::vector<NodeIndex> gone;
                for (int k = 0; k < 3; ++k)
                    gone.push_back(live[random() % live.size()]);
                changed = tree->removeEntries(gone);
            }
            // changed is whatever the edit returned; if nothing was live it stays empty and update
            // still runs.
            order.update(*tree, changed, s.field, s.order);

            // There are two references: a fresh whole sort by field, and a sort through
            // CompareTreeNodes negated for descending. update must match the first, and the first
            // must match the second.
            TreeOrder whole(*tree);
            whole.sortBy(*tree, s.field, s.order);
            TreeOrder byComparison(*tree);
            byComparison.sort(*tree, [&](NodeIndex a, NodeIndex b) {
                const int r = CompareTreeNodes(*tree, a, b, s.field, s.order);
                return s.order == Qt::AscendingOrder ? r : -r;
            });
            expectConsistent(*tree, order);
            // What walks the tree in this order meets every live file and no retired slot.
            std::uint64_t files = 0;
            // Counts live files over all slots, skipping retired ones.
            for (NodeIndex n = 0; n < tree->nodeCount(); ++n)
                files += !tree->isRetired(n) && tree->isFile(n) ? 1 : 0;
            // The slice rows taken with these arguments must number exactly the live files, and
            // CountStatistics for the top must report that single count.
            const std::vector<TCatalogNode> slice =
                SliceListRows(tree, order, 0, SliceKind::Size, QStringLiteral("0")).records();
            EXPECT_EQ(slice.size(), files) << "step " << step;
            EXPECT_EQ(CountStatistics(*tree, 0, &order).size, std::vector<std::uint64_t> {files})
                << "step " << step;
            for (const TCatalogNode &row : slice)
                EXPECT_FALSE(tree->isRetired(row.index()));
            // Path lengths made parent by parent, over a tree whose folders moved.
            const std::vector<double> lengths = FieldNumbers(*tree, PathNameLength);
            // The bulk FieldNumbers result must equal FieldNumber node by node, retired slots
            // included.
            for (NodeIndex n = 0; n < tree->nodeCount(); ++n)
                EXPECT_EQ(lengths[n], FieldNumber(*tree, n, PathNameLength))
                    << "step " << step << " node " << n;
            // Retired slots are skipped, and each live node's children must read the same in all
            // three orders.
            for (NodeIndex n = 0; n < tree->nodeCount(); ++n) {
                if (tree->isRetired(n))
                    continue;
                EXPECT_EQ(childNames(*tree, order, n), childNames(*tree, whole, n))
                    << "field " << s.field << " step " << step << " folder " << tree->name(n).toStdString();
                EXPECT_EQ(childNames(*tree, whole, n), childNames(*tree, byComparison, n))
                    << "field " << s.field << " step " << step << " folder " << tree->name(n).toStdString();
            }
        }
    }
}

} // namespace
