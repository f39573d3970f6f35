// The shell's small windows: wait dialog, About, help and links, folder picker,
// command icons.

#include "ChildWidgets.h"
#include "CommandIcons.h"
#include "CommandOutput.h"
#include "DesktopFixture.h"
#include "Fixture.h"
#include "FolderPath.h"
#include "FolderPicker.h"
#include "HelpPage.h"
#include "TFormAbout.h"
#include "TWaitForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace {

// Records the URLs the desktop would have opened, instead of starting a browser.
class OpenerRecorder
{
public:
    // Swaps the desktop's URL opener for one that records each URL and answers with result, so no
    // browser or mail program ever starts.
    explicit OpenerRecorder(bool result = true)
    {
        SetUrlOpenerForTests([this, result](const QUrl &url) {
            opened.push_back(url);
            return result;
        });
    }
    // Puts the default opener back and also resets the maker addresses, so tests that set
    // addresses leave nothing behind for the next test.
    ~OpenerRecorder()
    {
        SetUrlOpenerForTests({});
        ResetMakerAddressesForTests();
    }
    OpenerRecorder(const OpenerRecorder &) = delete;
    OpenerRecorder &operator=(const OpenerRecorder &) = delete;

    std::vector<QUrl> opened;
};

} // namespace

// ---------------------------------------------------------------------------------------
// Wait dialog

TEST(WaitForm, StartsHiddenWithItsTextsAndWithoutCancel)
{
    QWidget owner;
    TWaitForm wait(&owner);
    EXPECT_FALSE(wait.isVisible());
    // Its laid-out size, or wider where the font needs it for the message on one line.
    EXPECT_EQ(wait.height(), 84);
    // Only a lower bound on the width, since the font may need more room to fit the message on one
    // line.
    EXPECT_GE(wait.width(), 376);
    const Qt::WindowFlags flags = wait.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(wait.windowType(), Qt::Tool);
    // Modal to its owner window only; without an owner, below, the dialog blocks the whole
    // application.
    EXPECT_EQ(wait.windowModality(), Qt::WindowModal);
    EXPECT_EQ(
        label(wait, "Label1")->text(), QStringLiteral("This will take a few minutes.Please be patient..."));
    EXPECT_EQ(label(wait, "Label2")->text(), QStringLiteral("..."));
    EXPECT_EQ(button(wait, "SpeedButton1")->text(), QStringLiteral("Cancel"));
    EXPECT_TRUE(button(wait, "SpeedButton1")->isHidden());
    EXPECT_FALSE(wait.isAnimating());

    TWaitForm ownerless;
    EXPECT_EQ(ownerless.windowModality(), Qt::ApplicationModal);
}

TEST(WaitForm, ShowAndHideFollowTheArguments)
{
    QWidget owner;
    TWaitForm wait(&owner);
    QPushButton *cancel = button(wait, "SpeedButton1");

    wait.ShowWait(false, false); // hidden already: nothing happens
    EXPECT_FALSE(wait.isVisible());

    struct Case
    {
        bool cancelVisible;
    };
    // The three showings follow each other without a hide, so after the first each one is a repeat
    // showing while visible, and the Cancel button follows the latest argument both ways.
    for (const Case c : {Case {false}, Case {true}, Case {false}}) {
        wait.ShowWait(true, c.cancelVisible);
        EXPECT_TRUE(wait.isVisible());
        EXPECT_EQ(cancel->isVisible(), c.cancelVisible);
        EXPECT_TRUE(wait.isAnimating());
    }
    // Showing again while up only changes the button.
    wait.ShowWait(true, true);
    // Still visible, and Cancel now shown.
    EXPECT_TRUE(wait.isVisible());
    EXPECT_TRUE(cancel->isVisible());

    // When hiding, the Cancel argument has no effect; hiding an already hidden dialog is likewise
    // harmless.
    wait.ShowWait(false, true);
    EXPECT_FALSE(wait.isVisible());
    EXPECT_FALSE(wait.isAnimating());
    wait.ShowWait(false, false);
    EXPECT_FALSE(wait.isVisible());
}

TEST(WaitForm, StatusLineIsKeptBetweenUsesAndLongTextsAreElided)
{
    TWaitForm wait;
    QLabel *status = label(wait, "Label2");

    // Text set while hidden is kept and shown at the next showing; it also survives a hide and
    // show.
    wait.SetWaitText(QStringLiteral("Loading info..")); // while hidden
    EXPECT_EQ(status->text(), QStringLiteral("Loading info.."));
    wait.ShowWait(true, false);
    EXPECT_EQ(status->text(), QStringLiteral("Loading info.."));
    wait.SetWaitText(QStringLiteral("Export to file.."));
    wait.ShowWait(false, false);
    wait.ShowWait(true, false);
    EXPECT_EQ(status->text(), QStringLiteral("Export to file.."));
    // A text that fits gets no tooltip.
    EXPECT_TRUE(status->toolTip().isEmpty());

    // A deep folder: the start and the end of the path stay, the middle gives way.
    const QString deep = QStringLiteral("/home/user/") + QStringLiteral("very-long-folder-name/").repeated(20)
        + QStringLiteral("last");
    // waitText keeps the full path, while the label shows a version elided in the middle that fits
    // its width, and the full path becomes the tooltip.
    wait.SetWaitText(deep);
    EXPECT_EQ(wait.waitText(), deep);
    EXPECT_LE(status->fontMetrics().horizontalAdvance(status->text()), status->width());
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("/home/")));
    EXPECT_TRUE(status->text().endsWith(QStringLiteral("last")));
    EXPECT_EQ(status->toolTip(), deep);

    // An empty text clears the line.
    wait.SetWaitText(QString());
    EXPECT_EQ(status->text(), QString());
    wait.ShowWait(false, false);
}

TEST(WaitForm, CancelSignalsOnceAndIsArmedAgainByTheNextShowing)
{
    TWaitForm wait;
    QSignalSpy cancelled(&wait, &TWaitForm::cancelRequested);
    QPushButton *cancel = button(wait, "SpeedButton1");

    wait.ShowWait(true, true);
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_EQ(cancelled.count(), 1);
    // After one click the button turns disabled but keeps its text, so it cannot send a second
    // request.
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
    QTest::mouseClick(cancel, Qt::LeftButton); // disabled: no second request
    EXPECT_EQ(cancelled.count(), 1);

    wait.ShowWait(false, false);
    // Hiding and showing again re-enables Cancel, so a new request can be sent.
    wait.ShowWait(true, true);
    EXPECT_TRUE(cancel->isEnabled());
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_EQ(cancelled.count(), 2);
    wait.ShowWait(false, false);
}

namespace {

// The frame number wraps every FrameCount frames, so a single reading proves nothing:
// the steps are summed from readings taken far more often than a frame lasts, which
// also counts frames past a wrap.
class FrameSteps
{
public:
    // Starts from the frame showing now, so only later steps count.
    explicit FrameSteps(const TWaitForm &wait) : m_wait(wait), m_last(wait.animationFrame()) { }

    // Runs the event loop for about ms milliseconds; the steps taken meanwhile.
    int during(int ms)
    {
        // The condition is never met, so the loop runs for the whole ms.
        return run(ms, [] { return false; });
    }

    // Runs the event loop until at least wanted steps were taken or ms ran out.
    int until(int wanted, int ms)
    {
        const int start = m_steps;
        // Counts from this call's start, since m_steps keeps growing across calls.
        return run(ms, [&] { return m_steps - start >= wanted; });
    }

private:
    template <typename Done>
    int run(int ms, Done done)
    {
        const int start = m_steps;
        QElapsedTimer clock;
        clock.start();
        // Polls every 5 milliseconds until the time is up or done says to stop.
        while (clock.elapsed() < ms && !done()) {
            QTest::qWait(5);
            const int now = m_wait.animationFrame();
            // Adding FrameCount before the modulo keeps the difference non-negative across a wrap,
            // since % on a negative number stays negative in C++; if FrameCount were 12, going
            // from frame 10 to frame 1 counts (1 - 10 + 12) % 12 = 3 steps.
            m_steps += (now - m_last + TWaitForm::FrameCount) % TWaitForm::FrameCount;
            m_last = now;
        }
        return m_steps - start;
    }

    // Only a reference: the dialog must outlive this object.
    const TWaitForm &m_wait;
    int m_last;
    int m_steps = 0;
};

} // namespace

TEST(WaitForm, AnimatesOnlyWhileVisible)
{
    TWaitForm wait;
    FrameSteps steps(wait);

    // Made hidden at start-up and kept for the program's life: it must not tick meanwhile.
    EXPECT_EQ(steps.during(400), 0);

    // Two showings, so that a restart after the animation was stopped is checked too.
    for (int use = 0; use < 2; ++use) {
        SCOPED_TRACE(use);
        wait.ShowWait(true, false);
        QElapsedTimer shown;
        shown.start();
        // Waits for at least five steps, giving up after five seconds.
        const int advanced = steps.until(5, 5000);
        // Upper bound: at most one frame per 20 ms plus two, so 200 ms of showing allows no more
        // than 12 steps.
        EXPECT_GE(advanced, 5);
        // A frame every few tens of milliseconds, not a busy loop.
        EXPECT_LE(advanced, shown.elapsed() / 20 + 2);

        wait.ShowWait(false, false);
        // Hidden again, the animation must stand still.
        EXPECT_EQ(steps.during(400), 0);
    }
}

TEST(WaitForm, CentredOverTheMainWindowWhichTakesNoInputMeanwhile)
{
    QWidget owner;
    owner.setGeometry(100, 120, 800, 500);
    auto *ownerButton = new QPushButton(QStringLiteral("Open"), &owner);
    ownerButton->setGeometry(10, 10, 100, 30);
    QSignalSpy clicked(ownerButton, &QPushButton::clicked);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));

    TWaitForm wait(&owner);
    wait.ShowWait(true, false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wait));
    // The two frame centres may differ by two pixels in all, which leaves room for rounding when
    // centring.
    const QPoint offset = wait.frameGeometry().center() - owner.frameGeometry().center();
    EXPECT_LE(offset.manhattanLength(), 2);

    // Through the window system, where a modal window blocks the windows below it.
    const auto clickOwnerButton = [&] {
        // Sent to the owner's window handle, so the click goes through the window system's input
        // path where modal blocking applies; a click sent straight to the button widget would
        // bypass it.
        QTest::mouseClick(owner.windowHandle(), Qt::LeftButton, {}, ownerButton->geometry().center());
        QCoreApplication::processEvents();
    };
    clickOwnerButton();
    // Blocked while the modal dialog is up.
    EXPECT_EQ(clicked.count(), 0);

    wait.ShowWait(false, false);
    clickOwnerButton();
    // Once the dialog is hidden, the same click reaches the button.
    EXPECT_EQ(clicked.count(), 1);
}

// ---------------------------------------------------------------------------------------
// About dialog and links

TEST(FormAbout, ShowsNameInBoldAndItsFixedTexts)
{
    TFormAbout about;
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Folvane"));
    // Fixed size, with equal minimum and maximum, so the dialog cannot be resized.
    EXPECT_EQ(about.size(), QSize(292, 152));
    EXPECT_EQ(about.minimumSize(), about.maximumSize());
    QLabel *name = label(about, "Label1");
    // The text is overwritten before showing, to prove that showing the dialog sets the name
    // itself.
    name->setText(QStringLiteral("something else"));
    about.show();
    EXPECT_EQ(name->text(), QStringLiteral("Folvane 2.3"));
    EXPECT_TRUE(name->font().bold());
    EXPECT_FALSE(label(about, "Label2")->text().isEmpty());
    EXPECT_EQ(label(about, "Label4")->text(), QStringLiteral("Web: "));
    EXPECT_EQ(label(about, "Label6")->text(), QStringLiteral("Email: "));
    about.close();
}

TEST(FormAbout, GivesTheVersionFolvaneCliGives)
{
    // The output must begin with the tool's 12-character name prefix and a space; mid(12) drops
    // that prefix and trimmed drops the line break, leaving the version the dialog must show.
    const std::optional<QByteArray> cli = commandOutput({FOLVANE_CLI, "--version"});
    ASSERT_TRUE(cli);
    ASSERT_TRUE(cli->startsWith("folvane-cli ")) << cli->toStdString();
    TFormAbout about;
    about.show();
    EXPECT_EQ(label(about, "Label1")->text(),
        QStringLiteral("Folvane ") + QString::fromUtf8(cli->mid(12).trimmed()));
    about.close();
}

TEST(FormAbout, UnsetAddressesPointNowhere)
{
    OpenerRecorder desktop;
    // Empty web and mail addresses: both link labels show plain "not set" text, are disabled, and
    // neither their click handlers nor the open functions reach the desktop.
    SetMakerAddressesForTests(QString(), QString());
    TFormAbout about;
    for (const char *name : {"Label5", "Label7"}) {
        QLabel *link = label(about, name);
        EXPECT_EQ(link->text(), QStringLiteral("not set")) << name;
        EXPECT_FALSE(link->isEnabled()) << name;
        EXPECT_EQ(link->textFormat(), Qt::PlainText) << name;
    }
    about.Label5Click();
    about.Label7Click();
    // With nothing set, both open functions report failure.
    EXPECT_FALSE(OpenWebPage());
    EXPECT_FALSE(OpenMailLink());
    EXPECT_TRUE(desktop.opened.empty());
}

TEST(FormAbout, LinksOpenTheMakersAddressesThroughTheDesktop)
{
    OpenerRecorder desktop;
    SetMakerAddressesForTests(QStringLiteral("example.org/folvane"), QStringLiteral("team@example.org"));
    TFormAbout about;
    QLabel *web = label(about, "Label5");
    QLabel *mail = label(about, "Label7");
    EXPECT_TRUE(web->isEnabled());
    EXPECT_TRUE(web->text().contains(QStringLiteral(">example.org/folvane</a>")));
    EXPECT_TRUE(mail->text().contains(QStringLiteral(">team@example.org</a>")));

    // The signal's own link argument is ignored: the URL opened comes from the configured address.
    emit web->linkActivated(QStringLiteral("ignored"));
    emit mail->linkActivated(QStringLiteral("ignored"));
    ASSERT_EQ(desktop.opened.size(), 2u);
    // A web address without a scheme gets http, and the mail address becomes a mailto URL, opened
    // in the order clicked.
    EXPECT_EQ(desktop.opened[0], QUrl(QStringLiteral("http://example.org/folvane")));
    EXPECT_EQ(desktop.opened[1], QUrl(QStringLiteral("mailto:team@example.org")));
}

TEST(FormAbout, AddressTextIsShownAsTextNotMarkup)
{
    OpenerRecorder desktop;
    SetMakerAddressesForTests(
        QStringLiteral("https://example.org/?a=1&b=<2>"), QStringLiteral("a&b@example.org"));
    TFormAbout about;
    // The address is escaped before it goes into the rich text label, so '&' shows as &amp; and
    // '<' and '>' as &lt; and &gt;, and the characters are displayed instead of read as markup.
    EXPECT_TRUE(label(about, "Label5")->text().contains(QStringLiteral("&amp;b=&lt;2&gt;</a>")));
    EXPECT_TRUE(label(about, "Label7")->text().contains(QStringLiteral(">a&amp;b@example.org</a>")));
}

TEST(HelpPage, WebAndMailUrls)
{
    struct Case
    {
        QString web;
        QString mail;
        QUrl webUrl;
        QUrl mailUrl;
    };
    // A scheme that is given is kept, a bare host gets http, and empty addresses give empty URLs
    // that nothing can open.
    const Case cases[] = {
        {QStringLiteral("https://example.org/folvane"), QStringLiteral("team@example.org"),
            QUrl(QStringLiteral("https://example.org/folvane")),
            QUrl(QStringLiteral("mailto:team@example.org"))},
        {QStringLiteral("www.example.org"), QStringLiteral("x@y.z"),
            QUrl(QStringLiteral("http://www.example.org")), QUrl(QStringLiteral("mailto:x@y.z"))},
        {QString(), QString(), QUrl(), QUrl()},
    };
    for (const Case &c : cases) {
        OpenerRecorder desktop;
        SetMakerAddressesForTests(c.web, c.mail);
        EXPECT_EQ(WebPageUrl(), c.webUrl) << c.web.toStdString();
        EXPECT_EQ(MailUrl(), c.mailUrl) << c.mail.toStdString();
        EXPECT_EQ(OpenWebPage(), !c.web.isEmpty());
        EXPECT_EQ(OpenMailLink(), !c.mail.isEmpty());
        // Each successful open call records one URL; every case sets both addresses or neither, so
        // the count is two or zero.
        EXPECT_EQ(desktop.opened.size(), std::size_t(c.web.isEmpty() ? 0 : 2));
    }
}

TEST(HelpPage, OpensTheFileBesideTheExecutableOnlyWhenItIsThere)
{
    // A browser entry is registered so that OpenHelp hands the page to the desktop opener and not
    // to its own window.
    DesktopFixture withBrowser; // a web browser shows HTML
    withBrowser.addEntry(QStringLiteral("web.desktop"),
        QStringLiteral("Exec=sh %u\nCategories=WebBrowser;\nMimeType=text/html;"));
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Help.htm"));
    // The page sought is Help.htm in the folder of the running program.
    ASSERT_EQ(HelpFilePath(), path);
    const bool wasThere = QFile::exists(path);

    // With no page there, OpenHelp fails without asking the desktop; a minimal page is then
    // written so the next part can run.
    if (!wasThere) {
        OpenerRecorder desktop;
        EXPECT_FALSE(OpenHelp());
        EXPECT_TRUE(desktop.opened.empty());
        QFile page(path);
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("<!DOCTYPE html><title>t</title>");
    }
    {
        OpenerRecorder desktop;
        // With the page there, the desktop is asked exactly once, with a local file URL of that
        // path.
        EXPECT_TRUE(OpenHelp());
        ASSERT_EQ(desktop.opened.size(), 1u);
        EXPECT_EQ(desktop.opened[0], QUrl::fromLocalFile(path));
        EXPECT_TRUE(desktop.opened[0].isLocalFile());
    }
    // Where no browser shows it, the program does (DesktopTest).
    if (!wasThere)
        QFile::remove(path);
}

TEST(HelpPage, AnInstalledProgramFindsThePageInItsDataFolder)
{
    // An installed tree: bin/ for the program, share/folvane/ for the page.
    QTemporaryDir root;
    // Stops the test if the temporary tree could not be made, since every path below lies in it.
    ASSERT_TRUE(root.isValid());
    const QString bin = root.filePath(QStringLiteral("bin"));
    const QString beside = bin + QStringLiteral("/Help.htm");
    const QString installed = root.filePath(QStringLiteral("share/folvane/Help.htm"));
    ASSERT_TRUE(QDir().mkpath(bin));
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("share/folvane"))));
    // Writes a minimal page and tells whether the file could be opened and a non-empty write made.
    const auto put = [](const QString &path) {
        QFile page(path);
        return page.open(QIODevice::WriteOnly) && page.write("<!DOCTYPE html><title>t</title>") > 0;
    };

    // With neither page present, the path beside the program is still the answer, even though
    // nothing is there.
    EXPECT_EQ(HelpFilePathFrom(bin), beside) << "neither: the missing page beside the program";
    ASSERT_TRUE(put(installed));
    EXPECT_EQ(HelpFilePathFrom(bin), installed);
    ASSERT_TRUE(put(beside));
    // Once both exist, the page beside the program wins over the installed one.
    EXPECT_EQ(HelpFilePathFrom(bin), beside) << "a build or unpack folder's own page comes first";
    ASSERT_TRUE(QFile::remove(beside));
    // A folder at the beside path does not count as a page, so the installed page is chosen again.
    ASSERT_TRUE(QDir().mkpath(beside)); // a folder of that name is no page
    EXPECT_EQ(HelpFilePathFrom(bin), installed);
}

// ---------------------------------------------------------------------------------------
// Folder picker

TEST(FolderPicker, ReturnsTheChosenFolderWithoutTrailingSeparatorExceptAtTheRoot)
{
    struct Case
    {
        QString chosen;
        QString expected;
    };
    // Empty means the picker was cancelled and stays empty; doubled slashes and "." parts go, a
    // trailing slash goes except for the root alone, and spaces in names are kept.
    const Case cases[] = {
        {QString(), QString()}, // cancelled
        {QStringLiteral("/"), QStringLiteral("/")},
        {QStringLiteral("//"), QStringLiteral("/")},
        {QStringLiteral("/a/b/"), QStringLiteral("/a/b")},
        {QStringLiteral("/a/b"), QStringLiteral("/a/b")},
        {QStringLiteral("/a//b/./c/"), QStringLiteral("/a/b/c")},
        {QStringLiteral("/home/user/Mes documents/"), QStringLiteral("/home/user/Mes documents")},
    };
    QWidget owner;
    for (const Case &c : cases) {
        QWidget *seenParent = nullptr;
        QString seenTitle = QStringLiteral("unset");
        // The stubbed picker records the parent and title it was given and answers with the case's
        // choice.
        SetFolderPickerForTests([&](QWidget *parent, const QString &title) {
            seenParent = parent;
            seenTitle = title;
            return c.chosen;
        });
        EXPECT_EQ(ChooseFolder(&owner, QString()), c.expected) << c.chosen.toStdString();
        EXPECT_EQ(seenParent, &owner);
        // The caller's parent and empty title reach the picker unchanged.
        EXPECT_EQ(seenTitle, QString());
        // The normaliser alone gives the same result as ChooseFolder for each case.
        EXPECT_EQ(NormaliseFolderPath(c.chosen), c.expected);
    }
    // Restores the real picker for later tests.
    SetFolderPickerForTests({});
}

TEST(FolderPath, DotDotIsWhatTheFileSystemMakesOfIt)
{
    Fixture fx;
    fx.makeFolder("a");
    fx.makeFolder("a/b");
    fx.makeFolder("c");
    // The link resolves to a/b, so going up from it lands in a, which is one level above the
    // link's target and not the folder holding the link.
    fx.makeLink("c/link", fx.at("a/b")); // c/link/.. is a, not c
    const auto real = [](const QByteArray &path) {
        // With a null buffer realpath allocates the result, which is released with free; a failure
        // yields "(none)", so the comparison fails plainly.
        char *resolved = ::realpath(path.constData(), nullptr);
        const QByteArray bytes = resolved ? QByteArray(resolved) : QByteArray("(none)");
        std::free(resolved);
        return bytes;
    };
    const struct
    {
        QByteArray given;
        QByteArray expected;
    } cases[] = {
        {fx.at("c/link/.."), real(fx.at("a"))},
        {fx.at("c/link/../"), real(fx.at("a"))},
        {fx.at("a/b/../b"), real(fx.at("a/b"))},
        {fx.at("c/link"), fx.at("c/link")}, // a link without ".." stays as given
        {fx.at("c//./link/"), fx.at("c/link")},
        {fx.at("gone/.."), fx.at("gone/..")}, // nothing there: named as given
        {"/..", "/"},
    };
    // Expected paths that pass through ".." come from realpath, so they carry the fully resolved
    // prefix; paths without ".." keep the fixture's own spelling.
    for (const auto &c : cases)
        EXPECT_EQ(NormaliseFolderBytes(c.given), c.expected) << c.given.toStdString();

    // A path given on the command line is taken from the working folder first.
    char *before = ::getcwd(nullptr, 0);
    // The working folder is saved so it can be restored after the relative lookups.
    ASSERT_NE(before, nullptr);
    ASSERT_EQ(::chdir(fx.at("c").constData()), 0);
    const QByteArray up = AbsoluteFolderBytes("link/..");
    const QByteArray here = AbsoluteFolderBytes("./link/");
    // The working folder is put back before the checks.
    EXPECT_EQ(::chdir(before), 0);
    std::free(before);
    EXPECT_EQ(up, real(fx.at("a")));
    // The working folder comes back resolved while the link itself is kept in the path, because
    // "./link/" holds no "..".
    EXPECT_EQ(here, real(fx.at("c")) + "/link");
}

// ---------------------------------------------------------------------------------------
// Command icons

TEST(CommandIcons, EveryCommandHasItsOwnIconReadableAtToolBarAndTabSizes)
{
    std::vector<QImage> drawn;
    // Every command from 0 to CommandCount - 1 is drawn at tab size 16 and tool bar size 32.
    for (int i = 0; i < CommandCount; ++i) {
        const QIcon icon = CommandIcon(Command(i));
        ASSERT_FALSE(icon.isNull()) << i;
        for (const int size : {16, 32}) {
            const QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
            ASSERT_EQ(image.size(), QSize(size, size)) << i;
            // Pixels with alpha above 128 count as drawn.
            int opaque = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    opaque += qAlpha(image.pixel(x, y)) > 128;
            // Neither blank nor a filled square.
            EXPECT_GT(opaque, size * size / 8) << "command " << i << " at " << size;
            // At 16 pixels an icon needs more than 32 of its 256 pixels drawn and fewer than all
            // 256.
            EXPECT_LT(opaque, size * size) << "command " << i << " at " << size;
            if (size == 32)
                drawn.push_back(image);
        }
        // The same icon wherever it is asked for.
        EXPECT_EQ(CommandIcon(Command(i)).cacheKey(), icon.cacheKey());
    }
    // Each pair of 32-pixel pictures is compared once, so no two commands share the same look.
    for (std::size_t a = 0; a < drawn.size(); ++a)
        for (std::size_t b = a + 1; b < drawn.size(); ++b)
            EXPECT_NE(drawn[a], drawn[b]) << "commands " << a << " and " << b << " look the same";
}

TEST(CommandIcons, AreDrawnAtTheScreensDevicePixels)
{
    // Tool bar and tab sizes at scale 1.5 and 2: each pixmap is drawn at the device
    // size, not the scale-1 picture blown up.
    const struct
    {
        int logical;
        qreal ratio;
    } cases[] = {{32, 2.0}, {16, 2.0}, {32, 1.5}, {16, 1.5}, {28, 1.75}};
    for (int i = 0; i < CommandCount; ++i) {
        const QIcon icon = CommandIcon(Command(i));
        for (const auto &c : cases) {
            // Example: 28 logical pixels at ratio 1.75 gives qRound(49.0) = 49 device pixels.
            const int device = qRound(c.logical * c.ratio);
            // The pixmap must have the device size and carry the ratio, so the painter shows it at
            // its logical size.
            const QPixmap scaled = icon.pixmap(QSize(c.logical, c.logical), c.ratio);
            ASSERT_EQ(scaled.size(), QSize(device, device)) << i << " at " << c.logical << "x" << c.ratio;
            EXPECT_EQ(scaled.devicePixelRatio(), c.ratio);
            // The scale-1 pixmap smoothly enlarged to the device size; the real pixmap must differ
            // from it, which shows the icon was drawn anew at that size.
            const QImage blownUp =
                icon.pixmap(QSize(c.logical, c.logical), 1.0)
                    .toImage()
                    .scaled(device, device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            // Both images are brought to one format first, so only the pixels themselves are
            // compared.
            EXPECT_NE(scaled.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                blownUp.convertToFormat(QImage::Format_ARGB32_Premultiplied))
                << i << " at " << c.logical << "x" << c.ratio;
        }
        // A disabled button shows it otherwise.
        EXPECT_NE(icon.pixmap(QSize(32, 32), 2.0, QIcon::Disabled).toImage(),
            icon.pixmap(QSize(32, 32), 2.0).toImage())
            << i;
    }
}
