#pragma once

#include "CatalogTree.h"

#include <QString>

#include <cstdint>

// What a finished scan reports to a person: its entries below the top by kind, and
// the folders below the top that could not be read (the top's own failure is
// reported on its own). Files, folders and entries of unknown kind add up to the
// entries.
struct ScanCounts
{
    std::uint64_t entries = 0;
    std::uint64_t files = 0;
    std::uint64_t folders = 0;
    // Listed but not examined, where the listing gives no kind (a folder that may be
    // read but not searched, on a file system whose listings carry no types).
    std::uint64_t unknownKind = 0;
    std::uint64_t unreadableFolders = 0;
};

ScanCounts CountScan(const CatalogTree &tree);

// "6,263 entries (5,170 files, 1,093 folders)", "1 entry (1 file, 0 folders)", in the
// user's locale, with entries of unknown kind named when there are any.
QString CountsText(const ScanCounts &counts);

// How far the files of several hard links found more than once in the tree raise its
// total: a file whose links were found N times and counted at its size each time
// counts N - 1 times more than once. `extraCounts` is the number of such repeated
// counts, `extraBytes` their bytes (saturating); both 0 when every such file counts
// once (ScanOptions::countHardLinksOnce) or none was found twice. From the tree's
// hard-link list, as the entries stand now.
struct LinkRepeats
{
    std::uint64_t extraCounts = 0;
    std::uint64_t extraBytes = 0;
};
LinkRepeats CountLinkRepeats(const CatalogTree &tree);
