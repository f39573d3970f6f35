#pragma once

#include "CatalogTree.h"

#include <QKeySequence>
#include <QString>

#include <functional>
#include <vector>

class QAbstractItemView;

// Which entries a command applies to (flags). A scan opened from files stands for no
// folder here: a command without StoredScan is refused on it.
enum EntryKind : unsigned {
    FileEntries = 1U << 0U,
    FolderEntries = 1U << 1U,
    ScannedTop = 1U << 2U,
    StoredScan = 1U << 3U,
    AnyEntry = FileEntries | FolderEntries | ScannedTop,
};

// Where a command shows (flags): the rows' context menu, the window's menus, a tool bar.
enum EntryPlace : unsigned {
    RowMenu = 1U << 0U,
    EditMenu = 1U << 1U,
    FileMenu = 1U << 2U,
    EntryToolBar = 1U << 3U,
};

// What a command acts on: the rows chosen in the grid the user works in, those or
// (none chosen) the current folder, or the whole scan.
enum class EntryTargets {
    Chosen,
    ChosenOrCurrent,
    WholeScan
};

// What a command reads again once it is done: nothing, or the folders it left changed
// (what a deletion left of a folder).
enum class EntryRefresh {
    Nothing,
    ChangedFolders
};

// One command on entries, as the menus, keys and tool bar show it and as it acts.
// Rows may be added while the program runs (EntryActions::add).
struct EntryCommand
{
    QString id; // a name no other row has, for lookups ("trash")
    QString label; // with its underlined letter ("Move to &Trash")
    QKeySequence keys;
    QString icon; // the desktop theme's icon name
    unsigned appliesTo = AnyEntry | StoredScan; // EntryKind flags
    EntryTargets targets = EntryTargets::ChosenOrCurrent;
    // The question asked first (Yes goes on); a command without one acts at once.
    std::function<QString(const CatalogTree &tree, const std::vector<NodeIndex> &nodes)> question;
    EntryRefresh refreshes = EntryRefresh::Nothing;
    unsigned places = RowMenu | EditMenu; // EntryPlace flags
    int group = 0; // rows of another group than the row before them follow a separator
    // What the status bar says when the command does not act: nothing chosen, the
    // scanned top among the targets, the tree's worker busy (after what it is busy
    // with; a command without this text acts while the worker runs).
    QString nothingChosen;
    QString topRefused;
    QString whileBusy;
    // The action, on the targets, from the grid they were chosen in (none: a chart).
    std::function<void(QAbstractItemView *grid, const std::vector<NodeIndex> &nodes)> run;
};

// Why `command` does not act on `nodes` of `tree` (empty when it does): a target of a
// kind it does not apply to, or none where it needs chosen rows.
QString EntryCommandRefusal(
    const EntryCommand &command, const CatalogTree &tree, const std::vector<NodeIndex> &nodes);
