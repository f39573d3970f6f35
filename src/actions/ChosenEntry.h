#pragma once

#include "CatalogTree.h"
#include "Descriptor.h"

#include <QByteArray>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

// A chosen entry of a scan, found again on disk and checked to be the very entry the
// scan found. The scan's top is opened by its path, as the scan opened it (through
// links), every folder below it from the one above without following a link, and the
// top, each folder on the way down and the entry itself must have the device and
// inode the scan saw: an entry renamed away, a folder put in a moved one's place, a
// link put in place of the top or another file system mounted on the way is never
// acted on in place of the entry chosen.
class ChosenEntry
{
public:
    enum class Use : std::uint8_t {
        Remove, // the entry goes: never the top; a folder with nothing mounted below it
        Read, // the entry is read again: the top too; the folder itself is opened
    };
    // What the check found.
    enum class State : std::uint8_t {
        Usable,
        Gone, // its folder is what the scan found, and holds no entry of its name
        Changed, // its folder is what the scan found; the entry of its name is another
        Unreachable, // the top or a folder on the way is gone or is no longer what the scan found
        Refused, // it is what the scan found, but may not be acted on (the top, a mount)
        Failed, // the system refused a step (error() says why)
    };

    ChosenEntry(const CatalogTree &tree, NodeIndex node, Use use = Use::Remove);

    bool usable() const { return m_state == State::Usable; }
    State state() const { return m_state; }
    // Otherwise: why not, in words, and for Failed the system's errno value.
    const QString &reason() const { return m_reason; }
    int error() const { return m_error; }

    const QByteArray &path() const { return m_path; }
    const QByteArray &name() const { return m_name; }
    // The folder holding the entry, open while usable() (for the top: the top).
    int folder() const { return m_folder.get(); }
    // For Use::Read of a folder: takes the folder itself, open, out of the entry.
    Descriptor takeSelf() { return std::move(m_self); }
    bool isFolder() const { return S_ISDIR(m_status.stx_mode); }
    dev_t device() const;
    ino_t inode() const { return ino_t(m_status.stx_ino); }

private:
    void check(const CatalogTree &tree, NodeIndex node, Use use);
    bool openTop(const CatalogTree &tree);
    bool openTopItself();
    bool openHolder(const CatalogTree &tree, NodeIndex node);
    bool examine(const CatalogTree &tree, NodeIndex node, const EntryIdentity &identity);
    void checkFolder(const EntryIdentity &identity, Use use);
    bool refuse(State state, const QString &reason, int error = 0);

    QByteArray m_path;
    QByteArray m_name;
    Descriptor m_folder;
    Descriptor m_self;
    struct statx m_status
    { };
    State m_state = State::Usable;
    QString m_reason;
    int m_error = 0;
};
