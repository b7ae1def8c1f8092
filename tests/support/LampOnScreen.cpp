/*
 * Finds the visible lamp by comparing pixels: each lamp is rendered alone, then compared with the
 * same area of the drawn window.
 */
#include "support/LampOnScreen.h"

#include <QImage>
#include <QWidget>

namespace envpanel {

namespace {

// The lamp alone, on a transparent ground: its opaque pixels are the ones it covers.
QImage lampAlone(QWidget *lamp)
{
    QImage image(lamp->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Without DrawWindowBackground, the ground stays transparent where the lamp paints nothing.
    lamp->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

bool shownWhole(QWidget *window, QWidget *lamp)
{
    const QImage alone = lampAlone(lamp);
    const QRect place(lamp->mapTo(window, QPoint(0, 0)), lamp->size());
    const QImage screen = window->grab(place).toImage().convertToFormat(QImage::Format_ARGB32);
    if (screen.size() != alone.size())
        return false;
    int opaque = 0;
    for (int y = 0; y < alone.height(); ++y) {
        for (int x = 0; x < alone.width(); ++x) {
            const QRgb pixel = alone.pixel(x, y);
            // Half-transparent pixels, such as smoothed edges, blend with what lies beneath and so
            // cannot be compared.
            if (qAlpha(pixel) != 255)
                continue;
            ++opaque;
            if ((screen.pixel(x, y) & 0xFFFFFF) != (pixel & 0xFFFFFF))
                return false;
        }
    }
    // A lamp with no opaque pixel would otherwise match anything.
    return opaque > 0;
}

} // namespace

QWidget *lampDrawnOnTop(QWidget *window, const QList<QWidget *> &lamps)
{
    QWidget *found = nullptr;
    for (QWidget *lamp : lamps) {
        if (!shownWhole(window, lamp))
            continue;
        // A second match makes the answer ambiguous.
        if (found)
            return nullptr;
        found = lamp;
    }
    return found;
}

} // namespace envpanel
