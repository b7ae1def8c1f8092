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
    m_image = image;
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
