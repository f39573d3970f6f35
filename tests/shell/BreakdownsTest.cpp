// The breakdowns in the real window, offscreen: slice clicks fill the drill-down
// lists, the chart switches redraw, "return" goes back, the folder chart opens a
// child, and a chart that cannot be saved says so.

#include "CatalogFields.h"
#include "CatalogTreeModel.h"
#include "ChartPainter.h"
#include "ExportFile.h"
#include "Fixture.h"
#include "FlatListView.h"
#include "FolderPicker.h"
#include "ListTotalLabel.h"
#include "NodeListModel.h"
#include "TConfig.h"
#include "TFolvaneCtrl.h"
#include "TFormMain.h"
#include "WindowTest.h"

#include <gtest/gtest.h>

#include <QAbstractSeries>
#include <QChart>
#include <QChartView>
#include <QFileInfo>
#include <QLabel>
#include <QPieSeries>
#include <QPieSlice>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

namespace {

// Each test starts with a window scanned over one fixture folder. The helpers find the
// ChartPainter behind a chart view, emit its click, find a child of the current node by name, and
// read the file names a drill-down list shows.
class BreakdownsTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // sub/ { big.bin 20,000 B, a.TXT 5 B, b.txt 7 B }, c.log 50,000 B
        fx.makeFolder("sub");
        fx.makeFile("sub/big.bin", 20000);
        fx.makeFile("sub/a.TXT", 5);
        fx.makeFile("sub/b.txt", 7);
        fx.makeFile("c.log", 50000);
        // b.txt was last read 10 days ago: access bucket 3 ("one month").
        const std::time_t now = std::time(nullptr);
        // utimensat takes the access time first and the modification time second: access is set 10
        // × 86400 seconds back, and modification to now.
        const struct timespec times[2] = {{now - 10 * 86400, 0}, {now, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, fx.at("sub/b.txt").constData(), times, 0), 0);
        // The times are set before the window opens and scans the folder, so the scan reads them.
        openWindow();
        openFolder(QString::fromUtf8(fx.path()));
    }

    // Finds the painter by the chart it draws, among the ChartPainter objects under the
    // controller, or returns nullptr if none draws that chart.
    ChartPainter *painterOf(QChartView *view) const
    {
        for (ChartPainter *painter : window->Ctrl->findChildren<ChartPainter *>()) {
            if (painter->chart() == view->chart())
                return painter;
        }
        return nullptr;
    }

    // Stands in for a click on a slice by emitting the painter's pointClicked with the slice's
    // index. The tests pass a label for the type and folder charts.
    void click(QChartView *view, int point, const QString &label = QString())
    {
        ChartPainter *painter = painterOf(view);
        ASSERT_NE(painter, nullptr);
        emit painter->pointClicked(point, label);
    }

    // The child of the current node that has the name.
    NodeIndex childNamed(const QString &name) const
    {
        const auto tree = static_cast<CatalogTreeModel *>(window->VT->model())->scan();
        const NodeIndex current = window->Ctrl->CurrentNode();
        for (std::uint32_t row = 0; row < tree->childCount(current); ++row) {
            // A node's children lie in a row, so the child at row r is firstChild + r.
            const NodeIndex child = tree->node(current).firstChild + row;
            if (tree->name(child) == name)
                return child;
        }
        return NoNode;
    }

    static QStringList names(QAbstractItemView *list)
    {
        QStringList out;
        for (const TCatalogNode &row : static_cast<NodeListModel *>(list->model())->rows().records())
            out << row.text(FileName);
        // Sorted, so the comparison does not depend on the order in which the list shows its rows.
        out.sort();
        return out;
    }
};

TEST_F(BreakdownsTest, SliceClicksFillTheirListsAndShowThem)
{
    // Size bucket 1 holds 10,000 to 99,999 bytes.
    click(window->SizeChart, 1);
    // Page 1 of the size stack is its drill-down list and page 0 the chart, as the return test
    // checks.
    EXPECT_EQ(window->pcSize->currentIndex(), 1);
    EXPECT_EQ(names(window->VTSize), (QStringList {"big.bin", "c.log"}));

    // The type slice lists every file it counted, whatever the letter case.
    const auto &types = window->Ctrl->statistics().types;
    int txt = -1;
    // Finds the index of the slice labelled TXT. It counts both a.TXT and b.txt, so extensions
    // that differ only in letter case share one slice.
    for (std::size_t i = 0; i < types.size(); ++i)
        txt = types[i].first == QLatin1String("TXT") ? int(i) : txt;
    ASSERT_GE(txt, 0);
    EXPECT_EQ(types[std::size_t(txt)].second, 2u);
    click(window->TypeChart, txt, QStringLiteral("TXT"));
    EXPECT_EQ(window->pcType->currentIndex(), 1);
    EXPECT_EQ(names(window->VTType), (QStringList {"a.TXT", "b.txt"}));

    // Ages of the time kind chosen: last access, bucket 3.
    window->sbAccess->click();
    click(window->AgeChart, 3);
    EXPECT_EQ(window->pcAge->currentIndex(), 1);
    EXPECT_EQ(names(window->VTAge), (QStringList {"b.txt"}));

    // Moving elsewhere keeps a list on view as it was.
    window->Ctrl->OpenChild(childNamed("sub"));
    // The list still holds c.log, which is not below sub, so it was left as it was.
    EXPECT_EQ(names(window->VTSize), (QStringList {"big.bin", "c.log"}));
}

// "By Size" measures the extensions by their bytes (a count is the default) and its
// slices list the same files as the count's.
TEST_F(BreakdownsTest, TypesBySizeShowBytesPerExtensionWithTheSameLists)
{
    const auto pointsOf = [this] {
        QStringList points;
        for (const ChartPoint &p : painterOf(window->TypeChart)->points())
            points << QStringLiteral("%1=%2").arg(p.label).arg(p.value);
        return points;
    };
    EXPECT_FALSE(window->tbTypeBySize->isChecked());
    EXPECT_EQ(window->tbTypeBySize->accessibleName(), QStringLiteral("By Size"));
    EXPECT_FALSE(window->tbTypeBySize->toolTip().isEmpty());
    // By count, TXT leads with its 2 files, then bin and log with one each.
    EXPECT_EQ(pointsOf(), (QStringList {"TXT=2", "bin=1", "log=1"}));

    window->tbTypeBySize->click();
    // By size the order goes by bytes: log 50,000, bin 20,000, TXT 5 + 7 = 12. The mark's share is
    // 50,000 of 70,012 bytes, which is 71.4%.
    EXPECT_EQ(pointsOf(), (QStringList {"log=50000", "bin=20000", "TXT=12"}));
    EXPECT_EQ(painterOf(window->TypeChart)->markText(0), QStringLiteral("log  71.4%"));
    // TXT is now at index 2, and its list still holds the same two files.
    click(window->TypeChart, 2, QStringLiteral("TXT"));
    EXPECT_EQ(names(window->VTType), (QStringList {"a.TXT", "b.txt"}));

    window->tbTypeBySize->click();
    EXPECT_EQ(pointsOf(), (QStringList {"TXT=2", "bin=1", "log=1"}));
}

// "By Size" on the size chart, as on the type chart: the ranges, named by their
// bounds, measured by their files' bytes; tips and the drill-down list's total line
// give files, bytes and share.
TEST_F(BreakdownsTest, SizesBySizeNameTheRangesAndTotalTheirLists)
{
    const auto pointsOf = [this] {
        QStringList points;
        for (const ChartPoint &p : painterOf(window->SizeChart)->points())
            points << QStringLiteral("%1=%2").arg(p.label).arg(p.value);
        return points;
    };
    // Range names put an en dash, with a space on each side, between their bounds.
    const QString dash = QStringLiteral(" \u2013 ");
    EXPECT_FALSE(window->tbSizeBySize->isChecked());
    EXPECT_EQ(window->tbSizeBySize->accessibleName(), QStringLiteral("By Size"));
    EXPECT_NE(window->tbSizeBySize->toolTip(), window->tbTypeBySize->toolTip());
    const QStringList byCount = pointsOf();
    // Seven ranges by count: 0 to 10 KB holds a.TXT and b.txt, 10 KB to 100 KB holds big.bin and
    // c.log, and nothing lies above 1 GB.
    ASSERT_EQ(byCount.size(), 7);
    EXPECT_EQ(byCount.first(), QStringLiteral("0") + dash + QStringLiteral("10 KB=2"));
    EXPECT_EQ(byCount.at(1), QStringLiteral("10 KB") + dash + QStringLiteral("100 KB=2"));
    EXPECT_EQ(byCount.last(), QStringLiteral("above 1 GB=0"));
    ChartPainter *sizes = painterOf(window->SizeChart);
    // 70,000 bytes / 1024 = 68.36 KB, and 2 of the 4 files give the 50.0% share.
    EXPECT_EQ(sizes->tipText(1),
        QStringLiteral("10 KB") + dash + QStringLiteral("100 KB: 2 files, 68.36 KB (50.0%)"));

    window->tbSizeBySize->click();
    EXPECT_EQ(window->SizeChart->chart()->title(), QStringLiteral("File Size Chart by Size"));
    EXPECT_EQ(pointsOf().mid(0, 2),
        (QStringList {QStringLiteral("0") + dash + QStringLiteral("10 KB=12"),
            QStringLiteral("10 KB") + dash + QStringLiteral("100 KB=70000")}));
    // By size, the first range weighs 12 bytes of 70,012, about 0.017%, shown as under 0.1%. The
    // tip still counts its 2 files.
    EXPECT_EQ(
        sizes->tipText(0), QStringLiteral("0") + dash + QStringLiteral("10 KB: 2 files, 12.00 B (<0.1%)"));
    click(window->SizeChart, 1);
    EXPECT_EQ(names(window->VTSize), (QStringList {"big.bin", "c.log"}));
    auto *total = window->pcSize->widget(1)->findChild<ListTotalLabel *>();
    ASSERT_NE(total, nullptr);
    // The total adds its rows: 20,000 + 50,000 bytes, which is 68.36 KB.
    EXPECT_EQ(total->text(), QStringLiteral("Total: 2 files, 68.36 KB"));
    window->tbSizeBySize->click();
    EXPECT_EQ(pointsOf(), byCount);

    // The type chart's tips and list total alike.
    EXPECT_EQ(painterOf(window->TypeChart)->tipText(2), QStringLiteral("log: 1 file, 48.83 KB (25.0%)"));
    click(window->TypeChart, 0, QStringLiteral("TXT"));
    EXPECT_EQ(window->pcType->widget(1)->findChild<ListTotalLabel *>()->text(),
        QStringLiteral("Total: 2 files, 12.00 B"));
}

TEST_F(BreakdownsTest, AClickedSliceTakesItsTipAlong)
{
    // Slice 1 of the pie is the 10 KB to 100 KB range.
    auto *pie = qobject_cast<QPieSeries *>(window->SizeChart->chart()->series().value(0));
    ASSERT_NE(pie, nullptr);
    QPieSlice *slice = pie->slices().value(1);
    ASSERT_NE(slice, nullptr);
    window->show();
    // Walks up from the chart to whichever ancestor is a page of pcTotal and makes it current, so
    // the chart is visible and can show a tooltip.
    for (QWidget *page = window->SizeChart; page != nullptr; page = page->parentWidget()) {
        if (window->pcTotal->indexOf(page) >= 0)
            window->pcTotal->setCurrentWidget(page);
    }
    ASSERT_TRUE(window->SizeChart->isVisible());
    emit slice->hovered(true);
    ASSERT_TRUE(QToolTip::isVisible());
    // The click puts the list page over the chart, and the tip shown while hovering must go with
    // it.
    emit slice->clicked();
    EXPECT_EQ(window->pcSize->currentIndex(), 1);
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000)); // a tip fades out
    // Qt Charts reports the pointer leaving and entering the slice again once the list covers it.
    emit slice->hovered(false);
    emit slice->hovered(true);
    EXPECT_FALSE(QToolTip::isVisible());
}

TEST_F(BreakdownsTest, BarWhileAccessIsDownDrawsAccessAgesAsBars)
{
    window->sbAccess->click();
    window->tbBar->click();
    const QList<QAbstractSeries *> series = window->AgeChart->chart()->series();
    ASSERT_FALSE(series.isEmpty());
    EXPECT_NE(series.first()->type(), QAbstractSeries::SeriesTypePie);
    const QList<ChartPoint> &points = painterOf(window->AgeChart)->points();
    const std::vector<std::uint64_t> &access = window->Ctrl->statistics().accessAge;
    // Every file has an access time: no slice for files without one.
    ASSERT_EQ(points.size() + 1, qsizetype(access.size()));
    EXPECT_EQ(access.back(), 0u);
    // Each bucket but the last, the one for files without an access time, is charted with its
    // count as a bar.
    for (std::size_t i = 0; i + 1 < access.size(); ++i)
        EXPECT_EQ(points[qsizetype(i)].value, double(access[i]))
            << "bucket " << i << " " << points[qsizetype(i)].label.toStdString();
    EXPECT_EQ(points.last().label, QStringLiteral("above one year"));
}

TEST_F(BreakdownsTest, ReturnShowsTheChartAgainWithoutRedrawingIt)
{
    click(window->SizeChart, 1);
    // The same series objects after return mean the chart was not rebuilt.
    const QList<QAbstractSeries *> before = window->SizeChart->chart()->series();
    QWidget *listPage = window->pcSize->widget(1);
    QAction *back = nullptr;
    // Finds the list page's toolbar action whose text is return.
    for (QAction *action : listPage->findChild<QToolBar *>()->actions())
        back = action->text() == QLatin1String("return") ? action : back;
    ASSERT_NE(back, nullptr);
    back->trigger();
    EXPECT_EQ(window->pcSize->currentIndex(), 0);
    EXPECT_EQ(window->SizeChart->chart()->series(), before);
}

TEST_F(BreakdownsTest, TheFolderChartOpensTheClickedChild)
{
    const QList<ChartPoint> &points = painterOf(window->ChartFile)->points();
    int sub = -1;
    for (int i = 0; i < points.size(); ++i)
        sub = points[i].label == QLatin1String("sub") ? i : sub;
    ASSERT_GE(sub, 0);
    click(window->ChartFile, sub, QStringLiteral("sub"));
    // Opening the child sets the path label to the folder's path plus /sub.
    EXPECT_EQ(window->lbPath->text(), QString::fromUtf8(fx.path()) + QStringLiteral("/sub"));
}

TEST_F(BreakdownsTest, HugeFoldersChartTheirLargestEntriesAndShareTheRest)
{
    Fixture wide;
    for (int i = 1; i <= 150; ++i)
        wide.makeFile("f" + QByteArray::number(i), std::uint64_t(i));
    QSignalSpy shown(window.get(), &TFormMain::scanShown);
    window->ScanPath(wide.path());
    // Waits up to 20 seconds for scanShown from the new scan.
    ASSERT_TRUE(shown.wait(20000));

    const QList<ChartPoint> &points = painterOf(window->ChartFile)->points();
    // 100 points: the 99 largest entries, f52 to f150, and one slice for the other 51, f1 to f51,
    // whose sizes add up to 51 × 52 / 2 = 1326 bytes.
    ASSERT_EQ(points.size(), 100);
    EXPECT_EQ(points.last().label, QStringLiteral("51 other entries"));
    EXPECT_EQ(points.last().value, double(51 * 52 / 2)); // f1 .. f51
    for (int i = 0; i < 99; ++i)
        EXPECT_GE(points[i].value, 52.0) << points[i].label.toStdString();
    // The shared slice opens nothing.
    const QString path = window->lbPath->text();
    click(window->ChartFile, 99, points.last().label);
    EXPECT_EQ(window->lbPath->text(), path);
}

TEST_F(BreakdownsTest, AChartThatCannotBeSavedSaysWhyAndWritesNothing)
{
    // A folder no one may write, root included: a read-only mount.
    Fixture target;
    target.makeFolder("ro");
    const QByteArray ro = target.at("ro");
    // Mounts a read-only tmpfs of 64 KB over the folder. Mounting needs privileges, so the test
    // skips where it fails.
    if (::mount("tmpfs", ro.constData(), "tmpfs", MS_RDONLY, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a read-only file system here";
    const QString file = QString::fromUtf8(ro) + QStringLiteral("/chart.bmp");
    // The file dialog hook answers the path inside the mount every time, and the message hook
    // collects each message as "caption: text".
    SetExportFileDialogForTests(
        [file](QWidget *, const QString &, const QString &, const QString &) { return file; });
    QStringList messages;
    SetExportMessageForTests([&messages](QMessageBox::Icon, const QString &caption, const QString &text) {
        messages << caption + QStringLiteral(": ") + text;
    });
    // Unmounts right after saving and before any assertion, so a failing ASSERT cannot return with
    // the mount left in place.
    SaveChart(window.get(), window->SizeChart);
    ::umount(ro.constData());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_FALSE(messages.first().contains(QStringLiteral("Export Finished")));
    EXPECT_TRUE(messages.first().contains(file)) << messages.first().toStdString();
    // The system's error text for a read-only file system must reach the message, and no file may
    // be left behind.
    EXPECT_TRUE(messages.first().contains(QStringLiteral("Read-only file system")))
        << messages.first().toStdString();
    EXPECT_FALSE(QFileInfo::exists(file));
}

} // namespace
