#pragma once

#include <QString>

class QWidget;

namespace envpanel {

// Right-clicks the window's background, away from the boxes that have menus of
// their own, and clicks the entry with this text in the menu that opens.
// Empty when it did; else what went wrong.
QString chooseFromContextMenu(QWidget &window, const QString &entry);

} // namespace envpanel
