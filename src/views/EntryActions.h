#pragma once

#include "CatalogTree.h"
#include "EntryCommand.h"

#include <QObject>

#include <deque>
#include <functional>
#include <vector>

class QAction;
class QMenu;
class QMimeData;
class QPoint;
class QAbstractItemView;
class TFolvaneCtrl;

// What the user can do with the entries chosen in a list, one action per row of the
// entry commands (EntryCommand) added: the action serves the rows' context menu, the
// window's menus and tool bar the row names, and its keys; each acts on the rows
// selected in the grid the user works in.
class EntryActions : public QObject
{
    Q_OBJECT
public:
    // How a command is carried out: its refusals, question and action, on `grid`.
    using Runner = std::function<bool(const EntryCommand &command, QAbstractItemView *grid)>;
    EntryActions(TFolvaneCtrl *ctrl, Runner runner, QObject *parent = nullptr);

    // Where the rows of `place` go in `bar` (a menu or a tool bar): before `before`, or
    // at its end. Set before the rows are added.
    void placeIn(EntryPlace place, QWidget *bar, QAction *before = nullptr);
    // A command's action, in the places its row names; at any time, a later row after
    // the others.
    QAction *add(EntryCommand command);
    // The command of that id and its action; null when there is none.
    const EntryCommand *command(const QString &id) const;
    QAction *action(const QString &id) const;

    // Marks `grid` as the one the user works in. Every attached grid is marked when
    // a mouse button is pressed on its rows, a key is pressed in it or it takes the
    // focus; never when its selection changes otherwise (the Total Tree follows the
    // current folder by selecting it).
    void setActiveGrid(QAbstractItemView *grid) { m_activeGrid = grid; }
    // The grid the menus' commands act on: the one last worked in while it is on
    // view, otherwise the attached grid on view, otherwise none (a chart page). A grid
    // on a hidden tab or page is never the target, so the rows a command acts on are
    // always rows the user sees selected.
    QAbstractItemView *activeGrid() const;

    // Gives `grid` its context menu: a right click on a row that is not selected
    // selects it alone first; a click on no row acts on the current folder. The Menu
    // key and Shift+F10 open it at the focused row.
    void attach(QAbstractItemView *grid);

    // The entries a command of chosen rows or the current folder acts on: the selected
    // rows of `grid` or, when none is selected, the current folder.
    std::vector<NodeIndex> targets(QAbstractItemView *grid) const;
    // The entries `command` acts on, from the rows chosen in `grid`.
    std::vector<NodeIndex> targets(const EntryCommand &command, QAbstractItemView *grid) const;

    // Opens the first of `nodes`: a file in its default application, a folder in the
    // file manager.
    void open(const std::vector<NodeIndex> &nodes);
    // Opens the folder that holds the first of `nodes`, in the file manager.
    void openContainingFolder(const std::vector<NodeIndex> &nodes);
    // Puts the paths of `nodes` on the clipboard: text, one path a line, and a
    // text/uri-list that keeps their exact bytes for a file manager.
    void copyPaths(const std::vector<NodeIndex> &nodes);
    // The clipboard data copyPaths puts there (ownership passes to the caller).
    QMimeData *pathData(const std::vector<NodeIndex> &nodes) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The menu for the row at `pos` (viewport coordinates), chosen first when it is not.
    void showMenu(QAbstractItemView *grid, const QPoint &pos);
    void popUp(QAbstractItemView *grid, const QPoint &pos);

    struct Place
    {
        QWidget *bar = nullptr;
        QAction *before = nullptr;
        int lastGroup = -1; // the group of the last row put there; -1: none yet
    };
    struct Row
    {
        EntryCommand command;
        QAction *action = nullptr;
    };
    void putIn(Place &place, const Row &row);

    TFolvaneCtrl *m_ctrl;
    Runner m_runner;
    std::deque<Row> m_rows; // a row stays where it is when others are added
    std::vector<std::pair<EntryPlace, Place>> m_places;
    std::vector<QAbstractItemView *> m_grids;
    QAbstractItemView *m_activeGrid = nullptr;
};
