#pragma once

#include <QRgb>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <utility>
#include <vector>

// The key to a treemap's colours: a swatch and the name of each file type, in the
// order and colours of the Type of Files chart with every extension shown, then the
// grey of folders drawn whole and of merged small entries. Entries run left to right
// and wrap, over at most MaxLines lines; what does not fit is counted at the end.
class TreemapLegend : public QWidget
{
    Q_OBJECT
public:
    static constexpr int MaxLines = 3;

    explicit TreemapLegend(QWidget *parent = nullptr);

    // The types of the folder shown (Statistics::types) and the colour of each
    // position (TFolvaneCtrl::TypeColours: fewer colours than types when the rarest
    // share the last one, which then stands for all of them).
    void setTypes(
        const std::vector<std::pair<QString, std::uint64_t>> &types, const std::vector<QRgb> &colours);

    // Every entry's text and colour, in order, whether or not it fits on the screen.
    const QStringList &names() const { return m_names; }
    const std::vector<QRgb> &colours() const { return m_colours; }
    // How many entries the present width shows (the rest are counted at the end).
    int shownCount() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Layout
    {
        std::vector<QRect> places; // of the entries shown
        QRect more; // of "+N more", empty when all are shown
        int height = 0;
    };
    Layout layOut(int width) const;
    QString moreText(int hidden) const;

    QStringList m_names;
    std::vector<QRgb> m_colours;
};
