#pragma once

#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>

// Where the main window opens: its first size where the screen holds it, never more
// than the screen's available area, and a size the user chose only where it still
// fits. Sizes and places are in the logical pixels Qt gives (a scale factor of 2
// halves what fits on the same screen).
namespace WindowPlacement {

// The first window's inside (without the frame the window manager adds).
inline constexpr QSize FirstSize {934, 490};

// The inside of a window that wants `wanted` on a screen whose available area is
// `available`, with `frame` round it: as wanted where that fits, otherwise cut to the
// area, and the frame centred in the area so that no edge lies off the screen.
QRect Fitted(QSize wanted, const QRect &available, const QMargins &frame = {});

// True when the inside `geometry` with its `frame` lies wholly within one of the
// `available` areas.
bool FitsOneScreen(const QRect &geometry, const QMargins &frame, const QList<QRect> &available);

} // namespace WindowPlacement
