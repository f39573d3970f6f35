/*
 * Gives each entry command one QAction and files it into the menus and tool bars registered with
 * placeIn, while the rows' context menu is built afresh on each pop-up; triggering an action hands
 * its command and the active grid to the runner. An event filter on each attached grid and its
 * viewport tracks which grid the user last worked in and opens the context menu from the keyboard.
 * Places must be registered before the rows meant for them are added, since add only fills places
 * already known. Finding targets, opening and copying all read the controller's current scan.
 */
#include "EntryActions.h"

#include "TFolvaneCtrl.h"
#include "TerminalText.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QIcon>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QStringList>
#include <QUrl>

#include <algorithm>

namespace {

// The folder that holds `path`: everything before its last separator ("/" for an
// entry of the root).
QByteArray containingFolder(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    // "/home/x" has its last slash at 5, giving "/home"; "/x" (slash at 0) and a path with no
    // slash (-1) both give "/".
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

// A separator for a menu or a tool bar, before `before` (at the end when null).
void insertSeparator(QWidget *bar, QAction *before)
{
    // Parented to the bar, so it is freed with it.
    auto *separator = new QAction(bar);
    separator->setSeparator(true);
    bar->insertAction(before, separator);
}

} // namespace

EntryActions::EntryActions(TFolvaneCtrl *ctrl, Runner runner, QObject *parent)
    : QObject(parent), m_ctrl(ctrl), m_runner(std::move(runner))
{ }

void EntryActions::placeIn(EntryPlace place, QWidget *bar, QAction *before)
{
    m_places.emplace_back(place, Place {bar, before});
}

QAction *EntryActions::add(EntryCommand command)
{
    auto *action = new QAction(QIcon::fromTheme(command.icon), command.label, this);
    action->setShortcut(command.keys);
    // The window's menus hold the keys; a key pressed in a dialog never reaches them.
    action->setShortcutContext(Qt::WindowShortcut);
    // The lambda keeps the row's position rather than a reference and reads the row again at each
    // trigger; the deque and append-only use keep that position pointing at this row.
    const std::size_t index = m_rows.size();
    m_rows.push_back(Row {std::move(command), action});
    connect(
        action, &QAction::triggered, this, [this, index] { m_runner(m_rows[index].command, activeGrid()); });
    // Only places registered so far get the row; a place registered later never receives it.
    for (auto &[where, place] : m_places) {
        if ((m_rows.back().command.places & where) != 0)
            putIn(place, m_rows.back());
    }
    return action;
}

void EntryActions::putIn(Place &place, const Row &row)
{
    // A separator goes in only between rows of different groups, never before the first row of a
    // place: groups 0, 0, 1 give one separator, before the third row.
    if (place.lastGroup >= 0 && place.lastGroup != row.command.group)
        insertSeparator(place.bar, place.before);
    place.bar->insertAction(place.before, row.action);
    place.lastGroup = row.command.group;
}

const EntryCommand *EntryActions::command(const QString &id) const
{
    // A linear search; with a repeated id the first row added wins.
    for (const Row &row : m_rows) {
        if (row.command.id == id)
            return &row.command;
    }
    return nullptr;
}

QAction *EntryActions::action(const QString &id) const
{
    for (const Row &row : m_rows) {
        if (row.command.id == id)
            return row.action;
    }
    return nullptr;
}

void EntryActions::attach(QAbstractItemView *grid)
{
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The signal then carries viewport coordinates, which is what indexAt in showMenu expects.
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this,
        [this, grid](const QPoint &pos) { showMenu(grid, pos); });
    // Key and focus events arrive at the grid itself, mouse presses at its viewport, so both are
    // watched.
    grid->installEventFilter(this);
    grid->viewport()->installEventFilter(this);
    m_grids.push_back(grid);
}

QAbstractItemView *EntryActions::activeGrid() const
{
    // Otherwise the first visible grid in the order they were attached.
    if (m_activeGrid && m_activeGrid->isVisible())
        return m_activeGrid;
    for (QAbstractItemView *grid : m_grids) {
        if (grid->isVisible())
            return grid;
    }
    return nullptr;
}

bool EntryActions::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        // A press on the rows, whether or not the focus follows it (a window that is
        // not active takes none).
        const auto found = std::find_if(m_grids.begin(), m_grids.end(),
            [watched](QAbstractItemView *grid) { return grid->viewport() == watched; });
        if (found != m_grids.end())
            m_activeGrid = *found;
        // The press is not consumed, so the grid still selects and focuses as usual.
        return QObject::eventFilter(watched, event);
    }
    // From here only the grids themselves count; their viewports' other events pass through.
    auto *grid = qobject_cast<QAbstractItemView *>(watched);
    if (!grid)
        return QObject::eventFilter(watched, event);
    if (type == QEvent::FocusIn)
        m_activeGrid = grid;
    if (type != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    // A key press marks the grid even when no FocusIn was seen for it.
    m_activeGrid = grid;
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool menuKey = key->key() == Qt::Key_Menu && key->modifiers() == Qt::NoModifier;
    const bool shiftF10 = key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier;
    if (!menuKey && !shiftF10)
        return QObject::eventFilter(watched, event);
    // At the focused row, as a right click there would be; with no row focused, for
    // the current folder in the middle of the list.
    const QModelIndex focused = grid->currentIndex();
    const QRect row = focused.isValid() ? grid->visualRect(focused) : QRect();
    if (row.isValid())
        showMenu(grid, row.center());
    else
        popUp(grid, grid->viewport()->rect().center());
    // Consumed, so the grid does not also act on the key.
    return true;
}

void EntryActions::showMenu(QAbstractItemView *grid, const QPoint &pos)
{
    const QModelIndex at = grid->indexAt(pos);
    // Right-clicking a row already in the selection keeps a multi-row selection; a click on no row
    // leaves the selection untouched.
    if (at.isValid() && !grid->selectionModel()->isRowSelected(at.row(), at.parent()))
        grid->selectionModel()->setCurrentIndex(
            at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    popUp(grid, pos);
}

void EntryActions::popUp(QAbstractItemView *grid, const QPoint &pos)
{
    m_activeGrid = grid;
    // Built on the stack and shown with a blocking exec; the fresh Place starts its group count at
    // -1, so separators follow the rows' groups anew each time.
    QMenu menu(grid);
    Place place {&menu};
    for (const Row &row : m_rows) {
        if ((row.command.places & RowMenu) != 0)
            putIn(place, row);
    }
    menu.exec(grid->viewport()->mapToGlobal(pos));
}

std::vector<NodeIndex> EntryActions::targets(QAbstractItemView *grid) const
{
    std::vector<NodeIndex> nodes;
    if (grid)
        nodes = m_ctrl->ChosenEntries(grid);
    // With a null grid or no chosen rows, the current folder stands in, provided a scan is loaded
    // and a current node is set.
    if (nodes.empty() && m_ctrl->Scan() && m_ctrl->CurrentNode() != NoNode)
        nodes.push_back(m_ctrl->CurrentNode());
    return nodes;
}

std::vector<NodeIndex> EntryActions::targets(const EntryCommand &command, QAbstractItemView *grid) const
{
    // Without a scan every kind of command gets no targets.
    if (!m_ctrl->Scan())
        return {};
    switch (command.targets) {
    case EntryTargets::Chosen:
        return m_ctrl->ChosenEntries(grid);
    case EntryTargets::ChosenOrCurrent:
        return targets(grid);
    case EntryTargets::WholeScan:
        break;
    }
    // WholeScan acts on the scan's top entry alone.
    return {m_ctrl->Scan()->top()};
}

void EntryActions::open(const std::vector<NodeIndex> &nodes)
{
    if (nodes.empty())
        return;
    const CatalogTree &tree = *m_ctrl->Scan();
    m_ctrl->OpenPath(tree.fullPathBytes(nodes.front()), false);
}

void EntryActions::openContainingFolder(const std::vector<NodeIndex> &nodes)
{
    if (nodes.empty())
        return;
    m_ctrl->OpenPath(containingFolder(m_ctrl->Scan()->fullPathBytes(nodes.front())), true);
}

QMimeData *EntryActions::pathData(const std::vector<NodeIndex> &nodes) const
{
    // Returned even when there is no scan, empty, so the caller always owns a non-null object.
    auto *data = new QMimeData;
    if (!m_ctrl->Scan())
        return data;
    const CatalogTree &tree = *m_ctrl->Scan();
    QStringList lines;
    QByteArray uris;
    for (const NodeIndex node : nodes) {
        const QByteArray path = tree.fullPathBytes(node);
        lines << tree.fullPath(node);
        uris += "file://" + path.toPercentEncoding("/") + "\r\n";
    }
    data->setText(lines.join(QLatin1Char('\n')));
    data->setData(QStringLiteral("text/uri-list"), uris);
    return data;
}

void EntryActions::copyPaths(const std::vector<NodeIndex> &nodes)
{
    if (nodes.empty())
        return;
    // The clipboard takes ownership of the data.
    QApplication::clipboard()->setMimeData(pathData(nodes));
    // One entry names its escaped path; several give only their count.
    emit m_ctrl->statusMessage(nodes.size() == 1
            ? QStringLiteral("Copied the path of %1").arg(EscapedPath(*m_ctrl->Scan(), nodes.front()))
            : QStringLiteral("Copied %1 paths").arg(nodes.size()));
}
