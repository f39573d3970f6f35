#include "ChosenEntry.h"

#include "FolderDescriptors.h"
#include "MountTable.h"
#include "SafeFile.h"
#include "TerminalText.h"

#include <cerrno>
#include <sys/sysmacros.h>
#include <utility>
#include <vector>

#ifndef STATX_ATTR_MOUNT_ROOT
#define STATX_ATTR_MOUNT_ROOT 0x00002000
#endif

namespace {

const QString NotWhatScanFound = QStringLiteral("it is no longer what the scan found");

// Whether the folder open at `fd` is the one the scan found as `identity`.
bool isSameFolder(int fd, const EntryIdentity &identity)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && std::uint64_t(st.st_dev) == identity.device
        && std::uint64_t(st.st_ino) == identity.inode;
}

// Gone or put in another place: ENOENT for a name no longer there, ELOOP for a link,
// ENOTDIR for a file where a folder stood.
bool isAbsence(int error)
{
    return error == ENOENT || error == ELOOP || error == ENOTDIR;
}

} // namespace

ChosenEntry::ChosenEntry(const CatalogTree &tree, NodeIndex node, Use use)
{
    if (node >= tree.nodeCount() || tree.isRetired(node)) {
        refuse(State::Refused, QStringLiteral("it is no longer in the scan"));
        return;
    }
    m_path = tree.fullPathBytes(node);
    if (use == Use::Remove && node == tree.top()) {
        refuse(State::Refused, QStringLiteral("the scanned folder itself is never removed"));
        return;
    }
    m_name = node == tree.top() ? m_path : tree.nameBytes(node).toByteArray();
    check(tree, node, use);
    if (!usable()) {
        m_folder.reset();
        m_self.reset();
    }
}

dev_t ChosenEntry::device() const
{
    return makedev(m_status.stx_dev_major, m_status.stx_dev_minor);
}

bool ChosenEntry::refuse(State state, const QString &reason, int error)
{
    m_state = state;
    m_reason = reason;
    m_error = error;
    return false;
}

// The top as the scan opened it: by its path, through links.
bool ChosenEntry::openTop(const CatalogTree &tree)
{
    const QByteArray top = tree.nameBytes(tree.top()).toByteArray();
    const QString topText = EscapedText(top);
    m_folder.reset(::open(top.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
    if (!m_folder.isOpen()) {
        const int error = errno;
        if (isAbsence(error))
            return refuse(
                State::Unreachable, QStringLiteral("the scanned folder %1 no longer exists").arg(topText));
        return refuse(State::Failed, SafeFile::reason(error), error);
    }
    if (!isSameFolder(m_folder.get(), tree.identity(tree.top())))
        return refuse(State::Unreachable,
            QStringLiteral("the scanned folder %1 is no longer the folder the scan found").arg(topText));
    return true;
}

void ChosenEntry::check(const CatalogTree &tree, NodeIndex node, Use use)
{
    const EntryIdentity identity = tree.identity(node);
    if (!identity.known()) {
        const ScanComparison *comparison = tree.comparison();
        if (comparison && node < comparison->change.size()
            && comparison->change[node] == EntryChange::Removed)
            refuse(State::Refused, QStringLiteral("it is only in the earlier scan"));
        else
            refuse(
                State::Refused, QStringLiteral("the scan could not tell what it is (read its folder again)"));
        return;
    }
    if (!openTop(tree))
        return;
    if (node == tree.top()) {
        openTopItself();
        return;
    }
    if (openHolder(tree, node) && examine(tree, node, identity) && isFolder())
        checkFolder(identity, use);
}

bool ChosenEntry::openTopItself()
{
    if (::statx(m_folder.get(), "", AT_EMPTY_PATH, STATX_TYPE | STATX_INO, &m_status) != 0)
        return refuse(State::Failed, SafeFile::reason(errno), errno);
    // A description of its own: the reader's listing position is not the holder's.
    m_self.reset(::openat(m_folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!m_self.isOpen())
        return refuse(State::Failed, SafeFile::reason(errno), errno);
    return true;
}

// From the top, opens each folder on the way down to the one holding `node`, each
// checked to be the folder the scan found.
bool ChosenEntry::openHolder(const CatalogTree &tree, NodeIndex node)
{
    std::vector<NodeIndex> chain;
    for (NodeIndex n = tree.parent(node); n != tree.top(); n = tree.parent(n))
        chain.push_back(n);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        Descriptor next(openFolderAt(m_folder.get(), tree.nameBytes(*it).toByteArray().constData()));
        const int error = errno;
        const QString folder = EscapedPath(tree, *it);
        if (!next.isOpen() && !isAbsence(error))
            return refuse(State::Failed, SafeFile::reason(error), error);
        if (!next.isOpen() || !isSameFolder(next.get(), tree.identity(*it)))
            return refuse(State::Unreachable,
                QStringLiteral("its folder %1 is no longer the folder the scan found").arg(folder));
        m_folder = std::move(next);
    }
    return true;
}

// Whether the entry in its holder is still the one the scan found.
bool ChosenEntry::examine(const CatalogTree &tree, NodeIndex node, const EntryIdentity &identity)
{
    if (::statx(m_folder.get(), m_name.constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
            STATX_TYPE | STATX_INO, &m_status)
        != 0) {
        const int error = errno;
        if (error == ENOENT)
            return refuse(State::Gone, QStringLiteral("it no longer exists"));
        return refuse(State::Failed, SafeFile::reason(error), error);
    }
    if (std::uint64_t(device()) != identity.device || std::uint64_t(inode()) != identity.inode
        || tree.isFolder(node) != isFolder())
        return refuse(State::Changed, NotWhatScanFound);
    return true;
}

// A folder to remove has no file system mounted on or below it; one to read is
// opened, and checked once more.
void ChosenEntry::checkFolder(const EntryIdentity &identity, Use use)
{
    const bool mountRoot = (m_status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
        && (m_status.stx_attributes & STATX_ATTR_MOUNT_ROOT);
    struct stat holder;
    if (::fstat(m_folder.get(), &holder) != 0) {
        refuse(State::Failed, SafeFile::reason(errno), errno);
        return;
    }
    if (use == Use::Remove && (mountRoot || device() != holder.st_dev)) {
        refuse(State::Refused, QStringLiteral("another file system is mounted there"));
        return;
    }
    if (use == Use::Remove) {
        // What goes to the trash goes with everything below it: a file system mounted
        // there would go along, and emptying the trash would delete its files.
        QByteArray below = MountTable::pathOf(m_folder.get(), m_path.left(m_path.lastIndexOf('/')));
        below = MountTable::mountBelow(below.endsWith('/') ? below + m_name : below + '/' + m_name);
        if (!below.isEmpty())
            refuse(State::Refused,
                QStringLiteral("another file system is mounted below it, at %1").arg(EscapedText(below)));
        return;
    }
    m_self.reset(openFolderAt(m_folder.get(), m_name.constData()));
    const int error = errno;
    if (!m_self.isOpen() && !isAbsence(error)) {
        refuse(State::Failed, SafeFile::reason(error), error);
        return;
    }
    if (!m_self.isOpen() || !isSameFolder(m_self.get(), identity))
        refuse(State::Changed, NotWhatScanFound);
}
