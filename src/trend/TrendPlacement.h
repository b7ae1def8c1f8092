#pragma once

#include <QRect>
#include <QSize>

class QWidget;

namespace envpanel {

// Where the trend window opens, as frame rectangles on the screen's free area.
// It takes the largest room right of, left of, below or above the main window
// that holds its least useful size, sized to that room up to the size it asks
// for. Where no room holds it, it opens at its least size against the main
// window, on the side that leaves most of it on the screen. Either way it
// covers no part of the main window, and so none of its controls.
QRect trendWindowPlace(const QRect &screen, const QRect &mainWindow, QSize wanted, QSize least,
                       int gap = 8);

// Moves and sizes window, not yet shown, to the place above beside the main
// window. Its frame is not known before it is shown; the main window's is the
// same.
void placeClearOf(const QWidget &mainWindow, QWidget &window);

} // namespace envpanel
