/*
 * Draws the key to a treemap's colours as a wrapping run of swatch-and-name entries. setTypes
 * rebuilds the parallel name and colour lists, always ending with the RestColour entry, then asks
 * for new geometry and a repaint. layOut alone decides where entries go for a given width, and
 * paintEvent, heightForWidth and shownCount each call it afresh, so the reported height and the
 * painted picture agree. Entries beyond MaxLines lines give way to a trailing "+N more" count.
 */
#include "TreemapLegend.h"

#include "TreemapView.h"

#include <QPainter>

namespace {

constexpr int Margin = 4; // round the legend
constexpr int Gap = 12; // between entries
constexpr int SwatchGap = 4; // between a swatch and its name

} // namespace

TreemapLegend::TreemapLegend(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TreemapLegend::setTypes(
    const std::vector<std::pair<QString, std::uint64_t>> &types, const std::vector<QRgb> &colours)
{
    m_names.clear();
    m_colours.clear();
    for (std::size_t i = 0; i < colours.size() && i < types.size(); ++i) {
        // The last colour stands for every remaining type when types outnumber colours: with 5
        // types and 3 colours, i = 2 becomes "3 other extensions" and the loop ends there.
        const bool shared = i + 1 == colours.size() && types.size() > colours.size();
        if (shared)
            m_names << QStringLiteral("%1 other extensions").arg(types.size() - i);
        else
            m_names << (types[i].first.isEmpty() ? QStringLiteral("no extension") : types[i].first);
        m_colours.push_back(colours[i]);
    }
    // Added on every call, so m_names and m_colours always have the same length and at least one
    // entry.
    m_names << QStringLiteral("folders and merged small entries");
    m_colours.push_back(TreemapView::RestColour);
    updateGeometry();
    update();
}

QString TreemapLegend::moreText(int hidden) const
{
    return QStringLiteral("+%1 more").arg(hidden);
}

TreemapLegend::Layout TreemapLegend::layOut(int width) const
{
    const QFontMetrics metrics = fontMetrics();
    const int line = metrics.height();
    // The swatch is 4 pixels shorter than a text line; paintEvent centres it vertically in the
    // line.
    const int swatch = line - 4;
    Layout layout;
    int x = Margin;
    int y = Margin;
    int lines = 1;
    const auto placeOf = [&](const QString &text, QRect &place) {
        const int w = swatch + SwatchGap + metrics.horizontalAdvance(text);
        // Wrapping only after the first entry on a line means an entry wider than the widget still
        // takes a line of its own rather than looping forever.
        if (x > Margin && x + w > width - Margin) {
            if (lines == MaxLines)
                return false;
            ++lines;
            x = Margin;
            y += line + 2;
        }
        place = QRect(x, y, w, line);
        x += w + Gap;
        return true;
    };
    for (const QString &name : m_names) {
        QRect place;
        if (!placeOf(name, place))
            break;
        layout.places.push_back(place);
    }
    // Entries that find no room: the last ones shown give theirs up to the count.
    while (int(layout.places.size()) < m_names.size()) {
        const int hidden = int(m_names.size() - layout.places.size());
        const QString more = moreText(hidden);
        const int w = metrics.horizontalAdvance(more);
        const QRect last = layout.places.empty() ? QRect(Margin, Margin, 0, line) : layout.places.back();
        const int start = layout.places.empty() ? Margin : last.right() + 1 + Gap;
        // With nothing left shown, the count is placed at the margin even if it is too wide.
        if (start + w <= width - Margin || layout.places.empty()) {
            layout.more = QRect(start, last.top(), w, line);
            break;
        }
        layout.places.pop_back();
    }
    const QRect bottom =
        layout.more.isNull() ? (layout.places.empty() ? QRect() : layout.places.back()) : layout.more;
    // An empty legend still reserves one text line plus the margin.
    layout.height = (bottom.isNull() ? line : bottom.bottom() + 1) + Margin;
    return layout;
}

int TreemapLegend::shownCount() const
{
    return int(layOut(width()).places.size());
}

int TreemapLegend::heightForWidth(int width) const
{
    return layOut(width).height;
}

QSize TreemapLegend::sizeHint() const
{
    const int width = std::max(this->width(), 200);
    return {width, heightForWidth(width)};
}

QSize TreemapLegend::minimumSizeHint() const
{
    return {40, fontMetrics().height() + 2 * Margin};
}

void TreemapLegend::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const Layout layout = layOut(width());
    const int line = fontMetrics().height();
    const int swatch = line - 4;
    painter.setPen(palette().color(QPalette::WindowText));
    for (std::size_t i = 0; i < layout.places.size(); ++i) {
        const QRect &place = layout.places[i];
        const QRect box(place.left(), place.top() + (line - swatch) / 2, swatch, swatch);
        // Indexing the two lists by i is sound because places always covers a leading run of
        // m_names.
        painter.fillRect(box, QColor(m_colours[i]));
        painter.drawRect(box.adjusted(0, 0, -1, -1));
        painter.drawText(
            place.adjusted(swatch + SwatchGap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_names[int(i)]);
    }
    if (!layout.more.isNull())
        painter.drawText(layout.more, Qt::AlignLeft | Qt::AlignVCenter,
            moreText(int(m_names.size() - layout.places.size())));
}
