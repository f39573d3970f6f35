// Which application the desktop names for a MIME type, how its command line is made,
// and how an entry is handed to the desktop without a folder coming back to Folvane.

#include "DesktopApps.h"
#include "DesktopFixture.h"
#include "DesktopOpen.h"
#include "Fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QUrl>

#include <vector>

namespace {

const QString Folder = QStringLiteral("inode/directory");
const QString OwnId = QStringLiteral("org.folvane.Folvane.desktop");

} // namespace

// Each case builds a fresh desktop with the same four installed entries, then writes only its own
// association files, so the expected list follows from those files alone. The gone.desktop entry
// exists, but its Exec names a program that is not there, and handlers leaves it out as if it were
// not installed.
TEST(DesktopApps, FindsTheHandlersOfATypeAsTheAssociationRulesSay)
{
    struct Case
    {
        const char *what;
        // Paths are relative to the fixture's root: data/ holds the cache, config/ the association
        // lists and home/applications the user's own entries.
        std::vector<std::pair<QString, QString>> files; // relative path, text
        QStringList expected;
    };
    const QString cache = QStringLiteral("data/applications/mimeinfo.cache");
    const QString userList = QStringLiteral("config/mimeapps.list");
    // Case by case: an installed default moves to the front, and the cache order follows for the
    // rest. Added associations go before the cache, and removed ones drop cache ids. Without a
    // cache, the entries declaring the type are sorted by id. A cache that names only other types
    // gives an empty list, even though the entries declare inode/directory.
    const std::vector<Case> cases = {
        {"the cache's order, uninstalled ids left out",
            {{cache,
                "[MIME Cache]\ninode/directory=org.folvane.Folvane.desktop;gone.desktop;files.desktop;\n"}},
            {OwnId, "files.desktop"}},
        {"a default comes first; one not installed is passed over",
            {{cache, "[MIME Cache]\ninode/directory=org.folvane.Folvane.desktop;files.desktop;\n"},
                {userList, "[Default Applications]\ninode/directory=gone.desktop;files.desktop\n"}},
            {"files.desktop", OwnId}},
        {"the desktop's own list before the common one",
            {{cache, "[MIME Cache]\ninode/directory=org.folvane.Folvane.desktop;files.desktop;\n"},
                {"config/test-mimeapps.list", "[Default Applications]\ninode/directory=files.desktop\n"},
                {userList, "[Default Applications]\ninode/directory=org.folvane.Folvane.desktop\n"}},
            {"files.desktop", OwnId}},
        {"removed associations hide the cache's; added ones come before it",
            {{cache, "[MIME Cache]\ninode/directory=org.folvane.Folvane.desktop;files.desktop;\n"},
                {userList,
                    "[Added Associations]\ninode/directory=kde-dolphin.desktop;\n"
                    "[Removed Associations]\ninode/directory=org.folvane.Folvane.desktop;\n"}},
            {"kde-dolphin.desktop", "files.desktop"}},
        {"no cache: the entries naming the type, by id", {}, {"files.desktop", "kde-dolphin.desktop", OwnId}},
        {"an entry of the user's hides the system's, Hidden deletes it",
            {{"home/applications/files.desktop", "[Desktop Entry]\nType=Application\nHidden=true\n"}},
            {"kde-dolphin.desktop", OwnId}},
        {"another type", {{cache, "[MIME Cache]\ntext/html=files.desktop;\n"}}, {}},
    };
    // A new DesktopFixture per case, so one case's mimeapps.list or hidden entry cannot leak into
    // the next.
    for (const Case &c : cases) {
        DesktopFixture desktop;
        desktop.addEntry(OwnId, QStringLiteral("Exec=sh %f\nMimeType=inode/directory;"));
        desktop.addEntry(
            QStringLiteral("files.desktop"), QStringLiteral("Exec=sh %U\nMimeType=inode/directory;"));
        // In a folder of its own: its id is kde-dolphin.desktop.
        desktop.addEntry(
            QStringLiteral("kde/dolphin.desktop"), QStringLiteral("Exec=sh %u\nMimeType=inode/directory;"));
        // Installed and declaring the type, yet no such program can be run; only the cases that
        // mention gone.desktop show it being dropped.
        desktop.addEntry(QStringLiteral("gone.desktop"),
            QStringLiteral("Exec=no-such-program-here %f\nMimeType=inode/directory;"));
        // Written after the entries, so a case can add a user entry such as
        // home/applications/files.desktop that masks a system one of the same id.
        for (const auto &[file, text] : c.files)
            desktop.write(file, text);
        // DesktopApps is made after every file is in place and is asked anew per case, so it reads
        // that case's state.
        EXPECT_EQ(DesktopApps().handlers(Folder), c.expected) << c.what;
    }
}

TEST(DesktopApps, ReadsAnEntrysKeys)
{
    DesktopFixture desktop;
    // The doubled backslash puts \s in the file, the desktop-entry escape for a space, so exec
    // reads back as "sh -c %u". The WebBrowser category is what makes isWebBrowser true.
    desktop.addEntry(QStringLiteral("web.desktop"),
        QStringLiteral("Exec=sh\\s-c %u\nIcon=web\nCategories=Network;WebBrowser;\nMimeType=text/html;"));
    desktop.addEntry(
        QStringLiteral("editor.desktop"), QStringLiteral("Exec=sh %f\nTerminal=true\nMimeType=text/html;"));
    desktop.addEntry(
        QStringLiteral("tried.desktop"), QStringLiteral("TryExec=no-such-program-here\nExec=sh %f"));
    // Written by hand rather than through addEntry, so its Type is Link and entry returns nothing
    // for it.
    desktop.write(
        QStringLiteral("data/applications/link.desktop"), QStringLiteral("[Desktop Entry]\nType=Link\n"));
    const DesktopApps apps;

    const std::optional<DesktopEntry> web = apps.entry(QStringLiteral("web.desktop"));
    ASSERT_TRUE(web);
    EXPECT_EQ(web->exec, QStringLiteral("sh -c %u"));
    EXPECT_EQ(web->icon, QStringLiteral("web"));
    EXPECT_TRUE(web->isWebBrowser());
    const std::optional<DesktopEntry> editor = apps.entry(QStringLiteral("editor.desktop"));
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->terminal);
    EXPECT_FALSE(editor->isWebBrowser());
    // A TryExec naming a missing program makes the whole entry absent, even though its Exec
    // program, sh, exists.
    EXPECT_FALSE(apps.entry(QStringLiteral("tried.desktop"))) << "TryExec names no program";
    EXPECT_FALSE(apps.entry(QStringLiteral("link.desktop"))) << "not an application";
    EXPECT_FALSE(apps.entry(QStringLiteral("none.desktop")));
}

TEST(DesktopApps, LaunchArgumentsExpandTheFieldCodes)
{
    struct Case
    {
        QString exec;
        QByteArray path;
        QStringList expected;
    };
    // Traced: %U and %u give a file URL, so the space becomes %20 and the non-UTF-8 byte 0xff
    // becomes %FF. %f gives the path's bytes as they are. Quotes keep "/opt/my files/fm" one
    // argument. %c is the name and %k the entry's file, and %i becomes two arguments, --icon and
    // the icon. %% is a single %, and %d yields nothing. An unterminated quote or an empty Exec
    // gives an empty list. An Exec with no file code gets no path appended.
    const std::vector<Case> cases = {
        {"files --new-window %U", "/t/a b", {"files", "--new-window", "file:///t/a%20b"}},
        {"\"/opt/my files/fm\" %f", "/t/a b", {"/opt/my files/fm", "/t/a b"}},
        {"fm %u", "/t/b\xff", {"fm", "file:///t/b%FF"}},
        {"fm --name=%c %i %k 100%% %d %f", "/t",
            {"fm", "--name=Files", "--icon", "folder", "/e/fm.desktop", "100%", "/t"}},
        {"sh -c \"printf '%%s' \\\"\\$1\\\" \\\\\" sh %F", "/t",
            {"sh", "-c", "printf '%s' \"$1\" \\", "sh", "/t"}},
        {"fm", "/t", {"fm"}},
        {"\"fm %f", "/t", {}},
        {"", "/t", {}},
    };
    for (const Case &c : cases) {
        // Name, icon and file are set only so that %c, %i and %k have something to expand to. Exec
        // is the sole field that differs between cases.
        DesktopEntry entry;
        entry.name = QStringLiteral("Files");
        entry.icon = QStringLiteral("folder");
        entry.file = QStringLiteral("/e/fm.desktop");
        entry.exec = c.exec;
        EXPECT_EQ(LaunchArguments(entry, c.path), c.expected) << c.exec.toStdString();
    }
}

TEST(OpenOnDesktop, NeverHandsAFolderBackToFolvane)
{
    Fixture fx;
    fx.makeFolder("some folder");
    fx.makeFile("file.txt", 3);
    const QByteArray folder = fx.at("some folder");
    // FullyEncoded, so the space in "some folder" reads %20. The opener and the recording program
    // are both expected to receive exactly this text.
    const QString folderUrl = QUrl::fromLocalFile(QString::fromUtf8(folder)).toString(QUrl::FullyEncoded);

    struct Case
    {
        const char *what;
        QString defaultId; // in the user's mimeapps.list
        bool withFileManager; // files.desktop, a recording program, is installed
        // Its Exec is this test binary itself, so OpenOnDesktop must treat it as Folvane under
        // another id.
        bool withCopyOfFolvane; // an entry of another name that starts this very program
        bool desktopOpens; // what the desktop's opener answers
        OpenOutcome outcome;
        bool desktopAsked;
        bool fileManagerStarted;
    };
    // The cases trace these rules. While Folvane or a copy of it is the default, the desktop's
    // opener is never asked, since it would hand the folder back. files.desktop is started
    // directly, and without it the outcome is NoFileManager. Otherwise the opener is asked first,
    // and if it fails, files.desktop is started. With only the terminal entry, the opener's answer
    // alone decides between Started and Failed.
    const std::vector<Case> cases = {
        {"Folvane the default: the file manager is started", OwnId, true, false, true, OpenOutcome::Started,
            false, true},
        {"Folvane the default, and a copy of its entry", OwnId, true, true, true, OpenOutcome::Started, false,
            true},
        {"Folvane the only one", OwnId, false, false, true, OpenOutcome::NoFileManager, false, false},
        {"its copy the default, Folvane beside it", "copy.desktop", false, true, true,
            OpenOutcome::NoFileManager, false, false},
        {"the file manager the default: the desktop opens", "files.desktop", true, false, true,
            OpenOutcome::Started, true, false},
        {"the desktop fails: the file manager is started", "files.desktop", true, false, false,
            OpenOutcome::Started, true, true},
        {"only a terminal's file manager: the desktop's opener may start it", "", false, false, true,
            OpenOutcome::Started, true, false},
        {"only a terminal's file manager, and the desktop fails", "", false, false, false,
            OpenOutcome::Failed, true, false},
    };
    for (const Case &c : cases) {
        DesktopFixture desktop;
        QString cache = QStringLiteral("[MIME Cache]\ninode/directory=");
        // Folvane's own entry is installed only where a case needs it; in the terminal-only cases
        // the cache lists mc.desktop alone.
        if (!c.defaultId.isEmpty() || c.withFileManager) {
            desktop.addEntry(OwnId, QStringLiteral("Exec=sh %f\nMimeType=inode/directory;"));
            cache += OwnId + u';';
        }
        if (c.withCopyOfFolvane) {
            desktop.addEntry(QStringLiteral("copy.desktop"),
                QStringLiteral("Exec=%1 %f\nMimeType=inode/directory;")
                    .arg(QCoreApplication::applicationFilePath()));
            cache += QStringLiteral("copy.desktop;");
        }
        if (c.withFileManager) {
            // The recording program logs the arguments it is started with, so the test can see %U
            // expanded after --window.
            desktop.addEntry(QStringLiteral("files.desktop"),
                QStringLiteral("Exec=%1 --window %U\nMimeType=inode/directory;")
                    .arg(desktop.recordingProgram(QStringLiteral("files"))));
            cache += QStringLiteral("files.desktop;");
        }
        // A terminal's file manager is no way to show a folder here.
        desktop.addEntry(QStringLiteral("mc.desktop"),
            QStringLiteral("Exec=sh %f\nTerminal=true\nMimeType=inode/directory;"));
        // mc.desktop always comes last in the cache, after whichever of the other ids the case
        // installed.
        desktop.write(
            QStringLiteral("data/applications/mimeinfo.cache"), cache + QStringLiteral("mc.desktop;\n"));
        if (!c.defaultId.isEmpty())
            desktop.write(QStringLiteral("config/mimeapps.list"),
                QStringLiteral("[Default Applications]\ninode/directory=%1\n").arg(c.defaultId));

        QStringList asked;
        // The lambda records every URL that OpenOnDesktop gives the desktop's opener and answers
        // with the case's desktopOpens.
        const OpenOutcome outcome = OpenOnDesktop(folder, OwnId, DesktopApps(), [&](const QUrl &url) {
            asked << url.toString(QUrl::FullyEncoded);
            return c.desktopOpens;
        });
        EXPECT_EQ(outcome, c.outcome) << c.what;
        // The opener is asked at most once, and only with the folder's URL.
        EXPECT_EQ(asked, c.desktopAsked ? QStringList {folderUrl} : QStringList {}) << c.what;
        // Checked only where a start is expected: the recorded arguments show files.desktop's %U
        // as the folder's encoded URL.
        if (c.fileManagerStarted) {
            EXPECT_EQ(desktop.recorded(QStringLiteral("files")),
                (QStringList {QStringLiteral("--window"), folderUrl}))
                << c.what;
        }
    }

    // A desktop that knows nothing of folders, and its opener fails; a file goes to
    // the desktop's opener, whatever opens folders.
    DesktopFixture desktop;
    QStringList asked;
    bool opens = false;
    const auto opener = [&](const QUrl &url) {
        asked << url.toString(QUrl::FullyEncoded);
        return opens;
    };
    // Nothing is installed at all. The opener is still tried (asked gains the folder's URL), and
    // its failure yields NoFileManager, unlike the terminal-only case, which yields Failed.
    EXPECT_EQ(OpenOnDesktop(folder, OwnId, DesktopApps(), opener), OpenOutcome::NoFileManager);
    // Folvane now claims folders, but a file is not a folder, so it goes to the opener regardless.
    desktop.addEntry(OwnId, QStringLiteral("Exec=sh %f\nMimeType=inode/directory;"));
    opens = true;
    EXPECT_EQ(OpenOnDesktop(fx.at("file.txt"), OwnId, DesktopApps(), opener), OpenOutcome::Started);
    EXPECT_EQ(asked,
        (QStringList {folderUrl,
            QUrl::fromLocalFile(QString::fromUtf8(fx.at("file.txt"))).toString(QUrl::FullyEncoded)}));
}
