/*
 * Tests the text shown in list cells: sizes scaled by powers of 1024 with two decimals and the
 * locale's separators, round-decimal range bounds and range labels, file-count summaries, and each
 * field's cell for catalog records. Every test first pins locale and time zone with a
 * LocaleAndZone guard, so the expected texts do not depend on the machine. The fixture builds a
 * two-file tree where only the first file has a size. Each field is checked through both the tree
 * form (tree plus index) and the record form (TCatalogNode), which must agree. The size-change
 * test attaches a comparison whose per-node values give signed cells and exact record bytes.
 */
#include "CellText.h"
#include "CatalogFields.h"
#include "CatalogTree.h"
#include "LocaleAndZone.h"
#include "RangeStatistics.h"
#include "TCatalogNode.h"

#include <QLocale>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace {

// The unit is chosen before rounding: 1048575 / 1024 = 1023.999…, so it stays in KB and rounds to
// "1,024.00 KB" rather than becoming "1.00 MB".
TEST(CellText, SizesScaledByPowersOfTwo)
{
    LocaleAndZone pin(QLocale(QLocale::English, QLocale::UnitedStates), "UTC");
    const struct
    {
        double bytes;
        const char *text;
    } cases[] = {
        {0, "0.00 B"},
        {1023, "1,023.00 B"},
        {1024, "1.00 KB"},
        {1048575, "1,024.00 KB"},
        {1048576, "1.00 MB"},
        {1073741823, "1,024.00 MB"},
        {1073741824, "1.00 GB"},
        {1099511627776.0, "1,024.00 GB"},
        {18446744073709551615.0, "17,179,869,184.00 GB"},
    };
    // GB is the largest unit: 2^64 − 1 bytes divided by 2^30 gives 17,179,869,184 GB with no
    // further step up.
    for (const auto &c : cases)
        EXPECT_EQ(SizeCellText(c.bytes).toStdString(), c.text) << c.bytes;
}

// Bounds drop trailing zeros and scale by powers of 1000 when they are round decimals; 10001 is
// not, so it is shown as 10001 / 1024 ≈ 9.767, i.e. "9.77 KB".
TEST(CellText, RangeBoundsAndRangeLabels)
{
    LocaleAndZone pin(QLocale(QLocale::English, QLocale::UnitedStates), "UTC");
    const struct
    {
        double bytes;
        const char *text;
    } bounds[] = {
        {0, "0 B"},
        {999, "999 B"},
        {10000, "10 KB"},
        {100000000, "100 MB"},
        {1000000000, "1 GB"},
        {2500000, "2.5 MB"},
        {1250000000000, "1.25 TB"},
        {1048576, "1.00 MB"}, // not a round decimal: as the lists show sizes
        {10001, "9.77 KB"},
    };
    for (const auto &b : bounds)
        EXPECT_EQ(SizeBoundText(b.bytes).toStdString(), b.text) << b.bytes;

    // The default configuration's bounds, each range from the one below.
    EXPECT_EQ(SizeRangeLabels({10000, 100000, 1000000, 10000000, 100000000, 1000000000}),
        (QStringList {"0 \u2013 10 KB", "10 KB \u2013 100 KB", "100 KB \u2013 1 MB", "1 MB \u2013 10 MB",
            "10 MB \u2013 100 MB", "100 MB \u2013 1 GB", "above 1 GB"}));
    // With no bounds there is a single range, labelled as the whole set.
    EXPECT_EQ(SizeRangeLabels({}), QStringList {"all files"});

    // What tooltips and list totals say of files and their bytes.
    EXPECT_EQ(FilesAndSizeText(19, 17815306).toStdString(), "19 files, 16.99 MB");
    EXPECT_EQ(FilesAndSizeText(1, 5).toStdString(), "1 file, 5.00 B");
    EXPECT_EQ(FilesAndSizeText(0, 0).toStdString(), "0 files, 0.00 B");
    EXPECT_EQ(FilesAndSizeText(12345, 0).toStdString(), "12,345 files, 0.00 B");
}

// There is no shared pin here; each case pins its own locale inside the loop.
TEST(CellText, SizesInOtherLocales)
{
    const struct
    {
        QLocale locale;
        double bytes;
        const char *text;
    } cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), 1048575, "1.024,00 KB"},
        {QLocale(QLocale::German, QLocale::Germany), 1023, "1.023,00 B"},
        {QLocale::c(), 1023, "1023.00 B"},
        // The separators are the locale's; the digits stay ASCII like the rest of the row.
        {QLocale(QLocale::Arabic, QLocale::Egypt), 1023, "1\u066C023\u066B00 B"},
    };
    for (const auto &c : cases) {
        // C locale has no grouping separator, so 1023 shows as "1023.00".
        LocaleAndZone pin(c.locale, "UTC");
        EXPECT_EQ(SizeCellText(c.bytes).toStdString(), c.text) << c.locale.name().toStdString();
    }
}

// Node 0 is the root "/r"; the files become nodes 1 and 2 in append order, and only node 1 gets a
// size.
class CellTextOfRecords : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto tree = std::make_shared<CatalogTree>();
        tree->addTop("/r");
        for (const char *name : {"sized.bin", "unsized"}) {
            CatalogNodeData &n = tree->node(tree->appendChild(0, name, std::strlen(name)));
            n.setKind(NodeKind::File);
            n.set(CatalogNodeData::HasDetails);
        }
        tree->node(1).size = 1234;
        tree->node(1).set(CatalogNodeData::HasSize);
        // With this total, node 1's share is 1234 / 10000 = 12.34%.
        tree->setPercentageTotal(10000.0);
        m_tree = std::move(tree);
    }

    std::shared_ptr<const CatalogTree> m_tree;
};

TEST_F(CellTextOfRecords, EveryFieldOfBothForms)
{
    LocaleAndZone pin(QLocale(QLocale::English, QLocale::UnitedStates), "UTC");
    TCatalogNode listRow(m_tree, 1);
    // The list total of 2468 is twice 1234, so the list form shows 50.00% where the scan form
    // shows 12.34%.
    listRow.setListTotal(2468.0);
    const struct
    {
        int field;
        NodeIndex node;
        const char *text;
        const char *listText;
    } cases[] = {
        {FileBytes, 1, "1.21 KB", "1.21 KB"},
        {FileBytes, 2, "", ""},
        {SizePercentage, 1, "12.34%", "50.00%"},
        {SizePercentage, 2, "", ""},
        {FileName, 1, "sized.bin", "sized.bin"},
        {FileExt, 1, "bin", "bin"},
        {FullPath, 1, "/r/sized.bin", "/r/sized.bin"},
        {FileType, 1, "file", "file"},
        {FileNameLength, 1, "9", "9"},
        {Description, 1, "", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CellText(c.field, *m_tree, c.node).toStdString(), c.text) << c.field;
        EXPECT_EQ(CellText(c.field, TCatalogNode(m_tree, c.node)).toStdString(), c.text) << c.field;
        // A list total is only given for node 1, so only its rows are checked in list form.
        if (c.node == 1) {
            EXPECT_EQ(CellText(c.field, listRow).toStdString(), c.listText) << c.field;
            EXPECT_EQ(CellText(c.field, *m_tree, 1, 2468.0).toStdString(), c.listText) << c.field;
        }
    }
}

TEST_F(CellTextOfRecords, PercentageInAGermanLocale)
{
    LocaleAndZone pin(QLocale(QLocale::German, QLocale::Germany), "UTC");
    EXPECT_EQ(CellText(SizePercentage, TCatalogNode(m_tree, 1)).toStdString(), "12,34%");
    EXPECT_EQ(CellText(FileBytes, TCatalogNode(m_tree, 1)).toStdString(), "1,21 KB");
}

TEST_F(CellTextOfRecords, NoRecordOrNoFieldIsEmpty)
{
    // A default TCatalogNode has no record; -1 and CatalogFieldCount lie outside the valid field
    // range.
    for (const int field : {int(FileBytes), int(SizePercentage), int(FileName), -1, CatalogFieldCount})
        EXPECT_TRUE(CellText(field, TCatalogNode()).isEmpty()) << field;
    EXPECT_TRUE(CellText(-1, TCatalogNode(m_tree, 1)).isEmpty());
    EXPECT_TRUE(CellText(CatalogFieldCount, *m_tree, 1).isEmpty());
}

} // namespace

namespace {

// Size Change: a signed size in the lists, the exact bytes in the record (and so in
// the exports).
TEST(CellTextOfSizeChange, SignedSizesInTheListsBytesInTheRecord)
{
    LocaleAndZone pin(QLocale(QLocale::English, QLocale::UnitedStates), "UTC");
    auto tree = std::make_shared<CatalogTree>();
    tree->addTop("/c");
    for (const char *name : {"grown", "shrunk", "same", "little", "appended"})
        tree->node(tree->appendChild(0, name, std::strlen(name))).setKind(NodeKind::File);
    auto comparison = std::make_shared<ScanComparison>();
    // The values are indexed by node, so entry 0 belongs to the root and node 5 lies past the end.
    // 15728640 = 15 × 1048576 shows as "+15.00 MB", and −1229 / 1024 ≈ −1.20 KB.
    comparison->sizeChange = {15727411, 15728640, -1229, 0, -5}; // "appended" has none
    comparison->change.assign(5, EntryChange::Unchanged);
    tree->setComparison(comparison);
    const struct
    {
        NodeIndex node;
        const char *cell;
        const char *record;
    } cases[] = {
        {1, "+15.00 MB", "15728640"},
        {2, "-1.20 KB", "-1229"},
        {3, "0.00 B", "0"},
        {4, "-5.00 B", "-5"},
        {5, "", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CellText(SizeChange, *tree, c.node).toStdString(), c.cell) << c.node;
        // The record holds the exact signed byte count, without a plus sign or unit.
        EXPECT_EQ(tree->fieldText(c.node, SizeChange).toStdString(), c.record) << c.node;
    }
}

} // namespace
