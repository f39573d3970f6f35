#include "CellText.h"

#include "CatalogFields.h"
#include "CatalogText.h"
#include "TCatalogNode.h"

#include <QLocale>

#include <cmath>

QString SizeCellText(double bytes)
{
    constexpr double KiB = 1024.0;
    constexpr double MiB = 1048576.0;
    constexpr double GiB = 1073741824.0;
    double shown = bytes;
    QStringView unit = u" B";
    if (bytes >= GiB) {
        shown = bytes / GiB;
        unit = u" GB";
    } else if (bytes >= MiB) {
        shown = bytes / MiB;
        unit = u" MB";
    } else if (bytes >= KiB) {
        shown = bytes / KiB;
        unit = u" KB";
    }
    QString text = QLocale().toString(shown, 'f', 2);
    // Digits stay ASCII in every locale, like the counts, percentages and times of
    // the same row; only the separators are the locale's.
    text = CatalogText::withAsciiDigits(std::move(text));
    text += unit;
    return text;
}

QString SizeBoundText(double bytes)
{
    if (bytes >= 0 && bytes < 1000 && bytes == std::floor(bytes))
        return QString::number(bytes, 'f', 0) + QStringLiteral(" B");
    const struct
    {
        double unit;
        const char16_t *name;
    } units[] = {{1e12, u" TB"}, {1e9, u" GB"}, {1e6, u" MB"}, {1e3, u" KB"}};
    for (const auto &u : units) {
        if (bytes < u.unit)
            continue;
        const double hundredths = bytes / (u.unit / 100);
        if (hundredths != std::floor(hundredths))
            break;
        // "2.5", not "2.50": the bound as it would be written.
        QString number = QString::number(hundredths / 100, 'f', 2);
        while (number.endsWith(u'0'))
            number.chop(1);
        if (number.endsWith(u'.'))
            number.chop(1);
        return number + QString::fromUtf16(u.name);
    }
    return SizeCellText(bytes);
}

QString FilesAndSizeText(std::uint64_t files, double bytes)
{
    const QString count = CatalogText::withAsciiDigits(QLocale().toString(qulonglong(files)));
    return (files == 1 ? QStringLiteral("1 file") : count + QStringLiteral(" files")) + QStringLiteral(", ")
        + SizeCellText(bytes);
}

QString CellText(int field, const CatalogTree &tree, NodeIndex node, std::optional<double> listTotal)
{
    if (HasTrait(field, ShownAsSize)) {
        const FieldDefinition &definition = CatalogFieldTable[std::size_t(field)];
        if (definition.signedNumber) {
            // A change of size: its sign, then the size of the change.
            const std::optional<std::int64_t> change = definition.signedNumber(tree, node);
            if (!change)
                return QString();
            const double magnitude = *change < 0 ? -double(*change) : double(*change);
            const QString sign = *change > 0 ? QStringLiteral("+")
                : *change < 0                ? QStringLiteral("-")
                                             : QString();
            return sign + SizeCellText(magnitude);
        }
        // The size text is the exact byte count; read as a number it is this double.
        const std::optional<std::uint64_t> bytes = definition.number(tree, node);
        return bytes ? SizeCellText(double(*bytes)) : QString();
    }
    QString text = tree.fieldText(node, field, listTotal);
    if (field == SizePercentage && !text.isEmpty())
        text += u'%';
    return text;
}

QString CellText(int field, const TCatalogNode &record)
{
    if (record.isNull() || field < 0 || field >= CatalogFieldCount)
        return QString();
    if (HasTrait(field, ShownAsSize))
        return CellText(field, *record.tree(), record.index());
    // Through the record: a row of a list has its own percentage total.
    QString text = record.text(field);
    if (field == SizePercentage && !text.isEmpty())
        text += u'%';
    return text;
}
