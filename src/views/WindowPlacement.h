#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace envpanel {

// Where a window opens beside the main window, as frame rectangles on the free
// area of the main window's screen: always whole on that screen, and never over
// the main window.
struct Placement {
    QRect window;
    // The main window's top left, moved aside when that made room.
    QPoint mainWindow;
};

// It takes the largest room right of, left of, below or above the main window
// that holds the window's least useful size, sized to that room up to the size
// it asks for. Where none holds it, the main window moves aside once, against
// the screen's edge, by the least distance that makes such a room. Where even
// that makes none, the window takes the largest room there is, smaller than its
// least size, and its contents scroll.
Placement placeBeside(const QRect &screen, const QRect &mainWindow, QSize wanted, QSize least, int gap = 8);

// Moves and sizes window, not yet shown, to its place beside the main window,
// and the main window aside where placeBeside() says so. The window's frame is
// not known before it is shown; the main window's is the same.
void placeClearOf(QWidget &mainWindow, QWidget &window);

// Lays the window's contents out in a scroll area that fills it, so that it can
// be given less room than they need; returns the widget to lay them out on.
QWidget *scrollingContents(QWidget &window);

// The least size at which nothing of the window needs scrolling.
QSize leastUsefulSize(const QWidget &window);

} // namespace envpanel
