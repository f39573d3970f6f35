#include "ScanMerge.h"

#include "RollUp.h"
#include "TreeCopy.h"

#include <cstring>
#include <deque>
#include <set>
#include <utility>

QByteArray ScanLabel(const QByteArray &hostname, const QByteArray &fileName, const QByteArray &topPath)
{
    if (!hostname.isEmpty())
        return hostname + ':' + topPath;
    QByteArray base = fileName.mid(fileName.lastIndexOf('/') + 1);
    for (const char *suffix : {".gz", ".json"}) {
        if (base.endsWith(suffix) && base.size() > qsizetype(std::strlen(suffix)))
            base.chop(qsizetype(std::strlen(suffix)));
    }
    return base + ':' + topPath;
}

std::shared_ptr<CatalogTree> MergeScans(
    std::vector<MergedScan> scans, const std::optional<RangeBounds> &ranges)
{
    auto merged = std::make_shared<CatalogTree>();
    merged->addTop(QByteArray::number(qulonglong(scans.size())) + " scans");

    // The tops first, as the one block of entries of the merged top.
    std::vector<NodeIndex> tops;
    tops.reserve(scans.size());
    std::set<QByteArray> labels;
    for (const MergedScan &scan : scans) {
        QByteArray label = scan.label;
        for (int n = 2; !labels.insert(label).second; ++n)
            label = scan.label + " (" + QByteArray::number(n) + ')';
        const NodeIndex top = CopyEntry(*merged, merged->top(), *scan.tree, scan.tree->top(), label);
        merged->node(top).set(CatalogNodeData::HasDetails);
        tops.push_back(top);
    }
    // Then each scan below its top, breadth first, so that the entries of each folder
    // go in as one block; a scan copied is let go at once, so that the scans and the
    // merged tree together hold about one copy of the entries.
    struct Copying
    {
        NodeIndex source;
        NodeIndex copy;
    };
    std::deque<Copying> pending;
    for (std::size_t k = 0; k < scans.size(); ++k) {
        const CatalogTree &from = *scans[k].tree;
        pending.push_back({from.top(), tops[k]});
        while (!pending.empty()) {
            const Copying at = pending.front();
            pending.pop_front();
            for (std::uint32_t r = 0; r < from.childCount(at.source); ++r) {
                const NodeIndex child = from.child(at.source, r);
                const NodeIndex copy = CopyEntry(*merged, at.copy, from, child);
                if (from.childCount(child) > 0)
                    pending.push_back({child, copy});
            }
        }
        scans[k].tree.reset();
    }
    FinishTree(*merged, ranges);
    return merged;
}
