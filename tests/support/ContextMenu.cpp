/*
 * Opens a window's context menu with a synthetic event and clicks one of its entries. It looks for
 * a point no child widget covers, sends the event there, waits for the popup and clicks the
 * matching action.
 */
#include "support/ContextMenu.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QWidget>

namespace envpanel {

QString chooseFromContextMenu(QWidget &window, const QString &entry)
{
    // A null point, (0, 0), means not found yet. The scan starts at x = 2 and stops above y = 0,
    // so no point it finds is null.
    QPoint spot;
    for (int y = window.height() - 2; y > 0 && spot.isNull(); y -= 4) {
        for (int x = 2; x < window.width() && spot.isNull(); x += 4) {
            if (!window.childAt(x, y))
                spot = QPoint(x, y);
        }
    }
    if (spot.isNull())
        return QStringLiteral("no background to click");
    QContextMenuEvent event(QContextMenuEvent::Mouse, spot, window.mapToGlobal(spot));
    QApplication::sendEvent(&window, &event);
    if (!QTest::qWaitFor([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr; }))
        return QStringLiteral("no menu opened");
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    for (QAction *a : menu->actions()) {
        // The text must match exactly, including any & that marks a shortcut.
        if (a->text() == entry && a->isVisible() && a->isEnabled()) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
            return {};
        }
    }
    return QStringLiteral("no entry %1 in the menu").arg(entry);
}

} // namespace envpanel
