/*
 * Carries out the scan-file steps of folvane-cli: saving a scan, opening one or several scan
 * files, and comparing with an earlier one. Each step reports a failure as one line on standard
 * error and returns an exit status. readOrSay is shared by opening and comparing, and it hands
 * back the file's host name for labels. Several opened files are merged under labels built from
 * the host, the file name and the name of each top. A comparison replaces the caller's tree and
 * then tallies its changes for the summary line.
 */
#include "CliScanFile.h"

#include "ScanCompare.h"
#include "ScanFileWriter.h"
#include "ScanMerge.h"
#include "ScanReport.h"

#include "TerminalText.h"
#include <vector>

#include <cstdio>
#include <unistd.h>
#include <utility>

int SaveScanFile(const CatalogTree &tree, const CliExportOptions &options, const QByteArray &topPath)
{
    // An empty tree writes no file and still counts as complete.
    if (tree.isEmpty())
        return ExitComplete;
    ScanFileMetadata metadata = CurrentScanFileMetadata();
    // The caller's top path replaces the one in the current metadata, including when it is empty.
    metadata.topPath = topPath;
    const QString error = options.toStandardOutput() ? WriteScanFile(tree, STDOUT_FILENO, metadata)
                                                     : WriteScanFile(tree, options.output, metadata);
    if (error.isEmpty())
        return ExitComplete;
    const QByteArray target =
        options.toStandardOutput() ? QByteArrayLiteral("to standard output") : TerminalText(options.output);
    std::fprintf(
        stderr, "folvane-cli: cannot write %s: %s\n", target.constData(), TerminalText(error).constData());
    return ExitUnreadable;
}

namespace {

std::shared_ptr<CatalogTree> readOrSay(
    const QByteArray &file, const ScanFileOptions &options, QByteArray &host)
{
    ScanFileResult read = ReadScanFile(file, options);
    if (!read.tree)
        std::fprintf(stderr, "folvane-cli: cannot open scan file %s\n", TerminalText(read.error).constData());
    // The host is taken from the metadata even when reading failed; callers drop it in that case.
    host = read.metadata.hostname;
    return read.tree;
}

} // namespace

int OpenScanFiles(
    const QList<QByteArray> &files, const ScanFileOptions &options, std::shared_ptr<CatalogTree> &tree)
{
    std::vector<MergedScan> scans;
    for (const QByteArray &file : files) {
        QByteArray host;
        std::shared_ptr<CatalogTree> read = readOrSay(file, options, host);
        // The first unreadable file stops the whole run, and `tree` is left as it was.
        if (!read)
            return ExitUnreadable;
        const QByteArray label = ScanLabel(host, file, read->nameBytes(read->top()).toByteArray());
        scans.push_back({std::move(read), label});
    }
    // A single file is used as read; only several files go through MergeScans, with the ranges
    // from the options.
    if (scans.size() == 1)
        tree = std::const_pointer_cast<CatalogTree>(scans.front().tree);
    else
        tree = MergeScans(std::move(scans), options.ranges);
    return ExitComplete;
}

int CompareWithScanFile(const QByteArray &earlierFile, const ScanFileOptions &options, bool hideRemoved,
    bool quiet, std::shared_ptr<CatalogTree> &tree)
{
    QByteArray host;
    const std::shared_ptr<CatalogTree> earlier = readOrSay(earlierFile, options, host);
    if (!earlier)
        return ExitUnreadable;
    // `tree` must be non-null because it is dereferenced here; exportTree checks it before
    // calling.
    tree = CompareScans(*tree, *earlier, {hideRemoved, options.ranges});
    // With quiet, the comparison still replaces `tree`; only the summary line is left out.
    if (quiet)
        return ExitComplete;
    std::uint64_t counts[5] = {};
    const ScanComparison &c = *tree->comparison();
    // Each entry's change indexes the five counters. For example, two New and one Shrunk give
    // counts of 2 and 1 at those indexes.
    for (const EntryChange change : c.change)
        ++counts[std::size_t(change)];
    // What --hide-removed left out counts as removed all the same.
    const std::uint64_t removed = counts[std::size_t(EntryChange::Removed)] + c.hiddenRemoved;
    // The size change is printed as a signed number, so a scan that shrank shows a negative byte
    // count.
    std::fprintf(stderr, "Compared with %s: %lld bytes (%llu new, %llu removed, %llu grown, %llu shrunk)\n",
        TerminalText(earlierFile).constData(), static_cast<long long>(c.sizeChange[0]),
        static_cast<unsigned long long>(counts[std::size_t(EntryChange::New)]),
        static_cast<unsigned long long>(removed),
        static_cast<unsigned long long>(counts[std::size_t(EntryChange::Grown)]),
        static_cast<unsigned long long>(counts[std::size_t(EntryChange::Shrunk)]));
    return ExitComplete;
}
