// The Treemap tab in the real window, offscreen: a click selects as the lists do and
// in the list beside the treemap, a row chosen there is outlined, a double click opens
// a folder, Up goes back, hovering names the entry, files take their type's colour
// from the type chart and the legend names them, large tiles carry their names, an
// edit of the scan is drawn again, and the picture saves as PNG.

#include "CatalogFields.h"
#include "CatalogTreeModel.h"
#include "CellText.h"
#include "CushionPainter.h"
#include "ExportFile.h"
#include "FlatListView.h"
#include "NodeListModel.h"
#include "TFolvaneCtrl.h"
#include "TFormMain.h"
#include "TreemapLegend.h"
#include "TreemapPage.h"
#include "TreemapView.h"
#include "WindowTest.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPieSeries>
#include <QPieSlice>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

#include <QTreeView>
#include <algorithm>

namespace {

class TreemapTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        fx.makeFolder("sub");
        fx.makeFile("sub/big.bin", 40000);
        fx.makeFile("sub/a.txt", 9000);
        fx.makeFile("c.log", 50000);
        fx.makeFile("d.txt", 30000);
        fx.makeFile("e.txt", 20000);
        openWindow();
        window->resize(900, 700);
        openFolder(QString::fromUtf8(fx.path()));
        window->pcTotal->setCurrentWidget(window->Treemap);
        waitForPicture();
    }

    TreemapView *view() const { return window->Treemap->view(); }
    const CatalogTree &tree() const { return *window->Ctrl->Scan(); }

    void waitForPicture()
    {
        ASSERT_TRUE(
            QTest::qWaitFor([this] { return !view()->isDrawing() && !view()->tiles().empty(); }, 10000));
    }

    // The node at `relative` below the scanned folder.
    NodeIndex nodeAt(const QByteArray &relative) const
    {
        for (NodeIndex n = 0; n < tree().nodeCount(); ++n) {
            if (!tree().isRetired(n) && tree().fullPathBytes(n) == fx.at(relative))
                return n;
        }
        return NoNode;
    }

    // The middle of the node's tile in the picture shown.
    QPoint centreOf(NodeIndex node) const
    {
        for (const TreemapTile &t : view()->tiles()) {
            if (t.node == node && t.kind == TreemapTile::Entry)
                return t.rect.toRectF().center().toPoint();
        }
        ADD_FAILURE() << "no tile of node " << node;
        return QPoint(-1, -1);
    }

    NodeIndex selectedIn(QAbstractItemView *grid) const
    {
        const QModelIndexList rows = grid->selectionModel()->selectedRows();
        if (rows.size() != 1)
            return NoNode;
        if (grid == window->VT)
            return static_cast<CatalogTreeModel *>(grid->model())->nodeOf(rows.first());
        return static_cast<NodeListModel *>(grid->model())->record(rows.first().row()).index();
    }
};

TEST_F(TreemapTest, ClickSelectsDoubleClickOpensUpGoesBack)
{
    const QString top = QString::fromUtf8(fx.path());
    const NodeIndex log = nodeAt("c.log");
    QTest::mouseClick(view(), Qt::LeftButton, {}, centreOf(log));
    EXPECT_EQ(selectedIn(window->VT), log);
    EXPECT_EQ(selectedIn(window->VTList), log);
    EXPECT_EQ(window->lbPath->text(), top) << "a click keeps the current folder";

    // An entry deeper down: selected in the Total Tree, which opens its folder; the
    // current folder's list has no row of it.
    const NodeIndex big = nodeAt("sub/big.bin");
    QTest::mouseClick(view(), Qt::LeftButton, {}, centreOf(big));
    EXPECT_EQ(selectedIn(window->VT), big);
    EXPECT_TRUE(
        window->VT->isExpanded(static_cast<CatalogTreeModel *>(window->VT->model())->indexOf(nodeAt("sub"))));
    EXPECT_TRUE(window->VTList->selectionModel()->selectedRows().isEmpty());

    // Double click: the child of the top under the pointer opens, and the treemap shows it.
    QTest::mouseDClick(view(), Qt::LeftButton, {}, centreOf(big));
    EXPECT_EQ(window->lbPath->text(), QString::fromUtf8(fx.at("sub")));
    waitForPicture();
    EXPECT_EQ(view()->top(), nodeAt("sub"));
    EXPECT_EQ(view()->tiles().size(), 3U) << "sub, big.bin and a.txt";

    view()->setFocus();
    QTest::keyClick(view(), Qt::Key_Up);
    EXPECT_EQ(window->lbPath->text(), top);
    waitForPicture();
    EXPECT_EQ(view()->top(), tree().top());
}

TEST_F(TreemapTest, HoverNamesTheEntryAndFilesTakeTheirTypesChartColour)
{
    const NodeIndex d = nodeAt("d.txt");
    QTest::mouseMove(view(), centreOf(d));
    const QString message = window->statusBar()->currentMessage();
    EXPECT_TRUE(message.startsWith(QString::fromUtf8(fx.at("d.txt")))) << message.toStdString();
    EXPECT_TRUE(message.endsWith(SizeCellText(30000))) << message.toStdString();

    const auto &types = window->Ctrl->statistics().types;
    auto *pie = qobject_cast<QPieSeries *>(window->TypeChart->chart()->series().value(0));
    ASSERT_NE(pie, nullptr);
    for (const char *name : {"d.txt", "c.log"}) {
        const QString extension = QString::fromLatin1(name).section(QLatin1Char('.'), 1);
        qsizetype slice = -1;
        for (std::size_t i = 0; i < types.size(); ++i)
            slice = types[i].first == extension ? qsizetype(i) : slice;
        ASSERT_GE(slice, 0) << name;
        const QColor chart = pie->slices().value(slice)->color();
        const QColor shown = view()->picture().pixelColor(centreOf(nodeAt(name)));
        const int apart = std::abs(shown.hsvHue() - chart.hsvHue());
        EXPECT_LE(std::min(apart, 360 - apart), 3) << name;
    }
}

TEST_F(TreemapTest, AnEditedScanIsDrawnAgainAndThePictureSavesAsPng)
{
    const NodeIndex log = nodeAt("c.log");
    const QPoint where = centreOf(log);
    window->Ctrl->RemoveFromScan({log});
    waitForPicture();
    for (const TreemapTile &t : view()->tiles())
        EXPECT_FALSE(tree().isRetired(t.node)) << t.node;
    QTest::mouseClick(view(), Qt::LeftButton, {}, where);
    EXPECT_NE(selectedIn(window->VT), log);

    const QString png = QString::fromUtf8(fx.at("treemap.png"));
    SetExportFileDialogForTests([png](QWidget *, const QString &suffix, const QString &, const QString &) {
        EXPECT_EQ(suffix, QStringLiteral("png"));
        return png;
    });
    QStringList messages;
    SetExportMessageForTests(
        [&](QMessageBox::Icon, const QString &, const QString &text) { messages << text; });
    QAction *save = nullptr;
    for (QAction *action : window->Treemap->findChild<QToolBar *>()->actions())
        save = action->text() == QLatin1String("Save as PNG") ? action : save;
    ASSERT_NE(save, nullptr);
    save->trigger();
    EXPECT_EQ(messages, QStringList {QStringLiteral("Export Finished")});
    const QImage saved(png, "png");
    EXPECT_EQ(saved.size(), view()->size());
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), view()->picture());
}

TEST_F(TreemapTest, TheListBesideTheTreemapFollowsItsClicksAndOutlinesItsChoice)
{
    FlatListView *list = window->Treemap->list();
    ASSERT_TRUE(list->isVisible());
    EXPECT_EQ(window->Treemap->splitter()->widget(1), list);
    EXPECT_EQ(list->model()->rowCount(), 4) << "sub, c.log, d.txt, e.txt";
    for (QAbstractItemView *grid : window->grids())
        EXPECT_NE(grid, list) << "the entry commands act on the five grids only";

    // A tile: its entry is chosen in the list; one deeper down, the folder holding it.
    const NodeIndex log = nodeAt("c.log");
    QTest::mouseClick(view(), Qt::LeftButton, {}, centreOf(log));
    EXPECT_EQ(selectedIn(list), log);
    EXPECT_EQ(view()->chosen(), log);
    const NodeIndex big = nodeAt("sub/big.bin");
    QTest::mouseClick(view(), Qt::LeftButton, {}, centreOf(big));
    EXPECT_EQ(selectedIn(list), nodeAt("sub"));
    EXPECT_EQ(selectedIn(window->VT), big);
    EXPECT_EQ(view()->chosen(), big);

    // A row: its tile is outlined, and the Total Tree holds the same entry.
    const auto rowOf = [&](NodeIndex node) {
        const auto *model = static_cast<NodeListModel *>(list->model());
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->record(row).index() == node)
                return model->index(row, 0);
        }
        return QModelIndex();
    };
    const NodeIndex d = nodeAt("d.txt");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(rowOf(d)).center());
    EXPECT_EQ(selectedIn(list), d);
    EXPECT_EQ(view()->chosen(), d);
    EXPECT_EQ(selectedIn(window->VT), d);
    EXPECT_EQ(selectedIn(window->VTList), d);

    // A header click sorts both views of the folder's list; a double click on a
    // folder's row opens it in the treemap.
    const int nameColumn = 0;
    QTest::mouseClick(list->header()->viewport(), Qt::LeftButton, {},
        QPoint(list->header()->sectionViewportPosition(nameColumn) + 5, list->header()->height() / 2));
    EXPECT_TRUE(window->VTList->header()->isSortIndicatorShown());
    EXPECT_EQ(window->VTList->header()->sortIndicatorOrder(), list->header()->sortIndicatorOrder());
    emit list->doubleClicked(rowOf(nodeAt("sub")));
    EXPECT_EQ(window->lbPath->text(), QString::fromUtf8(fx.at("sub")));
    waitForPicture();
    EXPECT_EQ(view()->top(), nodeAt("sub"));
    EXPECT_EQ(list->model()->rowCount(), 2);
}

TEST_F(TreemapTest, TheLegendKeysTheTypeChartsColoursAndLargeTilesCarryTheirNames)
{
    const auto &types = window->Ctrl->statistics().types;
    auto *pie = qobject_cast<QPieSeries *>(window->TypeChart->chart()->series().value(0));
    ASSERT_NE(pie, nullptr);
    const TreemapLegend *legend = window->Treemap->legend();
    ASSERT_TRUE(legend->isVisible());
    ASSERT_EQ(legend->names().size(), qsizetype(types.size()) + 1);
    for (std::size_t i = 0; i < types.size(); ++i) {
        EXPECT_EQ(legend->names()[qsizetype(i)], types[i].first);
        EXPECT_EQ(legend->colours()[i], pie->slices().value(qsizetype(i))->color().rgb()) << i;
    }
    EXPECT_EQ(legend->colours().back(), TreemapView::RestColour);
    EXPECT_EQ(legend->shownCount(), legend->names().size()) << "four entries fit on one line";

    // A tile that holds its name shows it in black or white, colours no cushion of
    // these types reaches (its light never brightens a colour, and keeps a third of it).
    const QFontMetrics metrics(view()->font());
    for (const char *path : {"c.log", "d.txt", "sub/big.bin"}) {
        const NodeIndex node = nodeAt(path);
        const QString name = tree().fieldText(node, FileName);
        int text = 0;
        for (const TreemapTile &t : view()->tiles()) {
            if (t.node != node || t.kind != TreemapTile::Entry)
                continue;
            const QRect box(int(t.rect.x0) + CushionPainter::NameMargin,
                int(t.rect.y0) + CushionPainter::NameMargin, metrics.horizontalAdvance(name),
                metrics.height());
            for (int y = box.top(); y <= box.bottom(); ++y) {
                for (int x = box.left(); x <= box.right(); ++x) {
                    const QRgb p = view()->picture().pixel(x, y);
                    const int low = std::min({qRed(p), qGreen(p), qBlue(p)});
                    const int high = std::max({qRed(p), qGreen(p), qBlue(p)});
                    text += low > 225 || high < 30;
                }
            }
        }
        EXPECT_GT(text, 10) << path;
    }
    // A tile too narrow for its whole name stays as it was.
    QImage narrow(30, 60, QImage::Format_RGB32);
    narrow.fill(QColor(200, 200, 200));
    TreemapTile tile;
    tile.rect = {0, 0, 30, 60};
    tile.node = nodeAt("d.txt");
    const QImage before = narrow;
    CushionPainter::paintNames(
        narrow, {tile}, [](const TreemapTile &) { return QStringLiteral("a rather long name.txt"); },
        [](const TreemapTile &) { return qRgb(200, 200, 200); }, view()->font());
    EXPECT_EQ(narrow, before);
}

} // namespace
