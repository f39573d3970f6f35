// The column settings dialog: the catalogue's entries with their Visible flags,
// what OK, Cancel and a failed save do to the configuration file.

#include "CatalogFields.h"
#include "ChildWidgets.h"
#include "TConfig.h"
#include "TFormConfig.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <vector>

namespace {

// Closes every message box that comes up while it lives and keeps their texts, so a
// test can run code that shows a modal warning and then look at what it said.
class MessageBoxWatch
{
public:
    // Polls every 10 ms. A modal message box runs its own event loop, and the timer still fires
    // inside it, so the box is found while its exec is still running.
    MessageBoxWatch()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(w);
                if (box && box->isVisible()) {
                    texts.push_back(box->text());
                    // done ends the box's exec with Ok, letting the code that showed the warning
                    // carry on.
                    box->done(QMessageBox::Ok);
                }
            }
        });
        m_timer.start();
    }

    // The texts of the boxes caught, in the order they came up.
    std::vector<QString> texts;

private:
    // Stopped with the watch, so a box shown after the watch's scope ends is left open.
    QTimer m_timer;
};

} // namespace

class FormConfigTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The configuration is global, so it is reset before each test and none inherits another's
        // document or file.
        ResetConfig();
        ASSERT_TRUE(m_temp.isValid());
        // A folder of its own inside the temporary directory, so a test can delete it to make
        // every save fail and then make it again.
        ASSERT_TRUE(QDir(m_temp.path()).mkdir(QStringLiteral("conf")));
        m_folder = m_temp.filePath(QStringLiteral("conf"));
        m_file = QDir(m_folder).filePath(QString::fromLatin1(TConfig::BaseName));
    }

    // Reset once more so the global configuration does not keep pointing at the temporary file,
    // which is removed with m_temp.
    void TearDown() override { ResetConfig(); }

    void useConfig(const QByteArray &nodes)
    {
        // The given node elements are wrapped in a versionNo 2 document.
        writeFile(QByteArray("<config versionNo=\"2\">\n<nodes>\n") + nodes + "</nodes>\n</config>\n");
        UseConfigFile(m_file);
        // Only the configuration's own load problem must be empty; unreadable Visible values are
        // reported by the dialog instead.
        ASSERT_TRUE(GetConfig().loadProblem().isEmpty()) << GetConfig().loadProblem().toStdString();
    }

    void writeFile(const QByteArray &bytes)
    {
        QFile f(m_file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    QByteArray fileBytes() const
    {
        QFile f(m_file);
        // An empty array when the file cannot be opened, for example after its folder was removed.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Visible of every entry as the file holds it: the configuration read afresh.
    std::vector<QString> visibleInFile()
    {
        // Reloading replaces the in-memory document with the file's, so later checks of GetConfig
        // see what was saved. The attribute is read raw, so a value such as "perhaps" comes back
        // unchanged.
        ResetConfig();
        UseConfigFile(m_file);
        std::vector<QString> values;
        TXMLNodesType nodes = GetConfig().Document().nodes();
        for (int i = 0; i < nodes.count(); ++i)
            values.push_back(QString::fromUtf8(nodes.node(i).element().attribute("Visible").value()));
        return values;
    }

    static QListWidget *list(TFormConfig &dialog)
    {
        // Found by object name, clbList; the tests rely on that name.
        return dialog.findChild<QListWidget *>(QStringLiteral("clbList"));
    }

    static std::vector<Qt::CheckState> checks(TFormConfig &dialog)
    {
        std::vector<Qt::CheckState> states;
        for (int i = 0; i < list(dialog)->count(); ++i)
            states.push_back(list(dialog)->item(i)->checkState());
        return states;
    }

    // The third node has an empty name and Visible="1": it is listed with empty text and checked,
    // and a save writes it back as True.
    static const QByteArray ThreeColumns;

    QTemporaryDir m_temp;
    QString m_folder;
    QString m_file;
};

const QByteArray FormConfigTest::ThreeColumns =
    "<node Name=\"Name\" Visible=\"True\" Index=\"0\" Width=\"200\"/>\n"
    "<node Name=\"Size\" Visible=\"False\" Index=\"1\" Width=\"80\"/>\n"
    "<node Name=\"\" Visible=\"1\" Index=\"2\" Width=\"60\"/>\n";

TEST_F(FormConfigTest, ListsEveryEntryInCatalogueOrderWithItsVisibleFlag)
{
    useConfig(ThreeColumns);
    TFormConfig dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Config visible columns"));
    // Fixed size, title and label text; the tests rely on these exact values.
    EXPECT_EQ(dialog.size(), QSize(217, 280));
    EXPECT_EQ(dialog.findChild<QLabel *>(QStringLiteral("Label1"))->text(),
        QStringLiteral("Config visible columns:"));
    EXPECT_EQ(button(dialog, "BitBtn1")->text(), QStringLiteral("&OK"));
    EXPECT_EQ(button(dialog, "BitBtn2")->text(), QStringLiteral("&Cancel"));
    // Neither button is default or autoDefault, which is why Return and Enter do not end the
    // dialog later on.
    for (const char *name : {"BitBtn1", "BitBtn2"}) {
        EXPECT_FALSE(button(dialog, name)->isDefault()) << name;
        EXPECT_FALSE(button(dialog, name)->autoDefault()) << name;
    }

    dialog.show();
    // The entries, then the column the list lacks, offered unchecked.
    ASSERT_EQ(list(dialog)->count(), 4);
    EXPECT_EQ(list(dialog)->item(0)->text(), QStringLiteral("Name"));
    EXPECT_EQ(list(dialog)->item(1)->text(), QStringLiteral("Size"));
    // An empty name is still listed, as an empty row.
    EXPECT_EQ(list(dialog)->item(2)->text(), QString());
    EXPECT_EQ(list(dialog)->item(3)->text(), QStringLiteral("Disk Usage"));
    EXPECT_EQ(checks(dialog),
        (std::vector<Qt::CheckState> {Qt::Checked, Qt::Unchecked, Qt::Checked, Qt::Unchecked}));
    // Each row is 18 pixels high.
    EXPECT_EQ(list(dialog)->visualItemRect(list(dialog)->item(0)).height(), 18);
    EXPECT_TRUE(dialog.loadProblems().isEmpty());

    // Every showing reads the document in memory afresh.
    GetConfig().Document().nodes().node(0).setVisible(false);
    // Hiding and showing again rereads the document in memory, so the setVisible(false) just above
    // now shows node 0 unchecked.
    dialog.hide();
    dialog.show();
    EXPECT_EQ(checks(dialog),
        (std::vector<Qt::CheckState> {Qt::Unchecked, Qt::Unchecked, Qt::Checked, Qt::Unchecked}));
    dialog.hide();
}

TEST_F(FormConfigTest, OkWritesTheChecksAndSaves)
{
    useConfig(ThreeColumns);
    TFormConfig dialog;
    dialog.show();
    list(dialog)->item(0)->setCheckState(Qt::Unchecked);
    list(dialog)->item(1)->setCheckState(Qt::Checked);
    // OK copies the checks into the document, saves and closes with Accepted.
    QTest::mouseClick(button(dialog, "BitBtn1"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(GetConfig().Document().nodes().node(0).visible());
    EXPECT_TRUE(GetConfig().Document().nodes().node(1).visible());
    // The third node's "1" comes back as "True", because the whole document is rewritten.
    EXPECT_EQ(visibleInFile(), (std::vector<QString> {"False", "True", "True"}));
}

// A column the list lacks (Disk Usage) is offered once: checked, it joins the end of
// the list, shown, with the attributes the program gives it; left unchecked, or not
// saved, it leaves the list as it was; once listed, it is not offered again.
TEST_F(FormConfigTest, OffersAColumnTheListLacksAndAddsItWhenChecked)
{
    useConfig(ThreeColumns);
    {
        TFormConfig dialog;
        dialog.show();
        // Called directly, without a click. Disk Usage, left unchecked, adds no fourth node.
        dialog.BitBtn1Click(); // unchecked: nothing joins
        EXPECT_EQ(GetConfig().Document().nodes().count(), 3);
    }
    {
        TFormConfig dialog;
        dialog.show();
        // Row 3 is Disk Usage, the row after the three nodes.
        list(dialog)->item(3)->setCheckState(Qt::Checked);
        // The configuration folder is removed so that the save after this check fails.
        ASSERT_TRUE(QDir(m_folder).removeRecursively());
        {
            MessageBoxWatch boxes;
            dialog.BitBtn1Click();
            EXPECT_EQ(boxes.texts.size(), 1u);
        }
        // The failed save must also leave Disk Usage out of the document, and the dialog stays
        // open for a retry.
        EXPECT_EQ(GetConfig().Document().nodes().count(), 3); // a failed save adds nothing
        ASSERT_TRUE(QDir().mkpath(m_folder));
        // The folder exists again, so the same dialog's OK now saves.
        dialog.BitBtn1Click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(visibleInFile(), (std::vector<QString> {"True", "False", "True", "True"}));
    // Read after visibleInFile reloaded the file, so these are the saved attributes: index 3 is
    // its position at the end of the list, and width, align and defaultExport are set by the
    // program.
    const TXMLNodeType added = GetConfig().Document().nodes().node(3);
    EXPECT_EQ(added.name(), QStringLiteral("Disk Usage"));
    EXPECT_EQ(added.index(), 3);
    EXPECT_EQ(added.width(), 84);
    EXPECT_EQ(added.align(), QStringLiteral("right"));
    EXPECT_TRUE(added.defaultExport());

    TFormConfig again;
    again.show();
    // Four rows for four nodes: Disk Usage is listed as a node now, not offered a second time.
    EXPECT_EQ(list(again)->count(), 4);
    EXPECT_EQ(list(again)->item(3)->checkState(), Qt::Checked);
}

TEST_F(FormConfigTest, OkWithoutChangesOrEntriesStillRewritesTheFile)
{
    for (const QByteArray &nodes : {ThreeColumns, QByteArray()}) {
        // On the second pass the first pass's document would still be loaded, so it is reset
        // before the empty list is used.
        ResetConfig();
        useConfig(nodes);
        const QByteArray before = fileBytes();
        TFormConfig dialog;
        dialog.show();
        // One more row than nodes in both passes; with no nodes, Disk Usage is the only row.
        EXPECT_EQ(list(dialog)->count(), GetConfig().Document().nodes().count() + 1); // and Disk Usage
        // The save writes the document in memory, not the file's current text, so replacing the
        // file makes a rewrite visible.
        writeFile("<config/>"); // so the rewrite shows
        dialog.BitBtn1Click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_NE(fileBytes(), QByteArray("<config/>"));
        // Disk Usage is left unchecked, so the node count matches the original file's.
        EXPECT_EQ(fileBytes().count("<node "), before.count("<node "));
    }
}

TEST_F(FormConfigTest, CancelCloseBoxEscAndEnterChangeNothing)
{
    useConfig(ThreeColumns);
    const QByteArray before = fileBytes();
    // Streamed as an int into the failure messages, to tell which way failed.
    enum Way {
        CancelButton,
        CloseBox
    };
    for (const Way way : {CancelButton, CloseBox}) {
        TFormConfig dialog;
        dialog.show();
        // Unchecked in the list only; the document is touched only when OK saves.
        list(dialog)->item(0)->setCheckState(Qt::Unchecked);

        // Neither key ends the dialog.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QTest::keyClick(&dialog, Qt::Key_Return);
        QTest::keyClick(&dialog, Qt::Key_Enter);
        EXPECT_TRUE(dialog.isVisible());

        if (way == CancelButton)
            QTest::mouseClick(button(dialog, "BitBtn2"), Qt::LeftButton);
        else
            dialog.close();
        // Cancel and the close box both end with Rejected, leaving the document's node 0 visible
        // and the file's bytes unchanged.
        EXPECT_FALSE(dialog.isVisible()) << way;
        EXPECT_EQ(dialog.result(), QDialog::Rejected) << way;
        EXPECT_TRUE(GetConfig().Document().nodes().node(0).visible()) << way;
        EXPECT_EQ(fileBytes(), before) << way;
    }
}

TEST_F(FormConfigTest, FailedSaveSaysWhyAndKeepsTheDialogOpenUntilOkSucceeds)
{
    useConfig(ThreeColumns);
    TFormConfig dialog;
    dialog.show();
    list(dialog)->item(1)->setCheckState(Qt::Checked);
    // With the folder gone, opening the file for writing fails, and the system's message for a
    // missing file is expected in the warning.
    ASSERT_TRUE(QDir(m_folder).removeRecursively()); // the folder is gone: nothing can be written there

    {
        MessageBoxWatch boxes;
        QTest::mouseClick(button(dialog, "BitBtn1"), Qt::LeftButton);
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_TRUE(boxes.texts[0].contains(m_file)) << boxes.texts[0].toStdString();
        EXPECT_TRUE(boxes.texts[0].contains(QStringLiteral("No such file or directory")))
            << boxes.texts[0].toStdString();
    }
    // The dialog stays open, its result not Accepted, so the user can retry OK or cancel.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // The document keeps what the lists show until a save works: a Cancel now would
    // leave lists and exports agreeing.
    EXPECT_FALSE(GetConfig().Document().nodes().node(1).visible());

    // With the folder made again, the same dialog's OK saves at once, and no warning comes up.
    ASSERT_TRUE(QDir().mkpath(m_folder));
    {
        MessageBoxWatch boxes;
        dialog.BitBtn1Click();
        EXPECT_TRUE(boxes.texts.empty());
    }
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Size is now True, and the "1" is rewritten as True.
    EXPECT_EQ(visibleInFile(), (std::vector<QString> {"True", "True", "True"}));
}

TEST_F(FormConfigTest, UnreadableVisibleIsReportedAndLeftAsItIsUnlessChanged)
{
    // Two of the Visible values are unreadable: "perhaps" and an empty one.
    useConfig("<node Name=\"Name\" Visible=\"True\"/>\n"
              "<node Name=\"Size\" Visible=\"perhaps\"/>\n"
              "<node Name=\"Type\" Visible=\"\"/>\n"
              "<node Name=\"Path\" Visible=\"False\"/>\n");
    {
        TFormConfig dialog;
        // The watch is made before show, because the warning comes up only after show returns.
        MessageBoxWatch boxes;
        dialog.show();
        // Waits up to 2000 ms for the event loop to raise the warning; one box reports both
        // problems.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes.texts.empty(); }, 2000));
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_TRUE(boxes.texts[0].contains(QStringLiteral("\"perhaps\""))) << boxes.texts[0].toStdString();
        EXPECT_TRUE(boxes.texts[0].contains(m_file));
        EXPECT_EQ(dialog.loadProblems().size(), 2);
        // Unreadable values show as partially checked, and Disk Usage follows as a fifth,
        // unchecked row.
        EXPECT_EQ(checks(dialog),
            (std::vector<Qt::CheckState> {
                Qt::Checked, Qt::PartiallyChecked, Qt::PartiallyChecked, Qt::Unchecked, Qt::Unchecked}));
        list(dialog)->item(2)->setCheckState(Qt::Checked); // the user decides for "Type"
        dialog.BitBtn1Click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    // Size was left partially checked, so "perhaps" is kept as it was, while Type gets the True
    // the user chose.
    EXPECT_EQ(visibleInFile(), (std::vector<QString> {"True", "perhaps", "True", "False"}));
}
