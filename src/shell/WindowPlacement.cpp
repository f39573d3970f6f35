/*
 * Fits a window's inside onto one screen area with its frame included, and checks whether a saved
 * geometry still lies wholly on one screen.
 */
#include "WindowPlacement.h"

#include <algorithm>

namespace WindowPlacement {

QRect Fitted(QSize wanted, const QRect &available, const QMargins &frame)
{
    const int frameWidth = frame.left() + frame.right();
    const int frameHeight = frame.top() + frame.bottom();
    // Example: wanted 934×490, area 800×600 at the origin, frame 8 all round: inside 784×490,
    // outside 800×506 centred with top left (0,47), inside at (8,55).
    const QSize inside(std::max(1, std::min(wanted.width(), available.width() - frameWidth)),
        std::max(1, std::min(wanted.height(), available.height() - frameHeight)));
    QRect outside(QPoint(0, 0), inside.grownBy(frame));
    outside.moveCenter(available.center());
    // An odd difference rounds towards the top left; never past it.
    outside.moveTopLeft(
        QPoint(std::max(outside.left(), available.left()), std::max(outside.top(), available.top())));
    return outside.marginsRemoved(frame);
}

bool FitsOneScreen(const QRect &geometry, const QMargins &frame, const QList<QRect> &available)
{
    if (!geometry.isValid())
        return false;
    const QRect outside = geometry.marginsAdded(frame);
    return std::any_of(
        available.begin(), available.end(), [&](const QRect &area) { return area.contains(outside); });
}

} // namespace WindowPlacement
