// Under a dark desktop palette the window stays readable: cells that set their own
// pale background set a dark text colour with it, and the current path is drawn in a
// colour that stands out from the window's.

#include "CatalogTreeModel.h"
#include "FlatListView.h"
#include "TFormMain.h"
#include "WindowTest.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBrush>
#include <QLabel>
#include <QPalette>
#include <QScopeGuard>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <cmath>

namespace {

// The contrast ratio of two colours as WCAG defines it: 1 (none) to 21.
double contrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QPalette darkPalette()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    dark.setColor(QPalette::AlternateBase, QColor(0x42, 0x42, 0x42));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ButtonText, Qt::white);
    dark.setColor(QPalette::ToolTipBase, QColor(0xff, 0xff, 0xdc)); // tooltips often stay pale
    dark.setColor(QPalette::ToolTipText, Qt::black);
    return dark;
}

using DarkPaletteTest = WindowTest;

TEST_F(DarkPaletteTest, PaleCellsKeepDarkTextAndThePathReadsOnTheWindow)
{
    const QPalette before = QApplication::palette();
    const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
    QApplication::setPalette(darkPalette());
    fx.makeFile("a.txt", 10);
    fx.makeFolder("b");
    openWindow();
    openFolder(QString::fromUtf8(fx.path()));

    int pale = 0;
    for (QAbstractItemView *grid : window->grids()) {
        const QModelIndex row =
            grid == window->VT ? grid->model()->index(0, 0, {}) : grid->model()->index(0, 0);
        if (!row.isValid())
            continue; // the drill-down lists hold nothing yet
        for (int column = 0; column < grid->model()->columnCount(); ++column) {
            const QModelIndex cell = row.siblingAtColumn(column);
            const QVariant background = cell.data(Qt::BackgroundRole);
            if (!background.isValid())
                continue;
            const QColor back = background.value<QBrush>().color();
            const QVariant foreground = cell.data(Qt::ForegroundRole);
            ASSERT_TRUE(foreground.isValid()) << "column " << column;
            EXPECT_GE(contrast(foreground.value<QBrush>().color(), back), 4.5) << "column " << column;
            pale += back.lightness() > 200;
        }
    }
    EXPECT_GT(pale, 0) << "the read-only columns keep their pale background";

    const QColor path = window->lbPath->palette().color(QPalette::WindowText);
    EXPECT_GE(contrast(path, window->palette().color(QPalette::Window)), 4.5) << path.name().toStdString();
    EXPECT_NE(path, QColor(Qt::white)) << "the path keeps a colour of its own";

    // Back on a light palette, the path is blue as ever.
    QApplication::setPalette(before);
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return window->lbPath->palette().color(QPalette::WindowText) == QColor(Qt::blue); }, 2000))
        << window->lbPath->palette().color(QPalette::WindowText).name().toStdString() << " on "
        << QApplication::palette(window.get()).color(QPalette::Window).name().toStdString();
}

} // namespace
