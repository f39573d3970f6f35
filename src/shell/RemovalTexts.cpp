/*
 * Turns a removal into the texts the window shows: the question before it, the wait dialog's line
 * while it runs and the status line after it, and wraps the question in a Yes/No box that fits the
 * screen. The question first narrows the chosen entries to the outermost ones, so a folder and
 * something inside it are sized and counted once. The box takes the finished question text, elides
 * its lines that are too wide and keeps the whole text under the details.
 */
#include "RemovalTexts.h"

#include "CellText.h"
#include "RemovalResult.h"
#include "TerminalText.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QStringList>

#include <algorithm>
#include <set>

namespace {

// The chosen entries without those below another chosen one: what goes, and whose
// sizes add up to what goes.
std::vector<NodeIndex> outermost(const CatalogTree &tree, const std::vector<NodeIndex> &nodes)
{
    // A set for the lookups; each entry walks up its parents until the top (NoNode) or a chosen
    // one. With /a and /a/b/c chosen, /a/b/c meets /a and is dropped, /a is kept. Kept entries
    // stay in their chosen order.
    const std::set<NodeIndex> chosen(nodes.begin(), nodes.end());
    std::vector<NodeIndex> kept;
    for (const NodeIndex node : nodes) {
        bool below = false;
        for (NodeIndex up = tree.parent(node); up != NoNode && !below; up = tree.parent(up))
            below = chosen.count(up) != 0;
        if (!below)
            kept.push_back(node);
    }
    return kept;
}

// entries(1) gives "1 entry", entries(3) gives "3 entries".
QString entries(std::size_t count)
{
    return count == 1 ? QStringLiteral("1 entry") : QStringLiteral("%1 entries").arg(count);
}

} // namespace

QString RemovalQuestion(const CatalogTree &tree, const std::vector<NodeIndex> &nodes, bool permanently)
{
    // With 8 outermost entries, 5 paths are listed and then "and 3 more". The size adds up all of
    // them, listed or not.
    constexpr std::size_t Named = 5;
    const std::vector<NodeIndex> going = outermost(tree, nodes);
    double bytes = 0;
    QStringList lines;
    for (const NodeIndex node : going) {
        bytes += double(tree.node(node).size);
        if (std::size_t(lines.size()) < Named)
            lines << EscapedPath(tree, node);
    }
    if (going.size() > Named)
        lines << QStringLiteral("and %1 more").arg(going.size() - Named);
    // Counted after narrowing: a folder chosen with a file inside it reads "this entry".
    const bool one = going.size() == 1;
    const QString what =
        one ? QStringLiteral("this entry") : QStringLiteral("these %1 entries").arg(going.size());
    QString question = permanently ? QStringLiteral("Delete %1 (%2) permanently?")
                                   : QStringLiteral("Move %1 (%2) to the trash?");
    // Both markers are filled in one arg call, so nothing in the first text is taken as a marker
    // for the second. The paths follow after a blank line.
    question =
        question.arg(what, SizeCellText(bytes)) + QStringLiteral("\n\n") + lines.join(QLatin1Char('\n'));
    if (permanently)
        question += one ? QStringLiteral("\n\nIt cannot be recovered.")
                        : QStringLiteral("\n\nThey cannot be recovered.");
    return question;
}

QString RemovalWaitText(const CatalogTree &tree, const std::vector<NodeIndex> &nodes, bool permanently)
{
    // Counts every chosen entry, nested ones included, unlike the question.
    const QString what = nodes.size() == 1 ? EscapedPath(tree, nodes.front()) : entries(nodes.size());
    return permanently ? QStringLiteral("Deleting %1").arg(what)
                       : QStringLiteral("Moving %1 to the trash").arg(what);
}

QString RemovalSummary(const RemovalResult &result, bool permanently)
{
    const std::size_t removed = result.count(RemovalStatus::Removed);
    const std::size_t chosen = result.outcomes.size();
    // "1 entry" when every chosen entry went, "2 of 3 entries" when some did not.
    const QString count =
        removed == chosen ? entries(chosen) : QStringLiteral("%1 of %2").arg(removed).arg(entries(chosen));
    QString text = permanently ? QStringLiteral("Deleted %1").arg(count)
                               : QStringLiteral("Moved %1 to the trash").arg(count);
    // Skipped and failed counts are added only when they are not zero: "Deleted 2 of 3 entries, 1
    // failed".
    if (const std::size_t skipped = result.count(RemovalStatus::Skipped))
        text += QStringLiteral(", %1 skipped").arg(skipped);
    if (const std::size_t failed = result.count(RemovalStatus::Failed))
        text += QStringLiteral(", %1 failed").arg(failed);
    return text;
}

std::unique_ptr<QMessageBox> RemovalConfirmation(QWidget *parent, const QString &question)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Question, QStringLiteral("Folvane"), QString(),
        QMessageBox::Yes | QMessageBox::No, parent);
    // No is the default, so Enter alone does not confirm.
    box->setDefaultButton(QMessageBox::No);
    // A message box wraps a line that is wider than half the screen, at any character
    // when it has no spaces: a deep path would make it taller than the screen. Each
    // line is kept narrower than that.
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    // No screen at all: a width of 800 is assumed.
    const int screenWidth = screen ? screen->availableGeometry().width() : 800;
    // Half the screen, at most 500, less 120 for the box's icon and margins, never under 200. A
    // 1920 wide screen gives 500 - 120 = 380; an 800 wide one gives 400 - 120 = 280; a 400 wide
    // one gives 200.
    const int widest = std::max(200, std::min(screenWidth / 2, 500) - 120);
    const QFontMetrics metrics(box->font());
    QStringList lines = question.split(QLatin1Char('\n'));
    bool elided = false;
    for (QString &line : lines) {
        if (metrics.horizontalAdvance(line) > widest) {
            line = metrics.elidedText(line, Qt::ElideMiddle, widest);
            elided = true;
        }
    }
    // Plain text, so a path with < or & in it shows as written and not as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(lines.join(QLatin1Char('\n')));
    // Details only when something was cut; they hold the question before eliding.
    if (elided)
        box->setDetailedText(question);
    return box;
}
