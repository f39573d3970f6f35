// The commands on chosen entries, offscreen: which rows they act on, what Copy Path
// puts on the clipboard, what Open and Open Containing Folder ask the desktop for,
// and the keys that move around the window.

#include "CatalogFields.h"
#include "CatalogTreeModel.h"
#include "ChartPainter.h"
#include "EntryActions.h"
#include "FlatListView.h"
#include "FolderScanner.h"
#include "NodeListModel.h"
#include "RangeStatistics.h"
#include "ScanFileCommands.h"
#include "TFolvaneCtrl.h"
#include "TFormMain.h"
#include "TWaitForm.h"
#include "TreeComparison.h"
#include "WindowTest.h"

#include <gtest/gtest.h>

#include <map>

#include <QApplication>
#include <QChartView>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

#include <cstdlib>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class EntryCommandsTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // a/ {x 3}, b\xff/ {}, c.txt 20
        fx.makeFolder("a");
        fx.makeFile("a/x", 3);
        fx.makeFolder("b\xff");
        fx.makeFile("c.txt", 20);
        openWindow();
        openFolder(QString::fromUtf8(fx.path()));
        window->Ctrl->openFolder = [this](const QByteArray &path) {
            opened << path;
            return true;
        };
    }

    NodeListModel *list() const { return static_cast<NodeListModel *>(window->VTList->model()); }
    const CatalogTree &tree() const { return *window->Ctrl->Scan(); }

    int rowOf(const QByteArray &name) const
    {
        for (int r = 0; r < list()->rowCount(); ++r) {
            if (tree().nameBytes(list()->record(r).index()) == name)
                return r;
        }
        return -1;
    }

    void select(std::initializer_list<const char *> names)
    {
        window->VTList->clearSelection();
        for (const char *name : names) {
            const QModelIndex index = list()->index(rowOf(name), 0);
            window->VTList->selectionModel()->select(
                index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            window->VTList->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        }
    }

    QList<QByteArray> opened;
};

TEST_F(EntryCommandsTest, CopyPathPutsEveryChosenPathTextAndExactBytes)
{
    EntryActions *actions = window->Actions;
    ASSERT_NE(actions, nullptr);
    const struct
    {
        std::initializer_list<const char *> rows;
        QString text;
        QByteArray uris;
    } cases[] = {
        {{}, QString::fromUtf8(fx.path()), "file://" + fx.path().toPercentEncoding("/") + "\r\n"},
        {{"c.txt"}, QString::fromUtf8(fx.at("c.txt")),
            "file://" + fx.at("c.txt").toPercentEncoding("/") + "\r\n"},
        {{"a", "b\xff"}, QString::fromUtf8(fx.at("a")) + "\n" + QString::fromUtf8(fx.at("b\xff")),
            "file://" + fx.at("a").toPercentEncoding("/") + "\r\nfile://"
                + fx.at("b\xff").toPercentEncoding("/") + "\r\n"},
    };
    for (const auto &c : cases) {
        select(c.rows);
        std::vector<NodeIndex> nodes = actions->targets(window->VTList);
        std::unique_ptr<QMimeData> data(actions->pathData(nodes));
        EXPECT_EQ(data->text(), c.text);
        EXPECT_EQ(data->data(QStringLiteral("text/uri-list")), c.uris);
        // The file manager reads the bytes back from the list.
        for (const QUrl &url : data->urls())
            EXPECT_TRUE(url.isLocalFile());
    }
    // The command itself puts the same on the clipboard.
    window->pcTotal->setCurrentIndex(1);
    select({"b\xff"});
    window->VTList->setFocus();
    actions->action(QStringLiteral("copy-path"))->trigger();
    const QMimeData *copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->data(QStringLiteral("text/uri-list")),
        "file://" + fx.at("b\xff").toPercentEncoding("/") + "\r\n");
}

TEST_F(EntryCommandsTest, OpenAndOpenContainingFolderAskForTheExactPaths)
{
    EntryActions *actions = window->Actions;
    window->pcTotal->setCurrentIndex(1);
    select({"c.txt"});
    actions->action(QStringLiteral("open"))->trigger();
    actions->action(QStringLiteral("open-containing"))->trigger();
    select({"b\xff"});
    actions->action(QStringLiteral("open"))->trigger();
    select({});
    actions->action(QStringLiteral("open-containing"))
        ->trigger(); // nothing chosen: the folder above the current one
    EXPECT_EQ(opened,
        (QList<QByteArray> {
            fx.at("c.txt"), fx.path(), fx.at("b\xff"), fx.path().left(fx.path().lastIndexOf('/'))}));

    window->Ctrl->openFolder = [](const QByteArray &) { return false; };
    actions->action(QStringLiteral("open"))->trigger();
    EXPECT_TRUE(window->SB->text().startsWith(QStringLiteral("Nothing could be started to open")))
        << window->SB->text().toStdString();
}

TEST_F(EntryCommandsTest, KeysMoveAroundTheWindow)
{
    window->activateWindow();
    // Enter on a folder makes it current; Backspace and Alt+Up go up again.
    window->VTList->setFocus();
    window->VTList->setCurrentIndex(list()->index(rowOf("a"), 0));
    QTest::keyClick(window->VTList, Qt::Key_Return);
    EXPECT_EQ(window->lbPath->text(), QString::fromUtf8(fx.at("a")));
    // Enter on a file opens it.
    window->VTList->setCurrentIndex(list()->index(0, 0));
    QTest::keyClick(window->VTList, Qt::Key_Return);
    EXPECT_EQ(opened, QList<QByteArray> {fx.at("a/x")});
    QTest::keyClick(window->VTList, Qt::Key_Backspace);
    EXPECT_EQ(window->lbPath->text(), QString::fromUtf8(fx.path()));
    window->Ctrl->ShowEntry(window->Ctrl->Scan()->node(0).firstChild);
    QTest::keyClick(window->VTList, Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(window->lbPath->text(), QString::fromUtf8(fx.path()));

    // Ctrl+1 to Ctrl+7 pick the tabs; Escape leaves a drill-down list.
    for (int tab = 6; tab >= 0; --tab) {
        QTest::keyClick(window.get(), Qt::Key(Qt::Key_1 + tab), Qt::ControlModifier);
        EXPECT_EQ(window->pcTotal->currentIndex(), tab);
    }
    QTest::keyClick(window.get(), Qt::Key_5, Qt::ControlModifier);
    window->pcSize->setCurrentIndex(1);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(window->pcSize->currentIndex(), 0);

    // The Menu key and Shift+F10 open the rows' menu for the focused row, chosen.
    QTest::keyClick(window.get(), Qt::Key_2, Qt::ControlModifier);
    for (const QKeyCombination keys : {QKeyCombination(Qt::Key_Menu), Qt::ShiftModifier | Qt::Key_F10}) {
        window->VTList->clearSelection();
        window->VTList->setCurrentIndex(list()->index(rowOf("c.txt"), 0));
        window->VTList->selectionModel()->clearSelection();
        QStringList shown;
        QTimer::singleShot(0, [&] {
            if (QWidget *menu = QApplication::activePopupWidget()) {
                for (QAction *action : menu->actions())
                    shown << action->text();
                menu->close();
            }
        });
        QTest::keyClick(window->VTList, keys.key(), keys.keyboardModifiers());
        EXPECT_TRUE(shown.contains(window->Actions->action(QStringLiteral("trash"))->text()))
            << shown.join(u',').toStdString();
        EXPECT_EQ(window->Ctrl->ChosenEntries(window->VTList).size(), 1u);
    }
}

// Up returns the cursor to the folder the user came from, and a refresh leaves it on
// the entry refreshed, in the current-folder list and in the Total Tree; a click on
// the tree's cursor row opens it.
TEST_F(EntryCommandsTest, UpAndRefreshKeepTheCursorOnTheEntry)
{
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto *treeModel = static_cast<CatalogTreeModel *>(window->VT->model());
    const auto node = [this](const char *name) { return list()->record(rowOf(name)).index(); };
    const NodeIndex top = tree().top();
    const NodeIndex a = node("a");
    window->pcTotal->setCurrentIndex(1);
    for (const QKeyCombination keys : {QKeyCombination(Qt::Key_Backspace), Qt::AltModifier | Qt::Key_Up}) {
        window->Ctrl->ShowEntry(a);
        ASSERT_EQ(window->Ctrl->CurrentNode(), a);
        QTest::keyClick(window.get(), keys.key(), keys.keyboardModifiers());
        EXPECT_EQ(window->Ctrl->CurrentNode(), top);
        EXPECT_EQ(window->VTList->currentIndex().row(), rowOf("a"));
        EXPECT_EQ(window->Ctrl->ChosenEntries(window->VTList), std::vector<NodeIndex> {a});
        EXPECT_EQ(treeModel->nodeOf(window->VT->currentIndex()), a);
        EXPECT_EQ(window->Ctrl->ChosenEntries(window->VT), std::vector<NodeIndex> {a});
    }

    // F5 on the second row: read again, it is the cursor's row still, alone selected.
    select({"b\xff"});
    QSignalSpy shown(window.get(), &TFormMain::scanShown);
    QTest::keyClick(window.get(), Qt::Key_F5);
    ASSERT_TRUE(shown.wait(20000));
    ASSERT_TRUE(window->SB->text().startsWith(QStringLiteral("Refreshed")))
        << window->SB->text().toStdString();
    EXPECT_EQ(window->VTList->currentIndex().row(), rowOf("b\xff"));
    EXPECT_EQ(window->Ctrl->ChosenEntries(window->VTList), std::vector<NodeIndex> {node("b\xff")});
    EXPECT_EQ(treeModel->nodeOf(window->VT->currentIndex()), a);
    EXPECT_EQ(window->Ctrl->CurrentNode(), top);
    // F5 of the whole folder, from the tree: its cursor stays on the top.
    window->pcTotal->setCurrentIndex(0);
    window->Ctrl->ShowEntry(top);
    QTest::keyClick(window.get(), Qt::Key_F5);
    ASSERT_TRUE(shown.wait(20000));
    EXPECT_EQ(treeModel->nodeOf(window->VT->currentIndex()), tree().top());
    EXPECT_EQ(window->Ctrl->ChosenEntries(window->VT), std::vector<NodeIndex> {tree().top()});

    // Up from a, then a click on a, the tree's cursor row: a is current again.
    const NodeIndex readAgain = node("a");
    window->Ctrl->ShowEntry(readAgain);
    QTest::keyClick(window.get(), Qt::Key_Backspace);
    ASSERT_EQ(window->Ctrl->CurrentNode(), tree().top());
    const QModelIndex row = treeModel->indexOf(readAgain);
    ASSERT_EQ(window->VT->currentIndex(), row);
    QTest::mouseClick(window->VT->viewport(), Qt::LeftButton, {}, window->VT->visualRect(row).center());
    EXPECT_EQ(window->Ctrl->CurrentNode(), readAgain);
}

// Escape is Cancel of the wait dialog while a scan or a refresh runs; a removal,
// shown without Cancel, goes on.
TEST_F(EntryCommandsTest, EscapeCancelsAScanButNeverARemoval)
{
    QSignalSpy cancelled(window->WaitForm, &TWaitForm::cancelRequested);
    for (const bool scan : {true, false}) {
        window->WaitForm->ShowWait(true, scan);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window->WaitForm));
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
        EXPECT_EQ(cancelled.count(), scan ? 1 : 0);
        EXPECT_TRUE(window->WaitForm->isVisible());
        window->WaitForm->ShowWait(false, false);
        cancelled.clear();
    }
}

// Every menu of the window, the rows' context menu included, has one item per
// underlined letter.
TEST_F(EntryCommandsTest, NoMenuHasTwoItemsWithOneMnemonic)
{
    std::vector<std::pair<QString, QList<QAction *>>> menus {{"menu bar", window->menuBar()->actions()}};
    for (std::size_t i = 0; i < menus.size(); ++i) {
        for (QAction *action : menus[i].second) {
            if (action->menu())
                menus.emplace_back(action->text(), action->menu()->actions());
        }
    }
    // The texts of each menu: the rows' menu and its separators are gone once it closes.
    std::vector<std::pair<QString, QStringList>> texts;
    const auto textsOf = [](const QList<QAction *> &actions) {
        QStringList list;
        for (QAction *action : actions) {
            if (!action->isSeparator())
                list << action->text();
        }
        return list;
    };
    for (const auto &[menu, actions] : menus)
        texts.emplace_back(menu, textsOf(actions));
    QStringList rows;
    QTimer::singleShot(0, [&] {
        if (QWidget *menu = QApplication::activePopupWidget()) {
            rows = textsOf(menu->actions());
            menu->close();
        }
    });
    window->pcTotal->setCurrentIndex(1);
    window->VTList->setCurrentIndex(list()->index(0, 0));
    QTest::keyClick(window->VTList, Qt::Key_Menu);
    ASSERT_FALSE(rows.isEmpty());
    texts.emplace_back(QStringLiteral("rows"), rows);
    ASSERT_GE(texts.size(), 4u);
    for (const auto &[menu, items] : texts) {
        std::map<int, QString> taken;
        for (const QString &item : items) {
            const QKeySequence mnemonic = QKeySequence::mnemonic(item);
            if (mnemonic.isEmpty())
                continue;
            const auto [held, fresh] = taken.emplace(mnemonic[0].toCombined(), item);
            EXPECT_TRUE(fresh) << menu.toStdString() << ": " << held->second.toStdString() << ", "
                               << item.toStdString();
        }
    }
}

TEST_F(EntryCommandsTest, MenusHoldTheCommandsAndEveryToolButtonIsNamed)
{
    QStringList menus;
    for (QAction *menu : window->menuBar()->actions())
        menus << menu->text();
    EXPECT_EQ(menus, (QStringList {"&File", "&Edit", "Scan", "About", "Help"}));
    const struct
    {
        QAction *action;
        QKeySequence keys;
    } keys[] = {
        {window->Actions->action(QStringLiteral("copy-path")), QKeySequence::Copy},
        {window->Actions->action(QStringLiteral("trash")), QKeySequence(Qt::Key_Delete)},
        {window->Actions->action(QStringLiteral("delete")), QKeySequence(Qt::SHIFT | Qt::Key_Delete)},
        {window->Actions->action(QStringLiteral("refresh")), QKeySequence(Qt::Key_F5)},
        {window->Actions->action(QStringLiteral("refresh-all")), QKeySequence(Qt::CTRL | Qt::Key_F5)},
    };
    for (const auto &k : keys)
        EXPECT_EQ(k.action->shortcut(), k.keys) << k.action->text().toStdString();
    for (QToolButton *button : window->findChildren<QToolButton *>()) {
        EXPECT_FALSE(button->toolTip().isEmpty()) << button->objectName().toStdString();
        EXPECT_FALSE(button->accessibleName().isEmpty()) << button->toolTip().toStdString();
    }
    // Several rows can be chosen in every list.
    for (QAbstractItemView *grid : window->grids())
        EXPECT_EQ(grid->selectionMode(), QAbstractItemView::ExtendedSelection);
}

// The window after a removal or a refresh shows what a new scan of the folder would.
class EntryRemovalTest : public EntryCommandsTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(trash.isValid());
        oldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(trash.path()));
        EntryCommandsTest::SetUp();
        window->confirmRemoval = [this](const QString &question) {
            questions << question;
            return answer;
        };
    }
    void TearDown() override
    {
        EntryCommandsTest::TearDown();
        qputenv("XDG_DATA_HOME", oldData);
    }

    // Nothing differs between the window's tree and a new scan of the folder.
    void expectAsScannedAnew()
    {
        const ScanResult fresh = ScanFolder(fx.path(), ScanOptions {});
        ASSERT_TRUE(fresh.tree);
        const std::vector<std::string> differences = TreeDifferences(*window->Ctrl->Scan(), *fresh.tree);
        EXPECT_TRUE(differences.empty()) << JoinLines(differences);
        // The breakdowns count what a new count of the current folder would.
        const Statistics &shown = window->Ctrl->statistics();
        const Statistics counted = CountStatistics(tree(), window->Ctrl->CurrentNode());
        EXPECT_EQ(shown.size, counted.size);
        EXPECT_EQ(shown.writeAge, counted.writeAge);
        const auto typeCounts = [](const std::vector<std::pair<QString, std::uint64_t>> &types) {
            std::map<QString, std::uint64_t> counts;
            for (const auto &[label, count] : types)
                counts[label.toCaseFolded()] += count;
            return counts;
        };
        EXPECT_EQ(typeCounts(shown.types), typeCounts(counted.types));
        EXPECT_EQ(typeCounts(shown.typeBytes), typeCounts(counted.typeBytes));
        // The lists show the tree as it is.
        for (int r = 0; r < list()->rowCount(); ++r)
            EXPECT_FALSE(tree().isRetired(list()->record(r).index()));
    }

    // RemoveChosen, waiting for the removal it started (if any) to end: whether one was.
    bool removeChosen(QAbstractItemView *grid, bool permanently)
    {
        QSignalSpy shown(window.get(), &TFormMain::scanShown);
        if (!window->RemoveChosen(grid, permanently))
            return false;
        EXPECT_TRUE(shown.wait(20000));
        return true;
    }

    QStringList listNames() const
    {
        QStringList names;
        for (int r = 0; r < list()->rowCount(); ++r)
            names << list()->record(r).text(FileName);
        names.sort();
        return names;
    }

    QTemporaryDir trash;
    QByteArray oldData;
    QStringList questions;
    bool answer = true;
};

TEST_F(EntryRemovalTest, TrashAndDeleteTouchWhatWasConfirmedAndTheFiguresFollow)
{
    // Refused: nothing changes on disk or in the window.
    answer = false;
    select({"a", "c.txt"});
    EXPECT_FALSE(removeChosen(window->VTList, false));
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].startsWith(QStringLiteral("Move these 2 entries (23.00 B) to the trash?")))
        << questions[0].toStdString();
    EXPECT_TRUE(QFileInfo::exists(QString::fromUtf8(fx.at("a/x"))));
    EXPECT_EQ(listNames(), (QStringList {"a", "b\uFFFD", "c.txt"}));

    answer = true;
    EXPECT_TRUE(removeChosen(window->VTList, false));
    EXPECT_FALSE(QFileInfo::exists(QString::fromUtf8(fx.at("a"))));
    EXPECT_FALSE(QFileInfo::exists(QString::fromUtf8(fx.at("c.txt"))));
    EXPECT_TRUE(QFileInfo::exists(trash.filePath(QStringLiteral("Trash/files/a/x"))));
    EXPECT_TRUE(QFileInfo::exists(trash.filePath(QStringLiteral("Trash/info/c.txt.trashinfo"))));
    EXPECT_EQ(listNames(), QStringList {"b\uFFFD"});
    EXPECT_TRUE(window->SB->text().startsWith(
        QStringLiteral("Moved 2 entries to the trash; 1 entry (0 files, 1 folder), 0.00 B")))
        << window->SB->text().toStdString();
    EXPECT_TRUE(window->Ctrl->statistics().types.empty());
    expectAsScannedAnew();

    // Deleted from the Total Tree, a folder whose name is not UTF-8; the scanned
    // folder itself is refused without a question.
    const QModelIndex top = static_cast<CatalogTreeModel *>(window->VT->model())->index(0, 0);
    window->VT->selectionModel()->select(
        top, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_FALSE(removeChosen(window->VT, true));
    EXPECT_EQ(questions.size(), 2);
    EXPECT_TRUE(window->SB->text().startsWith(QStringLiteral("The scanned folder itself cannot be removed")));
    select({"b\xff"});
    EXPECT_TRUE(removeChosen(window->VTList, true));
    ASSERT_EQ(questions.size(), 3);
    EXPECT_TRUE(questions[2].endsWith(QStringLiteral("It cannot be recovered.")))
        << questions[2].toStdString();
    EXPECT_FALSE(QFileInfo::exists(QString::fromUtf8(fx.path()) + QStringLiteral("/b\uFFFD")));
    EXPECT_EQ(::access(fx.at("b\xff").constData(), F_OK), -1);
    EXPECT_TRUE(listNames().isEmpty());
    expectAsScannedAnew();
}

TEST_F(EntryRemovalTest, RefreshReadsAFolderAgainInPlace)
{
    // Behind the window's back: a/ grows a file, c.txt goes.
    fx.makeFile("a/new", 1000);
    ASSERT_EQ(::unlink(fx.at("c.txt").constData()), 0);
    // The drill-down list of the smallest files, open but not on view.
    const auto sizeRows = [&] {
        QStringList names;
        for (const TCatalogNode &row :
            static_cast<NodeListModel *>(window->VTSize->model())->rows().records())
            names << row.text(FileName);
        names.sort();
        return names;
    };
    for (ChartPainter *painter : window->Ctrl->findChildren<ChartPainter *>()) {
        if (painter->chart() == window->SizeChart->chart())
            emit painter->pointClicked(0, QString());
    }
    ASSERT_EQ(sizeRows(), (QStringList {"c.txt", "x"}));
    window->pcTotal->setCurrentIndex(1);

    QSignalSpy shown(window.get(), &TFormMain::scanShown);
    select({"a"});
    window->Refresh(window->VTList, false);
    ASSERT_TRUE(shown.wait(20000));
    EXPECT_TRUE(window->SB->text().startsWith(QStringLiteral("Refreshed")))
        << window->SB->text().toStdString();
    // A list out of view keeps no rows of the old tree and is filled when shown.
    EXPECT_TRUE(sizeRows().isEmpty());
    window->pcTotal->setCurrentIndex(4);
    EXPECT_EQ(sizeRows(), (QStringList {"c.txt", "new", "x"}));
    // c.txt is still listed until the whole scan is read again.
    EXPECT_EQ(tree().node(tree().top()).size, 1000u + 3u + 20u);
    window->Refresh(nullptr, true);
    ASSERT_TRUE(shown.wait(20000));
    expectAsScannedAnew();
}

} // namespace

namespace {

// After an action the window shows what is on disk: an entry found gone is taken
// out, a folder become a file shows as the file, and a comparison made from a scan
// of this machine keeps that scan's actions for the entries it found.
TEST_F(EntryRemovalTest, TheTreeFollowsWhatIsOnDiskAfterAnAction)
{
    // Gone already (another window deleted it): taken out, not left with its size.
    ASSERT_EQ(::unlink(fx.at("c.txt").constData()), 0);
    select({"c.txt"});
    EXPECT_TRUE(removeChosen(window->VTList, true));
    EXPECT_EQ(listNames(), (QStringList {"a", "b\uFFFD"}));
    EXPECT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems.back().contains(QStringLiteral("it no longer exists")))
        << problems.back().toStdString();
    expectAsScannedAnew();

    // A folder become a file: Refresh of it shows the file that stands there now.
    ASSERT_EQ(std::system(("rm -r '" + fx.at("a").toStdString() + "' && echo 12345 > '"
                  + fx.at("a").toStdString() + "'")
                              .c_str()),
        0);
    QSignalSpy shown(window.get(), &TFormMain::scanShown);
    select({"a"});
    window->Refresh(window->VTList, false);
    ASSERT_TRUE(shown.wait(20000));
    EXPECT_TRUE(window->SB->text().contains(QStringLiteral("Refreshed"))) << window->SB->text().toStdString();
    ASSERT_GE(rowOf("a"), 0);
    EXPECT_TRUE(tree().isFile(list()->record(rowOf("a")).index()));
    expectAsScannedAnew();

    // Compared with an earlier scan file: the entries on disk are still removed.
    fx.makeFile("later.bin", 7);
    window->Refresh(nullptr, true);
    ASSERT_TRUE(shown.wait(20000));
    QTemporaryDir files;
    const QString saved = files.filePath(QStringLiteral("before.json"));
    ASSERT_EQ(window->ScanFiles->SaveScan(saved), QString());
    ASSERT_EQ(::unlink(fx.at("later.bin").constData()), 0);
    fx.makeFile("gone-later.bin", 2);
    window->Refresh(nullptr, true);
    ASSERT_TRUE(shown.wait(20000));
    QSignalSpy compared(window->ScanFiles, &ScanFileCommands::done);
    window->ScanFiles->CompareWith(saved);
    ASSERT_TRUE(compared.wait(20000));
    ASSERT_NE(tree().comparison(), nullptr);
    EXPECT_FALSE(window->ScanFiles->showsStoredScan());
    // An entry only the earlier scan has is nowhere to be removed.
    select({"later.bin"});
    EXPECT_TRUE(removeChosen(window->VTList, true));
    EXPECT_TRUE(problems.back().contains(QStringLiteral("it is only in the earlier scan")))
        << problems.back().toStdString();
    select({"gone-later.bin"});
    EXPECT_TRUE(removeChosen(window->VTList, true));
    EXPECT_FALSE(QFileInfo::exists(QString::fromUtf8(fx.at("gone-later.bin"))));
}

} // namespace

namespace {

// A command added while the program runs, as a user's own command would be: it shows
// after the others in the places it names, a separator before it, takes its keys, and
// acts only on the entries it applies to, asking first when it has a question.
TEST_F(EntryCommandsTest, ACommandAddedLaterIsOneRowAndItsAction)
{
    std::vector<std::vector<NodeIndex>> ran;
    QStringList asked;
    bool answer = false;
    window->confirmRemoval = [&](const QString &question) {
        asked << question;
        return answer;
    };
    EntryCommand files;
    files.id = QStringLiteral("count-files");
    files.label = QStringLiteral("Co&unt Files");
    files.keys = QKeySequence(Qt::CTRL | Qt::Key_U);
    files.appliesTo = FileEntries;
    files.targets = EntryTargets::Chosen;
    files.question = [](const CatalogTree &, const std::vector<NodeIndex> &nodes) {
        return QStringLiteral("Count %1?").arg(nodes.size());
    };
    files.group = 3;
    files.nothingChosen = QStringLiteral("Choose the files first");
    files.run = [&](QAbstractItemView *, const std::vector<NodeIndex> &nodes) { ran.push_back(nodes); };
    QAction *action = window->Actions->add(files);
    ASSERT_EQ(window->Actions->action(QStringLiteral("count-files")), action);
    EXPECT_EQ(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_U));

    // Places: the Edit menu and the rows' menu end with a separator and the new row;
    // the File menu, which it does not name, is as it was.
    const auto texts = [](const QList<QAction *> &actions) {
        QStringList list;
        for (QAction *a : actions)
            list << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return list;
    };
    QStringList edit;
    QStringList file;
    for (QAction *menu : window->menuBar()->actions()) {
        if (menu->text() == QStringLiteral("&Edit"))
            edit = texts(menu->menu()->actions());
        if (menu->text() == QStringLiteral("&File"))
            file = texts(menu->menu()->actions());
    }
    EXPECT_EQ(edit,
        (QStringList {"&Open", "Open Containing &Folder", "&Copy Path", "-", "Move to &Trash",
            "&Delete Permanently", "-", "Co&unt Files"}));
    EXPECT_FALSE(file.contains(QStringLiteral("Co&unt Files")));
    QStringList rows;
    QTimer::singleShot(0, [&] {
        if (QWidget *menu = QApplication::activePopupWidget()) {
            rows = texts(menu->actions());
            menu->close();
        }
    });
    window->pcTotal->setCurrentIndex(1);
    window->VTList->setFocus();
    window->VTList->setCurrentIndex(list()->index(0, 0));
    QTest::keyClick(window->VTList, Qt::Key_Menu);
    EXPECT_EQ(rows,
        (QStringList {"&Open", "Open Containing &Folder", "&Copy Path", "-", "Move to &Trash",
            "&Delete Permanently", "-", "&Refresh", "-", "Co&unt Files"}));

    // Refused where it does not apply, asked first where it does.
    const struct
    {
        std::initializer_list<const char *> rows;
        bool yes;
        QString status; // empty: it ran
    } cases[] = {
        {{}, true, QStringLiteral("Choose the files first")},
        {{"a", "c.txt"}, true, QStringLiteral("Count Files does not act on folders")},
        {{"c.txt"}, false, QStringLiteral("-")},
        {{"c.txt"}, true, QString()},
    };
    for (const auto &c : cases) {
        select(c.rows);
        window->SB->setText(QStringLiteral("-"));
        answer = c.yes;
        asked.clear();
        ran.clear();
        action->trigger();
        EXPECT_EQ(window->SB->text(), c.status.isEmpty() ? QStringLiteral("-") : c.status);
        EXPECT_EQ(ran.size(), c.status.isEmpty() ? 1u : 0u);
        EXPECT_EQ(asked.size(), c.status == QStringLiteral("-") || c.status.isEmpty() ? 1 : 0);
    }
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(tree().nameBytes(ran.front().front()), "c.txt");

    // The scanned folder itself, for a command that does not apply to it.
    EntryCommand top = files;
    top.id = QStringLiteral("count-top");
    top.label = QStringLiteral("Count &Below");
    top.keys = {};
    top.appliesTo = FolderEntries;
    top.targets = EntryTargets::WholeScan;
    top.question = nullptr;
    window->Actions->add(top)->trigger();
    EXPECT_EQ(window->SB->text(), QStringLiteral("Count Below does not act on the scanned folder"));
}

} // namespace
