#pragma once

#include "FolderScanner.h"
#include "RemovalResult.h"
#include "TreeWorker.h"

#include <QObject>

#include <memory>
#include <utility>
#include <vector>

// What a removal did, and the folders it stopped in read anew.
struct RemovalJobResult
{
    RemovalResult removal;
    // Each folder a deletion stopped in, with a new scan of what is left of it.
    std::vector<std::pair<NodeIndex, ScanResult>> rescans;
};

// Move to Trash or Delete Permanently of chosen entries on the tree's worker, so that
// a large folder going away does not freeze the window. The tree is read, never
// edited, while the job runs; the window edits it once `finished` arrives. A removal
// is never stopped halfway: the worker's cancel is not heeded.
class RemovalJob : public QObject
{
    Q_OBJECT
public:
    explicit RemovalJob(TreeWorker &worker, QObject *parent = nullptr);

    // Removes `nodes` of `tree`; with `readChangedAgain`, what a deletion left of a
    // folder is read again with `rescanOptions`. False while the worker runs other work.
    bool start(std::shared_ptr<const CatalogTree> tree, std::vector<NodeIndex> nodes, bool permanently,
        bool readChangedAgain, ScanOptions rescanOptions);
    bool isRunning() const { return m_worker.isRunning(this); }

signals:
    void finished(const RemovalJobResult &result);

private:
    TreeWorker &m_worker;
};
