// Which rows the commands on entries act on, driven as a user drives them: mouse
// clicks on the rows of every list (with Shift and Ctrl), a double click into a
// folder, then the command's key or its menu item. A command acts on exactly the rows
// shown selected in the list the user works in, and the confirmation names them.

#include "CatalogTreeModel.h"
#include "ChartPainter.h"
#include "EntryActions.h"
#include "FlatListView.h"
#include "NodeListModel.h"
#include "TFolvaneCtrl.h"
#include "TFormMain.h"
#include "WindowTest.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QChartView>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include <functional>
#include <string>

namespace {

class EntrySelectionTest : public WindowTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(trash.isValid());
        oldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(trash.path()));
        WindowTest::SetUp();
        // videos/ {big1.mkv, big2.mkv, big3.mkv}, notes.txt
        fx.makeFolder("videos");
        fx.makeFile("videos/big1.mkv", 3000);
        fx.makeFile("videos/big2.mkv", 2000);
        fx.makeFile("videos/big3.mkv", 1000);
        fx.makeFile("notes.txt", 10);
        openWindow();
        openFolder(QString::fromUtf8(fx.path()));
        window->confirmRemoval = [this](const QString &question) {
            questions << question;
            return answer;
        };
        window->Ctrl->openFolder = [this](const QByteArray &path) {
            opened << path;
            return true;
        };
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override
    {
        WindowTest::TearDown();
        qputenv("XDG_DATA_HOME", oldData);
    }

    const CatalogTree &tree() const { return *window->Ctrl->Scan(); }

    // The entry at `relative` below the scanned folder.
    NodeIndex nodeAt(const QByteArray &relative) const
    {
        NodeIndex node = tree().top();
        for (const QByteArray &name : relative.split('/')) {
            NodeIndex found = NoNode;
            for (std::uint32_t row = 0; row < tree().childCount(node) && found == NoNode; ++row) {
                if (tree().nameBytes(tree().child(node, row)) == name)
                    found = tree().child(node, row);
            }
            node = found;
            if (node == NoNode)
                break;
        }
        return node;
    }

    QModelIndex rowOf(QAbstractItemView *grid, const QByteArray &relative) const
    {
        const NodeIndex node = nodeAt(relative);
        if (grid == window->VT)
            return static_cast<CatalogTreeModel *>(grid->model())->indexOf(node);
        const auto *list = static_cast<NodeListModel *>(grid->model());
        for (int r = 0; r < list->rowCount(); ++r) {
            if (list->record(r).index() == node && list->record(r).tree() == window->Ctrl->Scan())
                return list->index(r, 0);
        }
        return {};
    }

    // A click of the left button in the middle of the entry's row.
    void click(QAbstractItemView *grid, const QByteArray &relative, Qt::KeyboardModifiers keys = {})
    {
        const QModelIndex row = rowOf(grid, relative);
        ASSERT_TRUE(row.isValid()) << relative.constData();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, keys, grid->visualRect(row).center());
    }
    // Press, release, double click, release: what a double click of the mouse sends.
    void doubleClick(QAbstractItemView *grid, const QByteArray &relative)
    {
        const QModelIndex row = rowOf(grid, relative);
        ASSERT_TRUE(row.isValid()) << relative.constData();
        const QPoint at = grid->visualRect(row).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, at);
    }
    void key(Qt::Key key, Qt::KeyboardModifiers keys = {}) { QTest::keyClick(window.get(), key, keys); }

    // The paths, a path a line.
    std::string paths(std::initializer_list<const char *> relatives) const
    {
        QStringList out;
        for (const char *relative : relatives)
            out << QString::fromUtf8(fx.at(relative));
        return out.join(u'\n').toStdString();
    }

    // What Ctrl+C puts on the clipboard, a path a line.
    std::string copied()
    {
        QApplication::clipboard()->clear();
        key(Qt::Key_C, Qt::ControlModifier);
        return QApplication::clipboard()->text().toStdString();
    }

    // The paths the question of Shift+Del names (answered No), a path a line; empty
    // when none was asked.
    std::string confirmed()
    {
        questions.clear();
        answer = false;
        key(Qt::Key_Delete, Qt::ShiftModifier);
        QStringList named;
        for (const QString &line : questions.value(0).split(QLatin1Char('\n'))) {
            if (line.startsWith(QString::fromUtf8(fx.path())))
                named << line;
        }
        return named.join(u'\n').toStdString();
    }

    // Opens the drill-down list of the chart's point, as a click on its slice does.
    void openSlice(QChartView *chart, int point, const QString &label = {})
    {
        for (ChartPainter *painter : window->Ctrl->findChildren<ChartPainter *>()) {
            if (painter->chart() == chart->chart())
                emit painter->pointClicked(point, label);
        }
    }

    QTemporaryDir trash;
    QByteArray oldData;
    QStringList questions;
    bool answer = false;
    QList<QByteArray> opened;
};

TEST_F(EntrySelectionTest, EveryListActsOnTheRowsShownSelected)
{
    const struct
    {
        const char *list;
        QAbstractItemView *grid;
        Qt::Key tab;
        std::function<void()> show; // the list with videos' files on view
    } lists[] = {
        {"Total Tree", window->VT, Qt::Key_1, [this] { doubleClick(window->VT, "videos"); }},
        {"current folder", window->VTList, Qt::Key_2, [this] { doubleClick(window->VTList, "videos"); }},
        {"ages", window->VTAge, Qt::Key_4, [this] { openSlice(window->AgeChart, 0); }},
        {"sizes", window->VTSize, Qt::Key_5, [this] { openSlice(window->SizeChart, 0); }},
        {"types", window->VTType, Qt::Key_6,
            [this] {
                const auto &types = window->Ctrl->statistics().types;
                for (std::size_t i = 0; i < types.size(); ++i) {
                    if (types[i].first == QLatin1String("mkv"))
                        openSlice(window->TypeChart, int(i), types[i].first);
                }
            }},
    };
    for (const auto &l : lists) {
        SCOPED_TRACE(l.list);
        window->Ctrl->ShowEntry(tree().top());
        key(l.tab, Qt::ControlModifier);
        l.show();
        ASSERT_TRUE(l.grid->isVisible());
        ASSERT_TRUE(rowOf(l.grid, "videos/big3.mkv").isValid());

        click(l.grid, "videos/big1.mkv");
        EXPECT_EQ(copied(), paths({"videos/big1.mkv"}));
        click(l.grid, "videos/big2.mkv", Qt::ShiftModifier);
        EXPECT_EQ(copied(), paths({"videos/big1.mkv", "videos/big2.mkv"}));
        EXPECT_EQ(confirmed(), paths({"videos/big1.mkv", "videos/big2.mkv"}));
        click(l.grid, "videos/big3.mkv", Qt::ControlModifier);
        click(l.grid, "videos/big1.mkv", Qt::ControlModifier);
        EXPECT_EQ(confirmed(), paths({"videos/big2.mkv", "videos/big3.mkv"}));
        EXPECT_EQ(copied(), paths({"videos/big2.mkv", "videos/big3.mkv"}));
        opened.clear();
        window->Actions->action(QStringLiteral("open"))->trigger();
        window->Actions->action(QStringLiteral("open-containing"))->trigger();
        EXPECT_EQ(opened, (QList<QByteArray> {fx.at("videos/big2.mkv"), fx.at("videos")}));
    }
    EXPECT_TRUE(QFileInfo::exists(QString::fromUtf8(fx.at("videos/big1.mkv"))));
}

// The focus tracking of the window never sees a click in a window that is not active
// (another one has the focus): the rows clicked are the target all the same.
TEST_F(EntrySelectionTest, RowsClickedWhileAnotherWindowIsActiveAreTheTarget)
{
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    window->pcTotal->setCurrentIndex(1);
    doubleClick(window->VTList, "videos");
    click(window->VTList, "videos/big1.mkv");
    click(window->VTList, "videos/big2.mkv", Qt::ShiftModifier);
    window->Actions->action(QStringLiteral("delete"))->trigger();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_NE(questions[0].toStdString().find(
                  "\n\n" + paths({"videos/big1.mkv", "videos/big2.mkv"}) + "\n\nThey cannot be recovered."),
        std::string::npos)
        << questions[0].toStdString();
    window->Actions->action(QStringLiteral("copy-path"))->trigger();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), paths({"videos/big1.mkv", "videos/big2.mkv"}));
}

TEST_F(EntrySelectionTest, AListOnAHiddenTabIsNeverTheTargetWhereverTheFocusIs)
{
    key(Qt::Key_2, Qt::ControlModifier);
    doubleClick(window->VTList, "videos");
    click(window->VTList, "videos/big1.mkv");
    click(window->VTList, "videos/big2.mkv", Qt::ShiftModifier);
    // The focus elsewhere in the window: the list on view still holds the rows chosen.
    window->pcTotal->tabBar()->setFocus();
    EXPECT_EQ(copied(), paths({"videos/big1.mkv", "videos/big2.mkv"}));
    // The Total Tree on view holds the current folder selected.
    key(Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(copied(), paths({"videos"}));
    // A chart shows no rows: the current folder is copied, nothing is removed.
    key(Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(copied(), paths({"videos"}));
    EXPECT_TRUE(confirmed().empty());
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(window->SB->text(), QStringLiteral("Choose the entries to remove first"));
    // Back on the list, whichever grid had the focus last.
    window->VT->setFocus();
    key(Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(confirmed(), paths({"videos/big1.mkv", "videos/big2.mkv"}));
}

TEST_F(EntrySelectionTest, DeleteAnsweredYesMovesExactlyTheRowsShownSelected)
{
    key(Qt::Key_2, Qt::ControlModifier);
    doubleClick(window->VTList, "videos");
    click(window->VTList, "videos/big1.mkv");
    click(window->VTList, "videos/big2.mkv", Qt::ShiftModifier);
    answer = true;
    QSignalSpy shown(window.get(), &TFormMain::scanShown);
    key(Qt::Key_Delete);
    ASSERT_TRUE(shown.wait(20000));
    EXPECT_FALSE(QFileInfo::exists(QString::fromUtf8(fx.at("videos/big1.mkv"))));
    EXPECT_FALSE(QFileInfo::exists(QString::fromUtf8(fx.at("videos/big2.mkv"))));
    EXPECT_TRUE(QFileInfo::exists(QString::fromUtf8(fx.at("videos/big3.mkv"))));
    EXPECT_TRUE(QFileInfo::exists(trash.filePath(QStringLiteral("Trash/files/big1.mkv"))));
    EXPECT_TRUE(QFileInfo::exists(trash.filePath(QStringLiteral("Trash/files/big2.mkv"))));
}

TEST_F(EntrySelectionTest, RefreshReadsTheFolderClickedAgain)
{
    key(Qt::Key_2, Qt::ControlModifier);
    click(window->VTList, "videos");
    QSignalSpy shown(window.get(), &TFormMain::scanShown);
    key(Qt::Key_F5);
    ASSERT_TRUE(shown.wait(20000));
    EXPECT_EQ(window->SB->text().toStdString().rfind("Refreshed " + paths({"videos"}) + " in", 0), 0u)
        << window->SB->text().toStdString();
}

} // namespace
