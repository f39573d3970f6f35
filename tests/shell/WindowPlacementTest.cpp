// Where the main window opens: the first size where the screen holds it, cut to the
// screen's available area otherwise (at any scale factor), and the size and place the
// user left it in, remembered beside the configuration, where they still fit.

#include "WindowPlacement.h"
#include "TFormMain.h"
#include "UserState.h"
#include "WindowTest.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTest>

#include <cmath>

namespace {

// The logical pixels of a screen of `physical` pixels at a scale factor, as Qt gives them.
QRect logical(QRect physical, double scale)
{
    return QRect(int(std::floor(physical.x() / scale)), int(std::floor(physical.y() / scale)),
        int(std::floor(physical.width() / scale)), int(std::floor(physical.height() / scale)));
}

TEST(WindowPlacement, TheFirstWindowKeepsItsSizeWhereItFitsAndNeverExceedsTheScreen)
{
    const struct
    {
        const char *what;
        QRect screen; // available area, physical pixels
        double scale;
        QMargins frame;
        QRect inside; // what the window gets, logical pixels
    } cases[] = {
        {"1600×1000 at 1", {0, 0, 1600, 1000}, 1, {}, {333, 255, 934, 490}},
        {"1600×1000 at 2: 800×500 logical", {0, 0, 1600, 1000}, 2, {}, {0, 5, 800, 490}},
        {"1600×1000 at 2 with a frame", {0, 0, 1600, 1000}, 2, {2, 24, 2, 2}, {2, 24, 796, 474}},
        {"1920×1080 at 1.5", {0, 0, 1920, 1080}, 1.5, {}, {173, 115, 934, 490}},
        {"1366×768 at 1 with a frame", {0, 0, 1366, 768}, 1, {4, 30, 4, 4}, {216, 152, 934, 490}},
        {"1280×720 at 2: 640×360 logical", {0, 0, 1280, 720}, 2, {}, {0, 0, 640, 360}},
        {"a panel on top, a second screen", {1600, 32, 1280, 688}, 1, {}, {1773, 131, 934, 490}},
        {"a narrow screen keeps the height", {0, 0, 900, 1000}, 1, {}, {0, 255, 900, 490}},
    };
    for (const auto &c : cases) {
        const QRect available = logical(c.screen, c.scale);
        const QRect inside = WindowPlacement::Fitted(WindowPlacement::FirstSize, available, c.frame);
        EXPECT_EQ(inside, c.inside) << c.what;
        EXPECT_TRUE(available.contains(inside.marginsAdded(c.frame))) << c.what;
    }
}

TEST(WindowPlacement, ARememberedPlaceFitsWhenOneScreenHoldsItWithItsFrame)
{
    const QList<QRect> screens {{0, 0, 1600, 1000}, {1600, 0, 1280, 720}};
    const struct
    {
        const char *what;
        QRect geometry;
        QMargins frame;
        bool fits;
    } cases[] = {
        {"inside the first", {100, 100, 934, 490}, {}, true},
        {"inside the second", {1700, 50, 900, 600}, {}, true},
        {"the whole first screen", {0, 0, 1600, 1000}, {}, true},
        {"its frame over the top edge", {100, 10, 934, 490}, {0, 24, 0, 0}, false},
        {"across both screens", {1200, 100, 934, 490}, {}, false},
        {"taller than the second", {1700, 0, 900, 800}, {}, false},
        {"on a screen no longer there", {3000, 100, 934, 490}, {}, false},
        {"nothing remembered", {}, {}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WindowPlacement::FitsOneScreen(c.geometry, c.frame, screens), c.fits) << c.what;
}

class RememberedWindowTest : public WindowTest
{
protected:
    QRect available() const { return QGuiApplication::primaryScreen()->availableGeometry(); }
    // The first window on the test screen, with the frame the platform gives it.
    QRect firstWindow() const
    {
        const QRect inside = window->geometry();
        const QRect outside = window->frameGeometry();
        const QMargins frame(inside.left() - outside.left(), inside.top() - outside.top(),
            outside.right() - inside.right(), outside.bottom() - inside.bottom());
        return WindowPlacement::Fitted(WindowPlacement::FirstSize, available(), frame);
    }
    QString stateFile() const { return configDir.filePath(QStringLiteral("FolvaneState.ini")); }
};

TEST_F(RememberedWindowTest, TheSizeAndPlaceTheUserLeftComeBackWhereTheyFit)
{
    // Nothing remembered: the first window, as far as the test screen holds it.
    openWindow();
    EXPECT_EQ(window->geometry(), firstWindow());
    EXPECT_TRUE(available().contains(window->frameGeometry()));

    const QRect chosen(40, 30, 620, 410);
    window->setGeometry(chosen);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->geometry() == chosen; }, 2000));
    window->close();
    EXPECT_TRUE(QFile::exists(stateFile()));
    window.reset();
    openWindow();
    EXPECT_EQ(window->geometry(), chosen);
    EXPECT_FALSE(window->isMaximized());

    // Maximized, it comes back maximized, its size and place for unmaximizing kept.
    window->showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->isMaximized(); }, 2000));
    window->close();
    EXPECT_EQ(UserState::value(QStringLiteral("window/geometry")).toRect(), chosen);
    window.reset();
    openWindow();
    EXPECT_TRUE(window->isMaximized());
    window->showNormal();
    window->close();
    window.reset();

    // A place off every screen (a screen since unplugged) is not restored.
    UserState::setValue(QStringLiteral("window/geometry"), QRect(5000, 100, 620, 410));
    openWindow();
    EXPECT_EQ(window->geometry(), firstWindow());
    window.reset();
    // Nor a size the screen cannot hold.
    UserState::setValue(QStringLiteral("window/geometry"), QRect(0, 0, 4000, 3000));
    openWindow();
    EXPECT_EQ(window->geometry(), firstWindow());
}

} // namespace
