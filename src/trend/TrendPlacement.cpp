/*
 * Chooses a frame rectangle beside the main window and applies it to another window.
 * trendWindowPlace first tries the free room on each of the four sides, then falls back to the
 * least size on the side where most of it shows. placeClearOf converts between content sizes and
 * the frame sizes this calculation works in.
 */
#include "trend/TrendPlacement.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <array>

namespace envpanel {

namespace {

enum class Side { Right, Left, Below, Above };
// The order settles ties: both searches replace their best only for a strictly larger area, so the
// earlier side wins.
constexpr std::array sides{Side::Right, Side::Left, Side::Below, Side::Above};

// The part of the screen on one side of the main window, gap apart from it.
QRect roomOn(Side side, const QRect &screen, const QRect &main, int gap)
{
    switch (side) {
    case Side::Right:
        return QRect(QPoint(main.right() + 1 + gap, screen.top()), screen.bottomRight());
    case Side::Left:
        // A main window at the screen's left edge leaves a negative width: with both lefts at 0
        // and a gap of 8, the right edge is -9 and the width -8, which fails the least-size test.
        return QRect(screen.topLeft(), QPoint(main.left() - 1 - gap, screen.bottom()));
    case Side::Below:
        return QRect(QPoint(screen.left(), main.bottom() + 1 + gap), screen.bottomRight());
    case Side::Above:
        return QRect(screen.topLeft(), QPoint(screen.right(), main.top() - 1 - gap));
    }
    return {};
}

// A window of size against the main window on side: level with it where the
// screen allows, and kept off it.
QRect against(Side side, QSize size, const QRect &screen, const QRect &main, int gap)
{
    const auto along = [](int wanted, int low, int high, int length) {
        // The last position that fits is high + 1 - length: for 0 to 1079 and length 720, a wanted
        // 500 becomes 360. When the length exceeds the screen, low wins.
        return std::max(low, std::min(wanted, high + 1 - length));
    };
    const int x = along(main.left(), screen.left(), screen.right(), size.width());
    const int y = along(main.top(), screen.top(), screen.bottom(), size.height());
    switch (side) {
    case Side::Right:
        return QRect(QPoint(main.right() + 1 + gap, y), size);
    case Side::Left:
        return QRect(QPoint(main.left() - gap - size.width(), y), size);
    case Side::Below:
        return QRect(QPoint(x, main.bottom() + 1 + gap), size);
    case Side::Above:
        return QRect(QPoint(x, main.top() - gap - size.height()), size);
    }
    return {};
}

qint64 area(const QRect &r)
{
    // Two negative sides would multiply to a positive area, so an empty rectangle counts as 0.
    return r.isEmpty() ? 0 : qint64(r.width()) * r.height();
}

} // namespace

QRect trendWindowPlace(const QRect &screen, const QRect &mainWindow, QSize wanted, QSize least, int gap)
{
    wanted = wanted.expandedTo(least);
    QRect best;
    for (Side side : sides) {
        const QRect room = roomOn(side, screen, mainWindow, gap);
        if (room.width() < least.width() || room.height() < least.height())
            continue;
        const QRect place = against(side, wanted.boundedTo(room.size()), screen, mainWindow, gap);
        if (area(place) > area(best))
            best = place;
    }
    if (!best.isNull())
        return best;
    // No room holds it: most of it on the screen, still clear of the main window.
    qint64 shownBest = -1;
    // The best starts at -1, so a side is chosen even when nothing of the window would show on the
    // screen.
    for (Side side : sides) {
        const QRect place = against(side, least, screen, mainWindow, gap);
        const qint64 shown = area(place & screen);
        if (shown > shownBest) {
            shownBest = shown;
            best = place;
        }
    }
    return best;
}

void placeClearOf(const QWidget &mainWindow, QWidget &window)
{
    const QRect frame = mainWindow.frameGeometry();
    const QRect inner = mainWindow.geometry();
    // What the frame adds around the content. It is added to both sizes before the calculation and
    // taken off again for resize, which sets the content size, while move places the frame's
    // corner.
    const QSize margins(frame.width() - inner.width(), frame.height() - inner.height());
    if (const QScreen *screen = mainWindow.screen()) {
        const QRect place = trendWindowPlace(screen->availableGeometry(), frame, window.size() + margins,
                                             window.minimumSizeHint() + margins);
        window.resize(place.size() - margins);
        window.move(place.topLeft());
    }
}

} // namespace envpanel
