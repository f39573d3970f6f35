/*
 * Builds the window's entry commands as rows of EntryCommand. removal and refresh each make two
 * rows from one flag, and onPaths wraps an EntryActions member. Every run closure captures the
 * TFormMain by reference, so the table must not outlive the window. EntryActions is reached
 * through window.Actions at the moment a command runs, not when the table is built.
 */
#include "EntryCommandTable.h"

#include "EntryActions.h"
#include "RemovalTexts.h"
#include "TFormMain.h"

namespace {

// Move to Trash or Delete Permanently: of chosen rows, never of the scanned folder,
// asked first, what a deletion left of a folder read again.
EntryCommand removal(TFormMain &window, bool permanently)
{
    EntryCommand command;
    command.id = permanently ? QStringLiteral("delete") : QStringLiteral("trash");
    command.label = permanently ? QStringLiteral("&Delete Permanently") : QStringLiteral("Move to &Trash");
    command.keys = permanently ? QKeySequence(Qt::SHIFT | Qt::Key_Delete) : QKeySequence(Qt::Key_Delete);
    command.icon = permanently ? QStringLiteral("edit-delete") : QStringLiteral("user-trash");
    command.appliesTo = FileEntries | FolderEntries;
    command.targets = EntryTargets::Chosen;
    // The question is computed from the nodes chosen at run time, with the same permanence flag as
    // the command.
    command.question = [permanently](const CatalogTree &tree, const std::vector<NodeIndex> &nodes) {
        return RemovalQuestion(tree, nodes, permanently);
    };
    command.refreshes = EntryRefresh::ChangedFolders;
    command.group = 1;
    command.nothingChosen = QStringLiteral("Choose the entries to remove first");
    command.topRefused = QStringLiteral("The scanned folder itself cannot be removed from inside its scan");
    command.whileBusy = QStringLiteral(": nothing is removed");
    // readAgain is taken from command.refreshes when the closure is made. Changing refreshes above
    // also changes what StartRemoval is told, while changing it after this line does not.
    command.run = [&window, permanently, readAgain = command.refreshes == EntryRefresh::ChangedFolders](
                      QAbstractItemView *, const std::vector<NodeIndex> &nodes) {
        window.StartRemoval(nodes, permanently, readAgain);
    };
    return command;
}

// Refresh (the chosen folder, a file's folder) or Refresh All (the whole scan).
EntryCommand refresh(TFormMain &window, bool whole)
{
    EntryCommand command;
    command.id = whole ? QStringLiteral("refresh-all") : QStringLiteral("refresh");
    command.label = whole ? QStringLiteral("Refresh &All") : QStringLiteral("&Refresh");
    command.keys = whole ? QKeySequence(Qt::CTRL | Qt::Key_F5) : QKeySequence(Qt::Key_F5);
    command.icon = QStringLiteral("view-refresh");
    command.appliesTo = AnyEntry;
    command.targets = whole ? EntryTargets::WholeScan : EntryTargets::ChosenOrCurrent;
    // Refresh All shows only in the File menu; the single refresh also shows in the row menu.
    command.places = whole ? unsigned(FileMenu) : RowMenu | FileMenu;
    command.group = 2;
    command.whileBusy = QStringLiteral(": refresh once it has ended");
    command.run = [&window, whole](QAbstractItemView *, const std::vector<NodeIndex> &nodes) {
        // With no node given, as for the whole scan, NoNode is passed and `whole` decides what is
        // read.
        window.RefreshEntry(nodes.empty() ? NoNode : nodes.front(), whole);
    };
    return command;
}

// A command of the first group, on the chosen rows or the current folder, of any scan.
EntryCommand onPaths(const char *id, const char *label, const char *icon,
    std::function<void(EntryActions &, const std::vector<NodeIndex> &)> act, TFormMain &window)
{
    // Keys, targets, places and group keep EntryCommand's defaults here; callers set keys on the
    // returned row when they need them.
    EntryCommand command;
    command.id = QString::fromLatin1(id);
    command.label = QString::fromLatin1(label);
    command.icon = QString::fromLatin1(icon);
    // `act` is moved into the closure, which then owns it.
    command.run = [&window, act = std::move(act)](QAbstractItemView *, const std::vector<NodeIndex> &nodes) {
        act(*window.Actions, nodes);
    };
    return command;
}

} // namespace

std::vector<EntryCommand> EntryCommandTable(TFormMain &window)
{
    // The push order is the order the menus show.
    std::vector<EntryCommand> rows;
    rows.push_back(onPaths("open", "&Open", "document-open", &EntryActions::open, window));
    rows.push_back(onPaths("open-containing", "Open Containing &Folder", "folder-open",
        &EntryActions::openContainingFolder, window));
    rows.push_back(onPaths("copy-path", "&Copy Path", "edit-copy", &EntryActions::copyPaths, window));
    // Applies to the row just pushed, so it must stay right after copy-path.
    rows.back().keys = QKeySequence::Copy;
    rows.push_back(removal(window, false));
    rows.push_back(removal(window, true));
    rows.push_back(refresh(window, false));
    rows.push_back(refresh(window, true));
    return rows;
}
