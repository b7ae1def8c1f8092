#pragma once

#include <QList>

class QWidget;

namespace envpanel {

// Which of the stacked lamps the screen shows: the window is drawn as it would
// be shown, and the lamp returned is the one whose every opaque pixel shows at
// its place. Null when none does, or more than one (lamps that do not overlap
// or look alike cannot be told apart this way).
QWidget *lampDrawnOnTop(QWidget *window, const QList<QWidget *> &lamps);

} // namespace envpanel
