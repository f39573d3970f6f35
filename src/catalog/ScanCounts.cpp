#include "ScanCounts.h"

#include <QLocale>

namespace {

QString counted(std::uint64_t count, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(QLocale().toString(qulonglong(count)),
        QString::fromLatin1(count == 1 ? one : many));
}

} // namespace

ScanCounts CountScan(const CatalogTree &tree)
{
    ScanCounts c;
    for (NodeIndex n = 1; n < tree.nodeCount(); ++n) {
        if (tree.isRetired(n))
            continue;
        ++c.entries;
        if (tree.isFile(n))
            ++c.files;
        else if (tree.isFolder(n))
            ++c.folders;
        else
            ++c.unknownKind;
    }
    c.unreadableFolders = tree.unreadableFolders().size();
    if (c.unreadableFolders > 0 && tree.unreadableError(tree.top()) != 0)
        --c.unreadableFolders;
    return c;
}

QString CountsText(const ScanCounts &counts)
{
    // Entries of no known kind are named, so that the counts add up to the entries.
    QString text = counted(counts.entries, "entry", "entries") + QStringLiteral(" (")
        + counted(counts.files, "file", "files") + QStringLiteral(", ")
        + counted(counts.folders, "folder", "folders");
    if (counts.unknownKind != 0)
        text += QStringLiteral(", %1 of unknown kind").arg(QLocale().toString(qulonglong(counts.unknownKind)));
    return text + QLatin1Char(')');
}
