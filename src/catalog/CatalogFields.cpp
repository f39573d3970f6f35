/*
 * Defines how each catalog field reads its value from a node, and the fields' values as the views
 * and exports use them. Small accessors read a node's size, names, time buckets or comparison
 * results. CatalogFieldTable binds each field's key, attribute, nature, accessor and default
 * column in enum order, and it is constexpr so that CatalogFieldNames can be built from it at
 * compile time. The remaining functions map column names to indexes and read numbers, bytes and
 * local times through that table. ShownTimeReader caches one UTC offset per day for sorts that
 * read many times.
 */
#include "CatalogFields.h"

#include "CatalogText.h"
#include "CatalogTree.h"
#include "ExtensionOf.h"
#include "RollUp.h"

#include <QDateTime>
#include <QStringList>

namespace {

using F = CatalogNodeData;

// Empty unless the node carries the HasSize flag; otherwise the logical size in bytes.
std::optional<std::uint64_t> fileBytes(const CatalogTree &tree, NodeIndex i)
{
    const CatalogNodeData &n = tree.node(i);
    return n.has(F::HasSize) ? std::optional(n.size) : std::nullopt;
}

// Bytes allocated on disk: far below the size for a sparse file, 0 for a further
// link of a file counted once.
std::optional<std::uint64_t> diskUsage(const CatalogTree &tree, NodeIndex i)
{
    const CatalogNodeData &n = tree.node(i);
    return n.has(F::HasSize) ? std::optional(n.diskSize) : std::nullopt;
}

// Empty without details; otherwise the `units` count that CatalogText::utf16Length reports for the
// name bytes.
std::optional<std::uint64_t> nameLength(const CatalogTree &tree, NodeIndex i)
{
    if (!tree.node(i).has(F::HasDetails))
        return std::nullopt;
    return CatalogText::utf16Length(tree.nameBytes(i)).units;
}

// Same as nameLength but over the whole path that fullPathBytes builds; FieldNumbers gets the same
// numbers parent by parent instead (fillPathLengths).
std::optional<std::uint64_t> pathLength(const CatalogTree &tree, NodeIndex i)
{
    if (!tree.node(i).has(F::HasDetails))
        return std::nullopt;
    return CatalogText::utf16Length(tree.fullPathBytes(i)).units;
}

// Empty until the tree has percentages. A folder shows one less than its subtreeCount and a file
// shows subtreeCount as is, so a folder with subtreeCount 5 shows 4.
std::optional<std::uint64_t> fileCount(const CatalogTree &tree, NodeIndex i)
{
    if (!tree.hasPercentages())
        return std::nullopt;
    const CatalogNodeData &n = tree.node(i);
    return n.kind() == NodeKind::Folder ? n.subtreeCount - 1 : n.subtreeCount;
}

// A negative bucket means none and gives an empty text: -1 gives nullopt, 3 gives 3.
std::optional<std::uint64_t> bucket(int b)
{
    return b < 0 ? std::nullopt : std::optional(std::uint64_t(b));
}

// One instantiation per TimeKind, so each age range row in the table gets its own plain function
// pointer.
template <TimeKind Kind>
std::optional<std::uint64_t> ageRange(const CatalogTree &tree, NodeIndex i)
{
    return bucket(tree.ageBucket(i, Kind));
}

std::optional<std::uint64_t> sizeRange(const CatalogTree &tree, NodeIndex i)
{
    return bucket(tree.sizeBucket(i));
}

QByteArrayView fileName(const CatalogTree &tree, NodeIndex i)
{
    return tree.nameBytes(i);
}

// Unlike fileName, which always returns the name bytes, this gives them only for a node with
// details.
QByteArrayView dosName(const CatalogTree &tree, NodeIndex i)
{
    return tree.node(i).has(F::HasDetails) ? tree.nameBytes(i) : QByteArrayView();
}

// Folders, unknown kinds and nodes without details get no extension.
QByteArrayView fileExt(const CatalogTree &tree, NodeIndex i)
{
    const CatalogNodeData &n = tree.node(i);
    if (n.kind() != NodeKind::File || !n.has(F::HasDetails))
        return QByteArrayView();
    return ExtensionOf(tree.nameBytes(i));
}

// The returned markers match KindFolder and KindFile; an Unknown kind gives empty bytes.
QByteArrayView fileType(const CatalogTree &tree, NodeIndex i)
{
    switch (tree.node(i).kind()) {
    case NodeKind::Folder:
        return "folder";
    case NodeKind::File:
        return "file";
    case NodeKind::Unknown:
        break;
    }
    return QByteArrayView();
}

// Empty when the tree has no comparison or the node index lies past the comparison's entries.
std::optional<std::int64_t> sizeChange(const CatalogTree &tree, NodeIndex i)
{
    const ScanComparison *c = tree.comparison();
    if (!c || i >= c->sizeChange.size())
        return std::nullopt;
    return c->sizeChange[i];
}

// Same bounds rule as sizeChange; a present entry becomes its EntryChangeText word.
QByteArrayView change(const CatalogTree &tree, NodeIndex i)
{
    const ScanComparison *c = tree.comparison();
    if (!c || i >= c->change.size())
        return QByteArrayView();
    return EntryChangeText(c->change[i]);
}

// Description and Catalog Name: fields of the record that a scan of a file system
// never fills.
QByteArrayView neverFilled(const CatalogTree &, NodeIndex)
{
    return QByteArrayView();
}

// Short aliases that keep the table rows below narrow.
constexpr auto Number = FieldNature::Number;
constexpr auto Time = FieldNature::Time;
constexpr auto Kind = FieldNature::Kind;
constexpr auto Text = FieldNature::Text;
constexpr auto Range = FieldNature::Range;
using TimeStamp = FieldDefinition::TimeStamp;

} // namespace

// clang-format off
// Made at compile time, so other files' static tables may read it at start-up.
constexpr std::array<FieldDefinition, CatalogFieldCount> CatalogFieldTable = {{
    //  key                  attribute          nature  number           time          bytes
    {u"File Name",        "FileName",        Text,   nullptr,         std::nullopt, fileName,     {0, true, true, 172, true, "left"}},
    {u"Full Path",        "FullPath",        Text,   nullptr,         std::nullopt, nullptr,      {1, true, true, 173, true, "left"}},
    {u"File Size",        "FileBytes",       Number, fileBytes,       std::nullopt, nullptr,      {2, true, true, 84, false, "right"}, nullptr, ShownAsSize},
    {u"File Ext",         "FileExt",         Text,   nullptr,         std::nullopt, fileExt,      {5, true, true, 66, true, "right"}},
    {u"File Type",        "FileType",        Kind,   nullptr,         std::nullopt, fileType,     {6, false, true, 66, true, "left"}},
    {u"Description",      "Description",     Text,   nullptr,         std::nullopt, neverFilled,  {7, false, true, 124, true, "left"}},
    {u"File Name Length", "FileNameLength",  Number, nameLength,      std::nullopt, nullptr,      {8, false, false, 100, true, "right"}},
    {u"Path Name Length", "PathNameLength",  Number, pathLength,      std::nullopt, nullptr,      {9, false, false, 100, true, "right"}},
    {u"Size Percentage",  "SizePercentage",  Number, nullptr,         std::nullopt, nullptr,      {3, true, false, 100, false, "right"}},
    {u"Catalog Name",     "CatalogName",     Text,   nullptr,         std::nullopt, neverFilled,  {10, false, true, 80, true, "left"}},
    {u"Create Time",      "CreateTime",      Time,   nullptr, TimeStamp{F::HasCreateTime, &F::createTime}, nullptr, {11, true, true, 80, true, "left"}},
    {u"Access Time",      "AccessTime",      Time,   nullptr, TimeStamp{F::HasAccessTime, &F::accessTime}, nullptr, {12, true, true, 80, true, "left"}},
    {u"Write Time",       "WriteTime",       Time,   nullptr, TimeStamp{F::HasWriteTime, &F::writeTime},   nullptr, {13, true, true, 80, true, "left"}},
    {u"DOS Name",         "DOSName",         Text,   nullptr,         std::nullopt, dosName,      {4, true, true, 80, true, "left"}},
    {u"File Count",       "FileCount",       Number, fileCount,       std::nullopt, nullptr,      {14, true, true, 80, true, "left"}},
    {u"CreateAgeRange",   "CreateAgeRange",  Range,  ageRange<TimeKind::Create>, std::nullopt, nullptr, {}},
    {u"AccessAgeRange",   "AccessAgeRange",  Range,  ageRange<TimeKind::Access>, std::nullopt, nullptr, {}},
    {u"WriteAgeRange",    "WriteAgeRange",   Range,  ageRange<TimeKind::Write>,  std::nullopt, nullptr, {}},
    {u"SizeRange",        "SizeRange",       Range,  sizeRange,       std::nullopt, nullptr,      {}},
    // Not in the built-in configuration: the column dialog offers it.
    {u"Disk Usage",       "DiskUsage",       Number, diskUsage,       std::nullopt, nullptr,      {-1, true, true, 84, false, "right"}, nullptr, ShownAsSize},
    {u"Size Change",      "SizeChange",      Number, nullptr,         std::nullopt, nullptr,      {-1, true, false, 100, true, "right"}, sizeChange, FromComparison | ShownAsSize},
    {u"Change",           "Change",          Text,   nullptr,         std::nullopt, change,       {-1, true, false, 100, true, "left"}, nullptr, FromComparison},
}};
// clang-format on

bool HasTrait(int field, FieldTrait trait)
{
    // An index outside 0..CatalogFieldCount-1 has no trait rather than reading past the table.
    return field >= 0 && field < CatalogFieldCount
        && (CatalogFieldTable[std::size_t(field)].traits & trait) != 0;
}

// constinit forces this lambda to run at compile time, which works only because CatalogFieldTable
// is constexpr; the views point into the table's own keys.
constinit const std::array<QStringView, CatalogFieldCount> CatalogFieldNames = [] {
    std::array<QStringView, CatalogFieldCount> names;
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = CatalogFieldTable[i].key;
    return names;
}();

namespace {

// `text` without blanks and, when asked, case folded.
QString looseForm(QStringView text, ColumnMatch match)
{
    // Removes only the space character, not other blanks: "File Name Length" becomes
    // "FileNameLength", and case folding then lowers it for the command-line form.
    QString form = text.toString();
    form.remove(u' ');
    return match == ColumnMatch::IgnoringBlanksAndCase ? form.toCaseFolded() : form;
}

} // namespace

std::optional<int> FieldOfColumn(QStringView name, ColumnMatch match)
{
    // The wanted form is built once; Exact skips it and compares directly. Keys are checked in
    // index order and the first match wins.
    const QString wanted = match == ColumnMatch::Exact ? QString() : looseForm(name, match);
    for (int i = 0; i < CatalogFieldCount; ++i) {
        const QStringView key = CatalogFieldTable[std::size_t(i)].key;
        if (match == ColumnMatch::Exact ? key == name : looseForm(key, match) == wanted)
            return i;
    }
    return std::nullopt;
}

QString UnknownColumnProblem(const QString &name)
{
    // Names the fallback that FieldIndexOf applies, so the message matches what the column then
    // shows.
    return QStringLiteral("the column \"%1\" of the configuration names no field; it shows File Name")
        .arg(name);
}

// Unchanged and any value not listed both give "unchanged".
const char *EntryChangeText(EntryChange change)
{
    switch (change) {
    case EntryChange::New:
        return "new";
    case EntryChange::Removed:
        return "removed";
    case EntryChange::Grown:
        return "grown";
    case EntryChange::Shrunk:
        return "shrunk";
    case EntryChange::Unchanged:
        break;
    }
    return "unchanged";
}

QStringList CompleteColumns(QStringList &columns, bool compared)
{
    // With `compared` false the loop never runs and nothing is appended; otherwise the
    // FromComparison keys go to the end in field index order, SizeChange before Change.
    for (int field = 0; compared && field < CatalogFieldCount; ++field) {
        if (!HasTrait(field, FromComparison))
            continue;
        const QString key = CatalogFieldNames[std::size_t(field)].toString();
        if (!columns.contains(key))
            columns.append(key);
    }
    // The check runs after appending, over every column with exact matching, so the reported
    // problems follow the final column order.
    QStringList problems;
    for (const QString &column : std::as_const(columns)) {
        if (!FieldOfColumn(column))
            problems.append(UnknownColumnProblem(column));
    }
    return problems;
}

QString QuotedFieldKeys()
{
    QStringList names;
    for (const FieldDefinition &field : CatalogFieldTable)
        names.append(QLatin1Char('"') + field.key.toString() + QLatin1Char('"'));
    return names.join(QStringLiteral(", "));
}

namespace {

// The number the text of a Number or Range field shows.
double numberOf(const CatalogTree &tree, NodeIndex i, int field, std::optional<double> listTotal)
{
    // SizePercentage has no accessor and is computed here: 0 without a size, or when neither a
    // list total nor the scan's percentages exist; otherwise the share of listTotal, else of the
    // tree's total.
    if (field == SizePercentage) {
        const CatalogNodeData &n = tree.node(i);
        if (!n.has(F::HasSize) || (!listTotal && !tree.hasPercentages()))
            return 0.0;
        return CatalogText::percentageValue(double(n.size), listTotal.value_or(tree.percentageTotal()));
    }
    if (field < 0 || field >= CatalogFieldCount)
        return 0.0;
    const FieldDefinition &definition = CatalogFieldTable[std::size_t(field)];
    // signedNumber takes precedence over number; an empty value and a field with no accessor both
    // give 0.
    if (definition.signedNumber)
        return double(definition.signedNumber(tree, i).value_or(0));
    return definition.number ? double(definition.number(tree, i).value_or(0)) : 0.0;
}

// Local date and time as one count: the Julian day times 86400 plus whole seconds of the day,
// dropping milliseconds. Julian day 2451545 at 12:00:00.500 gives 2451545*86400+43200.
std::int64_t localSecondsOf(QDate date, QTime time)
{
    return date.toJulianDay() * 86400 + time.msecsSinceStartOfDay() / 1000;
}

// Converts a UTC moment to the system's local time, then counts it as above.
std::int64_t localSecondsOf(std::int64_t secondsSinceEpoch)
{
    const QDateTime local = QDateTime::fromSecsSinceEpoch(secondsSinceEpoch, Qt::LocalTime);
    return localSecondsOf(local.date(), local.time());
}

// Moments from 1902 to 2199: their texts read back as the local time they show
// (four-digit years, time zones the system knows). Others go through their texts.
constexpr std::int64_t FirstPlainMoment = -2145916800; // 1902-01-01
// Within this window the local time is computed directly; outside it shownTime falls back to
// formatting and parsing the text.
constexpr std::int64_t LastPlainMoment = 7258118400; // 2200-01-01

// Formats the moment with the current format and reads the text back. An empty text gives Empty, a
// text that does not parse gives Unreadable, and otherwise the parsed local time is used, so the
// value matches what is shown.
ShownTime shownTimeByText(std::int64_t secondsSinceEpoch)
{
    const CatalogText::TimeFormat &format = CatalogText::TimeFormat::current();
    const QString text = format.format(secondsSinceEpoch);
    if (text.isEmpty())
        return {ShownTime::Empty, 0};
    const std::optional<QDateTime> back = format.parse(text);
    if (!back)
        return {ShownTime::Unreadable, 0};
    return {ShownTime::Value, localSecondsOf(back->date(), back->time())};
}

template <typename LocalTime>
ShownTime shownTime(const CatalogTree &tree, NodeIndex i, int field, LocalTime &&localSeconds)
{
    // Non-Time fields and nodes without that time stamp give Empty.
    if (FieldNatureOf(field) != FieldNature::Time)
        return {ShownTime::Empty, 0};
    const std::optional<std::int64_t> secs = TimeOf(CatalogFieldTable[std::size_t(field)], tree, i);
    if (!secs)
        return {ShownTime::Empty, 0};
    if (*secs < FirstPlainMoment || *secs > LastPlainMoment)
        return shownTimeByText(*secs);
    return {ShownTime::Value, localSeconds(*secs)};
}

// The path lengths of every node: a path is its parent's path, a separator unless
// that path is empty or ends in one, and the name (as fullPathBytes joins them).
// `visitAll` calls its argument with every node, parents before their children.
template <typename VisitAll>
void fillPathLengths(const CatalogTree &tree, std::vector<double> &keys, VisitAll &&visitAll)
{
    struct PathState
    {
        std::uint64_t length = 0;
        bool composable = true;
        bool empty = true;
        bool endsInSeparator = false;
    };
    // One state per node index, filled as visitAll reaches each node; a parent must be filled
    // before any child reads it.
    std::vector<PathState> paths(tree.nodeCount());
    visitAll([&](NodeIndex node) {
        const QByteArrayView name = tree.nameBytes(node);
        PathState &path = paths[node];
        // Node 0 is the top: its own name is its whole path, and it ends in a separator when the
        // name ends in '/'.
        if (node == 0) {
            const CatalogText::Utf16Length top = CatalogText::utf16Length(name);
            path = {top.units, top.composable, name.isEmpty(), name.endsWith('/')};
        } else {
            const PathState &parent = paths[tree.parent(node)];
            // A separator is added only after a non-empty parent path that does not already end in
            // one. Parent "/" and child "usr" give 1+0+3 = 4; parent "a" and child "b" give 1+1+1
            // = 3.
            const bool separator = !parent.empty && !parent.endsInSeparator;
            const CatalogText::Utf16Length own = CatalogText::utf16Length(name);
            path.length = parent.length + (separator ? 1 : 0) + own.units;
            path.composable = parent.composable && own.composable;
            // The path stays empty only while every name so far is empty.
            path.empty = parent.empty && !separator && name.isEmpty();
            // An empty name keeps the parent's ending, or ends in the separator just added; any
            // other name decides by its own last byte.
            path.endsInSeparator = name.isEmpty() ? separator || parent.endsInSeparator : name.endsWith('/');
        }
        // No details gives 0, as pathLength's empty value does through numberOf. When a path's
        // lengths cannot be composed, the node falls back to its own full-path count.
        if (!tree.node(node).has(F::HasDetails))
            keys[node] = 0.0;
        else if (path.composable)
            keys[node] = double(path.length);
        else
            keys[node] = FieldNumber(tree, node, PathNameLength);
    });
}

} // namespace

double FieldNumber(const CatalogTree &tree, NodeIndex i, int field, std::optional<double> listTotal)
{
    return numberOf(tree, i, field, listTotal);
}

std::vector<double> FieldNumbers(const CatalogTree &tree, int field)
{
    const std::size_t count = tree.nodeCount();
    std::vector<double> keys(count);
    // Every field except PathNameLength is read node by node through numberOf.
    if (field != PathNameLength) {
        for (std::size_t i = 0; i < count; ++i)
            keys[i] = numberOf(tree, NodeIndex(i), field, std::nullopt);
        return keys;
    }
    fillPathLengths(tree, keys, [&](auto &&fill) {
        // With no retired slots the nodes are filled in index order, which this branch relies on
        // to put parents before children.
        if (tree.retiredCount() == 0) {
            for (std::size_t i = 0; i < count; ++i)
                fill(NodeIndex(i));
            return;
        }
        // An edit moves folders past their children: parents first by a walk, and
        // retired slots, which no walk reaches, each on its own.
        for (const NodeIndex node : SubtreeOrder(tree, tree.top()))
            fill(node);
        // Retired slots get their value directly, since the walk from the top never reaches them.
        for (std::size_t i = 0; i < count; ++i) {
            if (tree.isRetired(NodeIndex(i)))
                keys[i] = FieldNumber(tree, NodeIndex(i), field);
        }
    });
    return keys;
}

QByteArrayView FieldBytes(const CatalogTree &tree, NodeIndex i, int field)
{
    if (field < 0 || field >= CatalogFieldCount)
        return QByteArrayView();
    // Only Text and Kind fields have bytes. FullPath's row has no bytes accessor, so it comes back
    // empty as well.
    const FieldNature nature = CatalogFieldTable[std::size_t(field)].nature;
    if (nature != FieldNature::Text && nature != FieldNature::Kind)
        return QByteArrayView();
    const auto bytes = CatalogFieldTable[std::size_t(field)].bytes;
    return bytes ? bytes(tree, i) : QByteArrayView();
}

ShownTime FieldTime(const CatalogTree &tree, NodeIndex i, int field)
{
    // Looks up the UTC offset afresh for each call; ShownTimeReader caches it instead.
    return shownTime(tree, i, field, [](std::int64_t secs) { return localSecondsOf(secs); });
}

ShownTimeReader::ShownTimeReader() = default;
ShownTimeReader::~ShownTimeReader() = default;

ShownTime ShownTimeReader::operator()(const CatalogTree &tree, NodeIndex i, int field)
{
    return shownTime(tree, i, field, [this](std::int64_t secs) { return localSeconds(secs); });
}

std::int64_t ShownTimeReader::localSeconds(std::int64_t secs)
{
    // Floor division so negative moments land on the earlier day: -1 gives day -1, -86400 gives
    // day -1, and -86401 gives day -2.
    const std::int64_t day = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    // m_last skips the hash lookup while consecutive moments share a day. The pointer stays valid
    // after later insertions because unordered_map keeps element addresses across rehashing.
    if (!m_last || m_last->first != day) {
        auto [at, added] = m_days.try_emplace(day);
        if (added) {
            const std::int64_t start = day * 86400;
            const std::int64_t end = start + 86399;
            // The offset is compared at 00:00:00 and 23:59:59 UTC of the day. Equal offsets are
            // cached; different ones store nullopt, so each moment of that day is converted on its
            // own.
            const std::int64_t offsetAtStart = localSecondsOf(start) - start;
            const std::int64_t offsetAtEnd = localSecondsOf(end) - end;
            at->second = offsetAtStart == offsetAtEnd ? std::optional(offsetAtStart) : std::nullopt;
        }
        m_last = &*at;
    }
    return m_last->second ? secs + *m_last->second : localSecondsOf(secs);
}
