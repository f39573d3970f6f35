#include "RemovalJob.h"

#include "EntryRemoval.h"
#include "FolderToRead.h"

RemovalJob::RemovalJob(TreeWorker &worker, QObject *parent) : QObject(parent), m_worker(worker)
{ }

bool RemovalJob::start(std::shared_ptr<const CatalogTree> tree, std::vector<NodeIndex> nodes,
    bool permanently, bool readChangedAgain, ScanOptions rescanOptions)
{
    return m_worker.start(
        this, QStringLiteral("Entries are being removed"),
        [tree = std::move(tree), nodes = std::move(nodes), permanently, readChangedAgain,
            options = std::move(rescanOptions)](const std::atomic<bool> *) {
            RemovalJobResult result;
            result.removal = permanently ? DeletePermanently(*tree, nodes) : MoveToTrash(*tree, nodes);
            if (!readChangedAgain)
                return result;
            // What a deletion left of a folder, and a folder where another entry stands
            // in a chosen one's place, are read again, so that they show as they are.
            for (const NodeIndex folder : result.removal.partlyRemovedNodes()) {
                const FolderToRead target = FindFolderToRead(*tree, folder);
                if (target.folder != NoNode)
                    result.rescans.emplace_back(target.folder,
                        ScanFolderAt(target.open->get(), tree->fullPathBytes(target.folder), options));
            }
            return result;
        },
        [this](const RemovalJobResult &result, double) { emit finished(result); });
}
