#include "ui/LampImage.h"

#include <QPainter>

LampImage::LampImage(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

LampImage::LampImage(const QImage &image, QWidget *parent)
    : LampImage(parent)
{
    setImage(image);
}

void LampImage::setImage(const QImage &image)
{
    // A picture without transparent pixels covers the lamp whole: what lies
    // beneath it need not be painted when the lamp is raised or repainted.
    setAttribute(Qt::WA_OpaquePaintEvent, !image.isNull() && !image.hasAlphaChannel());
    // In the form the painter draws, so that no paint converts it again.
    m_image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    updateGeometry();
    update();
}

QSize LampImage::sizeHint() const
{
    return m_image.isNull() ? QSize(16, 16) : m_image.size();
}

void LampImage::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    // Nearest-neighbour: a blended rim would smear the lamp's edge.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(rect(), m_image);
}
