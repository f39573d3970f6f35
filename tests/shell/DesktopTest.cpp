// The window and the desktop around it: folders are never handed back to Folvane, and
// the help page is shown by the program itself where no web browser would show it.

#include "DesktopFixture.h"
#include "HelpPage.h"
#include "HelpWindow.h"
#include "TFolvaneCtrl.h"
#include "WindowTest.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QUrl>

#include <vector>

namespace {

// The desktop entry id the code under test treats as its own: even when it is registered as the
// default handler for folders, it must be passed over when a folder is handed to the desktop.
const QString OwnId = QStringLiteral("org.folvane.Folvane.desktop");

// Visible help windows among the top-level widgets; qobject_cast yields null for every other kind
// of widget, and a closed window still waiting for deletion is left out because it is hidden.
QList<HelpWindow *> helpWindows()
{
    QList<HelpWindow *> found;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *help = qobject_cast<HelpWindow *>(widget); help && help->isVisible())
            found << help;
    }
    return found;
}

void closeHelpWindows()
{
    for (HelpWindow *help : helpWindows())
        help->close(); // deletes it
    // Flushes the pending deferred deletions so the closed windows are destroyed now rather than
    // on some later turn of the event loop, and the next case starts without them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The anchors a document can jump to.
QStringList anchorsOf(const QTextDocument &document)
{
    QStringList names;
    // An anchor name can sit on a block's own character format or on the format of any fragment
    // inside it, so both are gathered; a document with no anchors gives an empty list.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        names << block.charFormat().anchorNames();
        for (auto it = block.begin(); !it.atEnd(); ++it)
            names << it.fragment().charFormat().anchorNames();
    }
    return names;
}

} // namespace

// Derives from WindowTest without adding anything, so these tests get a suite name of their own
// while still using that fixture's window and files.
class DesktopWindowTest : public WindowTest
{ };

TEST_F(DesktopWindowTest, AFolderNeverGoesBackToFolvane)
{
    DesktopFixture desktop;
    // The own entry is the only program that claims folders, with a harmless command, so nothing
    // else is there to take the folder.
    desktop.addEntry(OwnId, QStringLiteral("Exec=sh %f\nMimeType=inode/directory;"));
    desktop.write(QStringLiteral("config/mimeapps.list"),
        QStringLiteral("[Default Applications]\ninode/directory=%1\n").arg(OwnId));
    fx.makeFolder("a");
    fx.makeFile("a/x", 3);
    openWindow();
    openFolder(QString::fromUtf8(fx.path()));

    // With the own entry as the only folder handler, nothing is launched and the status message is
    // the only result.
    window->Ctrl->OpenPath(fx.at("a"), true);
    EXPECT_EQ(window->SB->text(), QStringLiteral("No file manager is installed to open folders"));

    // A file manager beside Folvane gets the folder, though Folvane is the default.
    desktop.addEntry(QStringLiteral("files.desktop"),
        QStringLiteral("Exec=%1 %f\nMimeType=inode/directory;")
            .arg(desktop.recordingProgram(QStringLiteral("files"))));
    // Cleared first, so the empty text checked after the call shows that this call set no message.
    window->SB->clear();
    window->Ctrl->OpenPath(fx.at("a"), true);
    // The recording program got exactly one argument, the folder's path.
    EXPECT_EQ(desktop.recorded(QStringLiteral("files")), QStringList {QString::fromUtf8(fx.at("a"))});
    EXPECT_EQ(window->SB->text(), QString());
}

// A small page beside the test program, where HelpFilePath looks, for the life of the
// object.
class PageBesideProgram
{
public:
    // HelpFilePath decides where the page goes; a page already there is moved aside to a ".kept"
    // name so the test's page takes its place.
    explicit PageBesideProgram(const QByteArray &html) : m_path(HelpFilePath())
    {
        m_wasThere = QFile::exists(m_path);
        if (m_wasThere)
            QFile::rename(m_path, m_path + QStringLiteral(".kept"));
        QFile page(m_path);
        if (page.open(QIODevice::WriteOnly))
            page.write(html);
    }
    ~PageBesideProgram()
    {
        // Deletes the test's page, then moves the kept page back, in that order so the rename does
        // not meet an existing file.
        QFile::remove(m_path);
        if (m_wasThere)
            QFile::rename(m_path + QStringLiteral(".kept"), m_path);
    }
    // Not copyable, so only one object ever restores the kept page.
    PageBesideProgram(const PageBesideProgram &) = delete;
    PageBesideProgram &operator=(const PageBesideProgram &) = delete;

    const QString &path() const { return m_path; }

private:
    QString m_path;
    bool m_wasThere = false;
};

TEST(HelpWindow, ShowsThePageWhenNoBrowserHandlesHtml)
{
    const PageBesideProgram page("<!DOCTYPE html><title>Folvane help</title><p>Help text</p>");
    // A browser entry; %1 is filled with the recording program, and the WebBrowser category
    // together with the text/html type is what marks it as a browser.
    const QString browser = QStringLiteral("Exec=%1 %u\nCategories=Network;WebBrowser;\nMimeType=text/html;");
    struct Case
    {
        const char *what;
        QString entries; // id=keys lines, \t for the line breaks of the keys
        QString defaultId;
        // What the stubbed URL opener returns, that is whether the desktop manages to show the
        // page.
        bool desktopOpens;
        // Desktop: the URL opener showed the page; Launched: a browser entry was started directly
        // and recorded the page; OwnWindow: a HelpWindow shows it.
        enum {
            Desktop,
            Launched,
            OwnWindow
        } shownBy;
    };
    // Example: in the last case the default handler is an editor, so the browser entry beside it
    // is started directly with the page, and the URL opener is never asked.
    const std::vector<Case> cases = {
        {"nothing handles HTML", "", "", true, Case::OwnWindow},
        {"a terminal's editor", "vim.desktop=Exec=sh %f\tTerminal=true\tMimeType=text/plain;text/html;", "",
            true, Case::OwnWindow},
        {"a graphical editor", "edit.desktop=Exec=sh %f\tMimeType=text/html;", "", true, Case::OwnWindow},
        {"a browser the default", "web.desktop=browser", "", true, Case::Desktop},
        {"a browser the default, and the desktop fails", "web.desktop=browser", "", false, Case::OwnWindow},
        {"an editor the default, a browser besides",
            "edit.desktop=Exec=sh %f\tMimeType=text/html;\nweb.desktop=browser", "edit.desktop", true,
            Case::Launched},
    };
    for (const Case &c : cases) {
        DesktopFixture desktop;
        const QString web = desktop.recordingProgram(QStringLiteral("web"));
        // Each line is id=keys, split at the first '=' only, so keys keep their own '='; for
        // "vim.desktop=Exec=sh %f\tTerminal=true..." the id is "vim.desktop" and the keys become
        // "Exec=sh %f\nTerminal=true\n...", while the word "browser" expands to the browser
        // template.
        for (const QString &line : c.entries.split(u'\n', Qt::SkipEmptyParts)) {
            const QString id = line.section(u'=', 0, 0);
            QString keys = line.section(u'=', 1);
            keys = keys == QLatin1String("browser") ? browser.arg(web) : keys.replace(u'\t', u'\n');
            desktop.addEntry(id, keys);
        }
        if (!c.defaultId.isEmpty())
            desktop.write(QStringLiteral("config/mimeapps.list"),
                QStringLiteral("[Default Applications]\ntext/html=%1\n").arg(c.defaultId));
        std::vector<QUrl> asked;
        // Every request that reaches the desktop is recorded, and the case decides whether it
        // succeeds.
        SetUrlOpenerForTests([&](const QUrl &url) {
            asked.push_back(url);
            return c.desktopOpens;
        });

        EXPECT_TRUE(OpenHelp()) << c.what;
        // The opener is asked either when the desktop shows the page, or first and in vain before
        // the help window takes over, as in the case where the desktop fails.
        const bool desktopAsked =
            c.shownBy == Case::Desktop || (c.shownBy == Case::OwnWindow && !c.desktopOpens);
        EXPECT_EQ(
            asked, desktopAsked ? std::vector<QUrl> {QUrl::fromLocalFile(page.path())} : std::vector<QUrl> {})
            << c.what;
        const QList<HelpWindow *> shown = helpWindows();
        ASSERT_EQ(shown.size(), c.shownBy == Case::OwnWindow ? 1 : 0) << c.what;
        if (c.shownBy == Case::OwnWindow) {
            EXPECT_EQ(shown[0]->windowTitle(), QStringLiteral("Folvane help"));
            EXPECT_TRUE(shown[0]->browser()->toPlainText().contains(QStringLiteral("Help text"))) << c.what;
            // A second Help while the window is open must not make another window: the list of
            // visible help windows stays the same one.
            EXPECT_TRUE(OpenHelp()) << "a second Help";
            EXPECT_EQ(helpWindows(), shown) << "brings the same window to the front";
        }
        if (c.shownBy == Case::Launched) {
            // The launched browser receives the page as one fully encoded file URL.
            EXPECT_EQ(desktop.recorded(QStringLiteral("web")),
                QStringList {QUrl::fromLocalFile(page.path()).toString(QUrl::FullyEncoded)});
        }
        // The windows are closed and the real opener is put back, so each case starts from
        // nothing.
        closeHelpWindows();
        SetUrlOpenerForTests({});
    }
}

TEST(HelpWindow, EveryLinkOfTheHelpPageLeadsToItsPlace)
{
    QWidget owner;
    // The help page from the source tree, shown in a window parented to owner, which is destroyed
    // with it at the end of the test.
    HelpWindow *help = HelpWindow::showPage(QStringLiteral(FOLVANE_HELP_PAGE), &owner);
    QTextBrowser *browser = help->browser();
    const QString html = browser->toHtml();
    const QStringList anchors = anchorsOf(*browser->document());

    QStringList targets;
    // Captures the target of every in-page link in the raw HTML source, without the leading '#'.
    static const QRegularExpression contentsLink(QStringLiteral("href=\"#([^\"]+)\""));
    QFile source(QStringLiteral(FOLVANE_HELP_PAGE));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    for (const QRegularExpressionMatch &m : contentsLink.globalMatch(QString::fromUtf8(source.readAll())))
        targets << m.captured(1);
    // A floor of eight shows that the regex found the table of contents rather than nothing, which
    // would make the loop below pass trivially.
    ASSERT_GE(targets.size(), 8) << "the page's table of contents";
    for (const QString &target : targets)
        EXPECT_TRUE(anchors.contains(target)) << "no place for #" << target.toStdString();

    // Following a link moves the page to its place; the page stays the help page.
    help->resize(600, 400);
    // The window was sized smaller than the page, so a jump can scroll; it must start at the top
    // for the check after the click to mean anything.
    QScrollBar *scroll = browser->verticalScrollBar();
    ASSERT_EQ(scroll->value(), 0);
    QTextCursor link(browser->document());
    // The outer loop stops as soon as the link was found, because the cursor then no longer sits
    // at position 0.
    for (QTextBlock block = browser->document()->begin(); block.isValid() && link.position() == 0;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().anchorHref() == QLatin1String("#cli")) {
                // One character into the fragment, so the cursor lies inside the link and not on
                // its boundary with the text before it.
                link.setPosition(it.fragment().position() + 1);
                break;
            }
        }
    }
    ASSERT_GT(link.position(), 0) << "the contents link to #cli";
    // Clicks the middle of the link's cursor rectangle in the viewport, as a user would.
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, browser->cursorRect(link).center());
    EXPECT_GT(scroll->value(), 0);
    // After the jump the browser still shows the same file, and its HTML is the same length, so
    // the link moved within the page instead of loading another one.
    EXPECT_EQ(browser->source().fileName(), QStringLiteral("Help.htm"));
    EXPECT_EQ(browser->toHtml().size(), html.size());
    help->close();
}
