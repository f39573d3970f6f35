#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "CatalogTree.h"

// Field indexes of a catalog node record. Every view, sort and export addresses
// a record's texts by these numbers, and maps column names to them through
// FieldOfColumn (FieldIndexOf for the configuration's columns).
enum CatalogField : int {
    FileName = 0,
    FullPath = 1,
    FileBytes = 2,
    FileExt = 3,
    FileType = 4,
    Description = 5,
    FileNameLength = 6,
    PathNameLength = 7,
    SizePercentage = 8,
    CatalogName = 9,
    CreateTime = 10,
    AccessTime = 11,
    WriteTime = 12,
    DOSName = 13,
    FileCount = 14,
    CreateAgeRange = 15,
    AccessAgeRange = 16,
    WriteAgeRange = 17,
    SizeRange = 18,
    DiskUsage = 19,
    SizeChange = 20, // filled in a comparison with an earlier scan only
    Change = 21,
};

inline constexpr int CatalogFieldCount = 22;
// The fields of the record every XML catalog element carries: FileName to SizeRange.
// Later fields (DiskUsage, SizeChange, Change) are written there only when a column of
// the export shows them.
inline constexpr int RecordFieldCount = 19;

// The nature of a field's values: how its text is made, how two of them compare, and
// how an export writes them.
enum class FieldNature : std::uint8_t {
    Number, // a whole number (signed where `signedNumber` reads it), written in decimal;
        // compares as a number; a number cell
    Time, // seconds since the epoch, written as a local time text; compares as a time
    Kind, // the FileType marker; one kind compares equal to none (folders-first decides)
    Text, // raw bytes of a name, shown as UTF-8; compares as text, ASCII case folded
    Range, // a bucket number, written in decimal; compares as its text; a number cell
};

// A field of the catalogue column list the built-in configuration holds, in the
// attributes it has there. `position` orders the entries; -1: not in that list. A
// field with position -1 and a width is offered by the column dialog, which adds it
// to the user's list with these attributes when it is checked.
struct DefaultColumn
{
    int position = -1;
    bool visible = false;
    bool defaultExport = false;
    int width = 0;
    bool readOnly = true;
    const char *align = "left";
};

// Where views and exports treat a field apart from others of its nature.
enum FieldTrait : std::uint8_t {
    NoTrait = 0,
    // A byte count: the lists show it as "12.34 MB" (a signed one with its sign,
    // "+12.34 MB", "-1.20 KB"); exports keep the exact number.
    ShownAsSize = 1,
    // Filled only in a scan compared with an earlier one: there its column follows the
    // configuration's (with the width and alignment of its DefaultColumn), and the
    // column dialog never offers it.
    FromComparison = 2,
};

// Everything the program knows of one field, in one row. Its value is read through
// one accessor, chosen by nature: `number` (or `signedNumber`, for a Number that can
// be negative) for Number and Range, `time` for Time, `bytes` for Kind and Text. An
// empty optional (or empty bytes) is an empty text.
//
// Two fields are made differently and have no accessor: FullPath (the bytes of the
// whole path are built, not read) and SizePercentage (a share of a total that a list
// row may set, CatalogTree::fieldText).
//
// A new field takes a row here, its accessor in CatalogFields.cpp and, when the
// built-in configuration should list it, a DefaultColumn; its traits say where the
// lists and exports treat it apart (FieldTrait).
struct FieldDefinition
{
    QStringView key; // the column name of the configuration
    const char *attribute; // the attribute of the catalog document's file elements
    FieldNature nature;
    std::optional<std::uint64_t> (*number)(const CatalogTree &, NodeIndex) = nullptr;
    // A time stamp is read as data, not through a call: sorts read one for every node.
    struct TimeStamp
    {
        CatalogNodeData::Flag present;
        std::int64_t CatalogNodeData::*seconds;
    };
    std::optional<TimeStamp> time = std::nullopt;
    QByteArrayView (*bytes)(const CatalogTree &, NodeIndex) = nullptr;
    DefaultColumn column = {};
    std::optional<std::int64_t> (*signedNumber)(const CatalogTree &, NodeIndex) = nullptr;
    std::uint8_t traits = NoTrait; // FieldTrait values
};

// The time stamp of a Time field of a node, when it has one.
inline std::optional<std::int64_t> TimeOf(const FieldDefinition &field, const CatalogTree &tree, NodeIndex i)
{
    const CatalogNodeData &n = tree.node(i);
    return field.time && n.has(field.time->present) ? std::optional(n.*(field.time->seconds)) : std::nullopt;
}

// The values a node's fields show. Each is the one value both the field's text and
// its order come from, so a list never works out again what the text shows: two
// entries whose texts read alike have equal values.

// The number a Number or Range field of a node shows; 0 for an empty text.
// SizePercentage is the share its text shows, in hundredths rounded as the text
// rounds them (CatalogText::percentageValue), of `listTotal` or else of the scan's
// total.
double FieldNumber(
    const CatalogTree &tree, NodeIndex i, int field, std::optional<double> listTotal = std::nullopt);
// FieldNumber of every node, by node index; path lengths made parent by parent.
std::vector<double> FieldNumbers(const CatalogTree &tree, int field);

// The raw bytes a Text or Kind field shows (FileName, DOSName, FileExt, FileType...);
// empty for FullPath, which is built, and for fields of other natures.
QByteArrayView FieldBytes(const CatalogTree &tree, NodeIndex i, int field);

// What a Time field's text shows: nothing, a text that does not read back as a time,
// or the local date and time of the text as seconds (Julian day x 86400 + second of
// the day). Texts show whole seconds, and local times keep the order of the moments
// their texts read back as, also where the clock was turned back and one text stands
// for two moments.
struct ShownTime
{
    enum State : std::uint8_t {
        Empty,
        Unreadable,
        Value
    };
    State state = Empty;
    std::int64_t localSeconds = 0;
};
ShownTime FieldTime(const CatalogTree &tree, NodeIndex i, int field);
// FieldTime for many nodes: the offset from UTC is looked up once a day of moments
// and kept while it is the same at both ends of that day (no time zone turns its
// clocks and back again within a day); a day with a change is looked up moment by
// moment. Keep one for one sort only, so that a change of time zone is seen.
class ShownTimeReader
{
public:
    ShownTimeReader();
    ~ShownTimeReader();
    ShownTimeReader(const ShownTimeReader &) = delete;
    ShownTimeReader &operator=(const ShownTimeReader &) = delete;

    ShownTime operator()(const CatalogTree &tree, NodeIndex i, int field);

private:
    std::int64_t localSeconds(std::int64_t secondsSinceEpoch);

    using Days = std::unordered_map<std::int64_t, std::optional<std::int64_t>>;
    Days m_days;
    Days::value_type *m_last = nullptr;
};

// The fields in index order.
extern const std::array<FieldDefinition, CatalogFieldCount> CatalogFieldTable;

// Whether `field` has the trait; false for an index no field has.
bool HasTrait(int field, FieldTrait trait);

// Keys of the fields in index order (CatalogFieldTable's keys).
extern const std::array<QStringView, CatalogFieldCount> CatalogFieldNames;

// The nature of `field`; Text for an index no field has (its text is empty).
inline FieldNature FieldNatureOf(int field)
{
    return field >= 0 && field < CatalogFieldCount ? CatalogFieldTable[std::size_t(field)].nature
                                                   : FieldNature::Text;
}

// How a column name is matched against the field keys. Every place a name selects a
// field goes through FieldOfColumn; they differ only in how loosely a hand-written
// name may be spelled:
// - Exact: the configuration's columns, shown, sorted and exported (case matters).
// - IgnoringBlanks: the workbook's read of the catalog document, whose attribute
//   names are the keys without blanks ("FileNameLength" reads "File Name Length").
// - IgnoringBlanksAndCase: names typed on the command line.
enum class ColumnMatch {
    Exact,
    IgnoringBlanks,
    IgnoringBlanksAndCase
};

// The field whose key matches `name`; nullopt when none does.
std::optional<int> FieldOfColumn(QStringView name, ColumnMatch match = ColumnMatch::Exact);

// The field a configuration column shows, sorts and exports: the exact match, and
// FileName for a name no field has (report such names once, where they are read).
inline int FieldIndexOf(QStringView key)
{
    return FieldOfColumn(key).value_or(FileName);
}

// What a configuration column whose name no field has is reported as.
QString UnknownColumnProblem(const QString &name);

// Completes the column names of an export: appends, when the scan is `compared`
// with an earlier one, the keys of the FromComparison fields `columns` lacks, and
// returns an UnknownColumnProblem for every name no field has, in column order.
QStringList CompleteColumns(QStringList &columns, bool compared);

// The keys, each in double quotes, separated by ", " (for messages naming the choices).
QString QuotedFieldKeys();

// Kind markers of the FileType field, compared exactly everywhere.
inline constexpr QStringView KindFolder = u"folder";
inline constexpr QStringView KindFile = u"file";
