/*
 * Finds a place for a second window on the main window's screen that does not cover the main
 * window, then applies it. placeClearOf() turns the widgets into frame rectangles, placeBeside()
 * works on those alone, and the result becomes a client size and a position again. The search has
 * three stages, each reached only when the one before finds nothing: the main window stays, it
 * moves to a screen edge, or the window is cut below its least size. leastUsefulSize() depends on
 * the scroll area that scrollingContents() builds.
 */
#include "views/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

namespace envpanel {

namespace {

enum class Side { Right, Left, Below, Above };
// The order settles ties: a find is replaced only by a strictly better one, so Right wins over
// Left when both are equal.
constexpr std::array sides{Side::Right, Side::Left, Side::Below, Side::Above};

// The part of the screen on one side of the main window, gap apart from it.
QRect roomOn(Side side, const QRect &screen, const QRect &main, int gap)
{
    // right() and bottom() of a QRect are the last pixels inside it, hence the 1. A main window at
    // left 100, 800 wide, has right() 899, so with a gap of 8 the room starts at 908. With no
    // space left, the width or height comes out zero or negative.
    switch (side) {
    case Side::Right:
        return QRect(QPoint(main.right() + 1 + gap, screen.top()), screen.bottomRight());
    case Side::Left:
        return QRect(screen.topLeft(), QPoint(main.left() - 1 - gap, screen.bottom()));
    case Side::Below:
        return QRect(QPoint(screen.left(), main.bottom() + 1 + gap), screen.bottomRight());
    case Side::Above:
        return QRect(screen.topLeft(), QPoint(screen.right(), main.top() - 1 - gap));
    }
    return {};
}

// The main window against the screen's edge opposite side, so that the room on
// side is as large as it can be.
QRect movedAside(Side side, const QRect &screen, QRect main)
{
    switch (side) {
    case Side::Right: main.moveLeft(screen.left()); break;
    case Side::Left: main.moveRight(screen.right()); break;
    case Side::Below: main.moveTop(screen.top()); break;
    case Side::Above: main.moveBottom(screen.bottom()); break;
    }
    return main;
}

// A window of size against the main window on side: level with it where the
// screen allows, and kept off it.
QRect against(Side side, QSize size, const QRect &screen, const QRect &main, int gap)
{
    const auto along = [](int wanted, int low, int high, int length) {
        // The last start that still fits is high + 1 - length: on a screen from 0 to 1079, a
        // height of 500 wanted at 700 starts at 580. The outer max lets the low edge win when
        // length exceeds the screen.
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
    // The empty test comes first because two negative sides would multiply to a positive area; the
    // product is taken in 64 bits so that it cannot overflow int.
    return r.isEmpty() ? 0 : qint64(r.width()) * r.height();
}

bool holds(const QRect &room, QSize least)
{
    return room.width() >= least.width() && room.height() >= least.height();
}

// The largest place in a room that holds least, with the main window where it is.
std::optional<QRect> largestHolding(const QRect &screen, const QRect &main, QSize wanted, QSize least, int gap)
{
    std::optional<QRect> best;
    for (Side side : sides) {
        const QRect room = roomOn(side, screen, main, gap);
        if (!holds(room, least))
            continue;
        const QRect place = against(side, wanted.boundedTo(room.size()), screen, main, gap);
        if (!best || area(place) > area(*best))
            best = place;
    }
    return best;
}

} // namespace

Placement placeBeside(const QRect &screen, const QRect &mainWindow, QSize wanted, QSize least, int gap)
{
    // Keeps wanted from being below least, so bounding it to a room that holds least never gives
    // less than least.
    wanted = wanted.expandedTo(least);
    if (const auto place = largestHolding(screen, mainWindow, wanted, least, gap))
        return {*place, mainWindow.topLeft()};

    // Moved aside by the least distance that makes a room hold it.
    std::optional<Placement> moved;
    int shortest = 0;
    for (Side side : sides) {
        const QRect main = movedAside(side, screen, mainWindow);
        const QRect room = roomOn(side, screen, main, gap);
        const int distance = (main.topLeft() - mainWindow.topLeft()).manhattanLength();
        // Only one coordinate changes per side, so distance is that shift. At left 600, 800 wide
        // on a 1920 screen, going left costs 600 and going right 520; if both rooms hold least,
        // the place on the left wins.
        if (!holds(room, least) || (moved && distance >= shortest))
            continue;
        moved = Placement{against(side, wanted.boundedTo(room.size()), screen, main, gap), main.topLeft()};
        shortest = distance;
    }
    if (moved)
        return *moved;

    // No room holds it: the largest there is, the main window aside for it.
    Placement largest{QRect(), mainWindow.topLeft()};
    for (Side side : sides) {
        const QRect main = movedAside(side, screen, mainWindow);
        const QRect room = roomOn(side, screen, main, gap);
        if (area(room) > area(largest.window))
            largest = {against(side, wanted.boundedTo(room.size()), screen, main, gap), main.topLeft()};
    }
    return largest;
}

void placeClearOf(QWidget &mainWindow, QWidget &window)
{
    const QRect frame = mainWindow.frameGeometry();
    const QRect inner = mainWindow.geometry();
    const QSize margins(frame.width() - inner.width(), frame.height() - inner.height());
    const QScreen *screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = mainWindow.screen();
    if (!screen)
        return;
    // The margins turn client sizes into frame sizes for the search; resize() takes a client size,
    // so they come off again below.
    const Placement place = placeBeside(screen->availableGeometry(), frame, window.size() + margins,
                                        leastUsefulSize(window) + margins);
    if (place.mainWindow != frame.topLeft())
        mainWindow.move(place.mainWindow);
    window.resize(place.window.size() - margins);
    window.move(place.window.topLeft());
}

QWidget *scrollingContents(QWidget &window)
{
    auto *scroll = new QScrollArea(&window);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *contents = new QWidget(scroll);
    scroll->setWidget(contents);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    return contents;
}

QSize leastUsefulSize(const QWidget &window)
{
    // Only direct children are searched, so a scroll area nested inside the contents is not
    // mistaken for the outer one.
    const auto *scroll = window.findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly);
    if (!scroll || !scroll->widget())
        return window.minimumSizeHint();
    // The scroll area's own hint says little about what it scrolls, so the contents' hint is added
    // as a lower bound in each direction.
    return window.minimumSizeHint().expandedTo(scroll->widget()->minimumSizeHint());
}

} // namespace envpanel
