#include "NodeOrder.h"

#include "CatalogFields.h"
#include "CatalogText.h"
#include "TCatalogNode.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>
#include <optional>

namespace {

// The default locale made to refuse group separators, rebuilt only when the
// default changes: comparisons read numbers many times in a row.
const QLocale &numberLocale()
{
    thread_local std::optional<QLocale> source;
    thread_local QLocale strict;
    const QLocale now;
    if (!source || *source != now) {
        source = now;
        strict = now;
        strict.setNumberOptions(now.numberOptions() | QLocale::RejectGroupSeparator);
    }
    return strict;
}

std::optional<double> readNumber(const QString &text)
{
    const QStringView trimmed = QStringView(text).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = numberLocale().toDouble(trimmed, &ok);
    // "inf", "nan" and overflowing exponents are not numbers a record holds.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

inline char16_t foldAscii(char16_t c)
{
    return c >= u'a' && c <= u'z' ? char16_t(c - (u'a' - u'A')) : c;
}

// Surrounding blanks and control characters do not belong to a kind marker.
QStringView trimmedKind(QStringView text)
{
    const auto loose = [](QChar c) {
        return c.unicode() <= 0x20 || c.isSpace() || c.category() == QChar::Other_Control;
    };
    qsizetype begin = 0, end = text.size();
    while (begin < end && loose(text[begin]))
        ++begin;
    while (end > begin && loose(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

int compareTextFields(const CatalogTree &tree, NodeIndex a, NodeIndex b, int field)
{
    if (SortKeyOf(field) == SortKey::Name)
        return CompareNameBytes(FieldBytes(tree, a, field), FieldBytes(tree, b, field));
    if (field == FullPath) {
        // Siblings share their path up to a separator: their names decide.
        const QByteArrayView nameA = tree.nameBytes(a), nameB = tree.nameBytes(b);
        if (a != 0 && b != 0 && tree.parent(a) == tree.parent(b) && !StartsWithByteOrderMark(nameA)
            && !StartsWithByteOrderMark(nameB))
            return CompareNameBytes(nameA, nameB);
    }
    return CompareTexts(tree.fieldText(a, field), tree.fieldText(b, field));
}

} // namespace

bool StartsWithByteOrderMark(QByteArrayView bytes)
{
    return bytes.startsWith("\xEF\xBB\xBF");
}

SortKey SortKeyOf(int field)
{
    switch (FieldNatureOf(field)) {
    case FieldNature::Number:
        return SortKey::Number;
    case FieldNature::Time:
        return SortKey::Time;
    case FieldNature::Kind:
        return SortKey::Unordered;
    case FieldNature::Text:
        // Names and their parts order as their texts do, from the bytes alone.
        if (field >= 0 && field < CatalogFieldCount && CatalogFieldTable[std::size_t(field)].bytes)
            return SortKey::Name;
        return SortKey::Text;
    case FieldNature::Range:
        break;
    }
    return SortKey::Text;
}

double NumberOfText(const QString &text)
{
    return readNumber(text).value_or(0.0);
}

bool IsNumber(const QString &text)
{
    return readNumber(text).has_value();
}

int CompareNumberTexts(const QString &a, const QString &b)
{
    return CompareNumberKeys(NumberOfText(a), NumberOfText(b));
}

int CompareDateTexts(const QString &a, const QString &b)
{
    if (a.isEmpty())
        return -1;
    if (b.isEmpty())
        return 1;
    const CatalogText::TimeFormat &format = CatalogText::TimeFormat::current();
    const std::optional<QDateTime> ta = format.parse(a);
    const std::optional<QDateTime> tb = format.parse(b);
    if (!ta || !tb)
        return 1;
    const qint64 difference = tb->msecsTo(*ta);
    if (difference == 0) // whole milliseconds: "less than one apart" is none apart
        return 0;
    return difference > 0 ? 1 : -1;
}

int CompareTexts(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    const char16_t *pa = a.utf16();
    const char16_t *pb = b.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ca = foldAscii(pa[i]);
        const char16_t cb = foldAscii(pb[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

int CompareNameBytes(QByteArrayView a, QByteArrayView b)
{
    // An ASCII byte is a character of its own in UTF-8, so up to the first byte
    // that is not ASCII the bytes are the text's code units.
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[i]);
        if (ca >= 0x80 || cb >= 0x80)
            return CompareTexts(CatalogText::nameText(a), CatalogText::nameText(b));
        const char16_t fa = foldAscii(ca), fb = foldAscii(cb);
        if (fa != fb)
            return fa < fb ? -1 : 1;
    }
    // Any byte left decodes to at least one character.
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

unsigned FoldNamePrefix(QByteArrayView bytes, std::uint64_t *words, unsigned wordCount)
{
    unsigned asciiBytes = 0;
    bool ascii = true;
    const auto byteCount = qsizetype(wordCount) * 8;
    for (qsizetype i = 0; i < byteCount; ++i) {
        const auto c = i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0;
        ascii = ascii && c < 0x80;
        if (ascii)
            ++asciiBytes;
        std::uint64_t &word = words[i / 8];
        word = word << 8 | foldAscii(c);
    }
    return asciiBytes;
}

int CompareNamesAfterPrefix(QByteArrayView a, QByteArrayView b, unsigned asciiBytes, unsigned length)
{
    if (asciiBytes < length)
        return CompareNameBytes(a, b);
    // All `length` characters alike, the end counting as one: a name that ends within
    // them is the other one folded; longer ones decode the rest on its own, unless the
    // rest opens with U+FEFF, which decoding on its own would take for a byte order
    // mark and drop.
    if (a.size() < qsizetype(length) || b.size() < qsizetype(length))
        return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
    const QByteArrayView restA = a.sliced(length), restB = b.sliced(length);
    if (StartsWithByteOrderMark(restA) || StartsWithByteOrderMark(restB))
        return CompareNameBytes(a, b);
    return CompareNameBytes(restA, restB);
}

NameKey NameKeyOf(QByteArrayView bytes)
{
    NameKey key;
    key.bytes = bytes;
    key.asciiBytes = std::uint8_t(FoldNamePrefix(bytes, key.prefix, 2));
    return key;
}

int CompareNodeTexts(
    const TCatalogNode &a, const TCatalogNode &b, int sortField, Qt::SortOrder order, FolderPlacement folders)
{
    const QString kindA = a.text(FileType);
    const QString kindB = b.text(FileType);
    const QStringView k1 = trimmedKind(kindA), k2 = trimmedKind(kindB);
    if (folders == FolderPlacement::First && k1 != k2) {
        const int s = order == Qt::AscendingOrder ? -1 : 1;
        return k1 == KindFolder ? s : -s;
    }
    if (sortField >= 0 && sortField < CatalogFieldCount) {
        switch (SortKeyOf(sortField)) {
        case SortKey::Number:
            return CompareNumberTexts(a.text(sortField), b.text(sortField));
        case SortKey::Time:
            return CompareDateTexts(a.text(sortField), b.text(sortField));
        case SortKey::Unordered:
            return 1;
        case SortKey::Name:
        case SortKey::Text:
            break;
        }
    }
    return CompareTexts(a.text(sortField), b.text(sortField));
}

int CompareNodes(
    const TCatalogNode &a, const TCatalogNode &b, int sortField, Qt::SortOrder order, FolderPlacement folders)
{
    if (!a.tree() || a.tree() != b.tree() || sortField < 0 || sortField >= CatalogFieldCount)
        return CompareNodeTexts(a, b, sortField, order, folders);
    const CatalogTree &tree = *a.tree();
    if (sortField != SizePercentage)
        return CompareTreeNodes(tree, a.index(), b.index(), sortField, order, folders);
    // A row's percentage is of its own list's total.
    if (const int kinds =
            CompareKinds(tree.node(a.index()).kind(), tree.node(b.index()).kind(), order, folders))
        return kinds;
    return CompareNumberKeys(FieldNumber(tree, a.index(), sortField, a.listTotal()),
        FieldNumber(tree, b.index(), sortField, b.listTotal()));
}

int CompareTreeNodes(const CatalogTree &tree, NodeIndex a, NodeIndex b, int sortField, Qt::SortOrder order,
    FolderPlacement folders)
{
    if (const int kinds = CompareKinds(tree.node(a).kind(), tree.node(b).kind(), order, folders))
        return kinds;
    switch (SortKeyOf(sortField)) {
    case SortKey::Number:
        return CompareNumberKeys(FieldNumber(tree, a, sortField), FieldNumber(tree, b, sortField));
    case SortKey::Time:
        return CompareTimeKeys(FieldTime(tree, a, sortField), FieldTime(tree, b, sortField));
    case SortKey::Unordered:
        return 1;
    case SortKey::Name:
    case SortKey::Text:
        break;
    }
    return compareTextFields(tree, a, b, sortField);
}
