/*
 * Draws a bar behind each percentage cell, as long as the share its own text states. shareOf reads
 * the displayed percent back as a fraction. paint draws the item without its text, then the bar,
 * then the text over it. install gives the delegate to a view's percentage columns and takes it
 * from the others. With bars off, or a cell that holds no number, the default drawing is used.
 */
#include "SizeBarDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// A light blue that the text stays readable on, selected or not.
const QColor BarColor(70, 140, 230, 90);

} // namespace

std::optional<double> SizeBarDelegate::shareOf(const QModelIndex &index)
{
    QString text = index.data(Qt::DisplayRole).toString().trimmed();
    if (text.endsWith(u'%'))
        text.chop(1);
    if (text.isEmpty())
        return std::nullopt;
    // Under a locale with a decimal comma, "12,5%" becomes 12.5 and then 0.125. Values beyond 0 to
    // 100 are clamped, so 130% fills the cell.
    const QString point = QLocale().decimalPoint();
    if (point != QLatin1String("."))
        text.replace(point, QStringLiteral("."));
    bool ok = false;
    const double percent = text.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return std::clamp(percent / 100.0, 0.0, 1.0);
}

void SizeBarDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const std::optional<double> share = m_shown ? shareOf(index) : std::nullopt;
    if (!share) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    // The text is set aside and cleared so that drawControl paints no text under the bar.
    const QString text = opt.text;
    // Background, selection and focus first, then the bar, then the text over it.
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const QRect area = opt.rect.adjusted(2, 3, -2, -3);
    // A 104-pixel cell, less 4 pixels of margin, at a share of 0.25 gives a 25-pixel bar. A share
    // that rounds to zero draws no bar.
    const int width = int(std::lround(area.width() * *share));
    if (width > 0) {
        QRect bar = area;
        bar.setWidth(width);
        painter->fillRect(bar, BarColor);
    }

    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    const bool selected = opt.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
        : (opt.state & QStyle::State_Active)                                ? QPalette::Normal
                                                                            : QPalette::Inactive;
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(textRect, int(opt.displayAlignment),
        opt.fontMetrics.elidedText(text, opt.textElideMode, textRect.width()));
    painter->restore();
}

SizeBarDelegate *SizeBarDelegate::install(QAbstractItemView &view, const ListColumns &columns)
{
    // The view's existing delegate is reused, so repeated installs keep one per view. A column
    // that no longer shows a percentage is reset only if it holds this delegate.
    auto *delegate = view.findChild<SizeBarDelegate *>(QString(), Qt::FindDirectChildrenOnly);
    if (!delegate)
        delegate = new SizeBarDelegate(&view);
    for (int i = 0; i < columns.size(); ++i) {
        const bool bars = columns[i].field == SizePercentage;
        if (bars)
            view.setItemDelegateForColumn(i, delegate);
        else if (view.itemDelegateForColumn(i) == delegate)
            view.setItemDelegateForColumn(i, nullptr);
    }
    return delegate;
}
