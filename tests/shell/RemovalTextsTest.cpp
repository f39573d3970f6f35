// What the window says of a removal: the question, the wait line and the summary, for
// one entry and for several; paths with control characters; a confirmation of a path
// far wider than the screen.

#include "RemovalTexts.h"
#include "RemovalResult.h"
#include "TreeBuilder.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace {

// Builds a result whose outcomes carry only the given statuses, in order, so each summary case
// below can state its mix of removed, skipped and failed entries directly.
RemovalResult resultOf(std::initializer_list<RemovalStatus> statuses)
{
    RemovalResult result;
    for (const RemovalStatus status : statuses) {
        RemovalOutcome outcome;
        outcome.status = status;
        result.outcomes.push_back(outcome);
    }
    return result;
}

TEST(RemovalTexts, OneEntryReadsInTheSingularSeveralInThePlural)
{
    TreeBuilder b("/top");
    // Sizes 100 and 24 make the two-entry questions report 124.00 B (100 + 24).
    const NodeIndex a = b.add(0, "a", NodeKind::File, 100);
    const NodeIndex c = b.add(0, "c", NodeKind::File, 24);
    const auto tree = b.finish();
    // Each case pairs a selection and the permanent flag with the exact question and wait line;
    // only the permanent questions end with the cannot-be-recovered sentence, and only several
    // entries are counted instead of named in the wait line.
    const struct
    {
        std::vector<NodeIndex> nodes;
        bool permanently;
        QString question;
        QString wait;
    } questions[] = {
        {{a}, true, "Delete this entry (100.00 B) permanently?\n\n/top/a\n\nIt cannot be recovered.",
            "Deleting /top/a"},
        {{a}, false, "Move this entry (100.00 B) to the trash?\n\n/top/a", "Moving /top/a to the trash"},
        {{a, c}, true,
            "Delete these 2 entries (124.00 B) permanently?\n\n/top/a\n/top/c\n\nThey cannot be recovered.",
            "Deleting 2 entries"},
        {{a, c}, false, "Move these 2 entries (124.00 B) to the trash?\n\n/top/a\n/top/c",
            "Moving 2 entries to the trash"},
    };
    for (const auto &q : questions) {
        EXPECT_EQ(RemovalQuestion(*tree, q.nodes, q.permanently), q.question);
        EXPECT_EQ(RemovalWaitText(*tree, q.nodes, q.permanently), q.wait);
    }

    using S = RemovalStatus;
    // Each result is summarized twice, true giving the deletion wording and false the trash
    // wording. The expected strings show "of N" only when not every entry was removed, and skipped
    // or failed counts only when nonzero: Removed, Skipped, Failed gives "1 of 3 entries, 1
    // skipped, 1 failed".
    const struct
    {
        RemovalResult result;
        QString deleted;
        QString trashed;
    } summaries[] = {
        {resultOf({S::Removed}), "Deleted 1 entry", "Moved 1 entry to the trash"},
        {resultOf({S::Skipped}), "Deleted 0 of 1 entry, 1 skipped",
            "Moved 0 of 1 entry to the trash, 1 skipped"},
        {resultOf({S::Removed, S::Removed, S::Removed}), "Deleted 3 entries", "Moved 3 entries to the trash"},
        {resultOf({S::Removed, S::Skipped, S::Failed}), "Deleted 1 of 3 entries, 1 skipped, 1 failed",
            "Moved 1 of 3 entries to the trash, 1 skipped, 1 failed"},
    };
    for (const auto &s : summaries) {
        EXPECT_EQ(RemovalSummary(s.result, true), s.deleted);
        EXPECT_EQ(RemovalSummary(s.result, false), s.trashed);
    }
}

// A name holding a newline (or an escape sequence, or bytes that are not UTF-8) reads
// as one path, written as the command line writes it.
TEST(RemovalTexts, ControlCharactersInNamesAreEscaped)
{
    TreeBuilder b("/top");
    const NodeIndex lines = b.add(0, "two\nlines", NodeKind::File, 1);
    // Holds an escape byte and 0xff, which is not valid UTF-8; with the newline above, the
    // expected text writes them as \x1b, \xff and \n so each path stays on one line.
    const NodeIndex odd = b.add(0, "\x1b[31mred\xff", NodeKind::File, 1);
    const auto tree = b.finish();
    EXPECT_EQ(RemovalQuestion(*tree, {lines, odd}, false),
        QStringLiteral(
            "Move these 2 entries (2.00 B) to the trash?\n\n/top/two\\nlines\n/top/\\x1b[31mred\\xff"));
    EXPECT_EQ(RemovalWaitText(*tree, {lines}, true), QStringLiteral("Deleting /top/two\\nlines"));
}

TEST(RemovalTexts, TheConfirmationOfAVeryDeepEntryFitsTheScreen)
{
    // 3,000 folders deep, and six such entries: five named, one counted.
    TreeBuilder b("/top");
    // Starts at the root, index 0; each add nests under the previous folder, so the chosen files
    // sit below 3,000 "folder" components.
    NodeIndex deep = 0;
    for (int level = 0; level < 3000; ++level)
        deep = b.add(deep, "folder", NodeKind::Folder);
    std::vector<NodeIndex> chosen;
    for (const char *name : {"f1", "f2", "f3", "f4", "f5", "f6"})
        chosen.push_back(b.add(deep, name, NodeKind::File, 1));
    const auto tree = b.finish();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Runs twice: once with the first file alone, once with all six.
    for (const std::vector<NodeIndex> &nodes : {std::vector<NodeIndex> {chosen.front()}, chosen}) {
        const QString question = RemovalQuestion(*tree, nodes, true);
        // Guards that the question really is huge: each path has 3,000 "/folder" parts, over
        // 20,000 characters, and the several-entry question holds at least five such paths.
        ASSERT_GT(question.size(), 20000 * int(nodes.size() > 1 ? 5 : 1));
        const std::unique_ptr<QMessageBox> box = RemovalConfirmation(nullptr, question);
        box->show();
        // Sizes are read only after the window is exposed, once its layout has settled.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        EXPECT_LE(box->sizeHint().height(), screen.height());
        EXPECT_LE(box->height(), screen.height());
        EXPECT_LE(box->width(), screen.width());
        // Yes and No inside the box; No is the default; the whole question is kept.
        for (const QMessageBox::StandardButton which : {QMessageBox::Yes, QMessageBox::No}) {
            const QAbstractButton *button = box->button(which);
            ASSERT_NE(button, nullptr);
            // The button's rectangle, mapped into the box's coordinates, must lie wholly inside
            // the box.
            EXPECT_TRUE(box->rect().contains(QRect(button->mapTo(box.get(), QPoint()), button->size())));
        }
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
        // The full question survives as the detailed text while the visible text is shortened;
        // with six entries it names five and ends "and 1 more".
        EXPECT_EQ(box->detailedText(), question);
        EXPECT_TRUE(box->text().startsWith(QStringLiteral("Delete ")));
        EXPECT_TRUE(box->text().endsWith(nodes.size() == 1
                ? QStringLiteral("It cannot be recovered.")
                : QStringLiteral("and 1 more\n\nThey cannot be recovered.")));
        box->close();
    }
    // A short question is shown as it is.
    const std::unique_ptr<QMessageBox> box = RemovalConfirmation(nullptr, QStringLiteral("Delete /top/a?"));
    EXPECT_EQ(box->text(), QStringLiteral("Delete /top/a?"));
    EXPECT_TRUE(box->detailedText().isEmpty());
}

} // namespace
