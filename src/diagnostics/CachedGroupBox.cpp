#include "diagnostics/CachedGroupBox.h"

#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>

#include <cstring>

namespace envpanel {

namespace {

// The ground beneath the box when it is one solid colour its parent fills in,
// else an invalid colour.
QColor solidGround(const QWidget &box)
{
    const QWidget *parent = box.parentWidget();
    if (!parent || !parent->autoFillBackground() || box.autoFillBackground())
        return QColor();
    const QBrush brush = parent->palette().brush(parent->backgroundRole());
    if (brush.style() != Qt::SolidPattern || !brush.isOpaque())
        return QColor();
    return brush.color();
}

// Copies the pixels of rect, in to's coordinates, from the same pixels at
// fromAt further on in from, byte for byte.
void copyPixels(const QImage &from, const QPoint &fromAt, QImage &to, const QRect &rect)
{
    const qsizetype bytes = qsizetype(rect.width()) * from.depth() / 8;
    const qsizetype left = qsizetype(rect.left()) * from.depth() / 8;
    const qsizetype fromLeft = qsizetype(rect.left() + fromAt.x()) * from.depth() / 8;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        std::memcpy(to.scanLine(y) + left, from.constScanLine(y + fromAt.y()) + fromLeft, size_t(bytes));
}

} // namespace

CachedGroupBox::CachedGroupBox(const QString &title, QWidget *parent)
    : QGroupBox(title, parent)
{
}

bool CachedGroupBox::same(const Drawn &a, const Drawn &b)
{
    const QStyleOptionGroupBox &x = a.option, &y = b.option;
    return a.ground == b.ground && a.format == b.format && a.imageSize == b.imageSize
        && a.bytesPerLine == b.bytesPerLine && a.alignment == b.alignment && a.offset == b.offset
        && x.rect == y.rect && x.state == y.state && x.direction == y.direction && x.palette == y.palette
        && x.fontMetrics == y.fontMetrics && x.text == y.text && x.textAlignment == y.textAlignment
        && x.textColor == y.textColor && x.lineWidth == y.lineWidth && x.midLineWidth == y.midLineWidth
        && x.features == y.features && x.subControls == y.subControls
        && x.activeSubControls == y.activeSubControls;
}

void CachedGroupBox::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    QPaintDevice *device = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    auto *image = device && device->devType() == QInternal::Image ? static_cast<QImage *>(device) : nullptr;
    const QTransform toDevice = painter.deviceTransform();
    Drawn now;
    initStyleOption(&now.option);
    now.ground = solidGround(*this);
    // Kept only over a plain ground, in an image at one pixel a point.
    if (!image || !now.ground.isValid() || toDevice.type() > QTransform::TxTranslate || isCheckable()
        || (image->depth() % 8) != 0) {
        painter.end();
        m_kept = QRegion();
        QGroupBox::paintEvent(event);
        return;
    }
    now.format = image->format();
    now.imageSize = image->size();
    now.bytesPerLine = image->bytesPerLine();
    // Blending runs several pixels at a time from aligned addresses, so the
    // same frame may come out a shade apart elsewhere in the image.
    now.alignment = reinterpret_cast<quintptr>(image->constBits()) % 64;
    now.offset = toDevice.map(QPoint(0, 0));
    if (!same(now, m_drawn)) {
        m_drawn = now;
        m_kept = QRegion();
    }

    const QRect bounds = rect() & image->rect().translated(-now.offset);
    const QRegion wanted = event->region() & bounds;
    if (!m_kept.isEmpty() && wanted.subtracted(m_kept).isEmpty()) {
        // Same format, replaced rather than blended: the very bytes again.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect &r : wanted)
            painter.drawImage(r.topLeft(), m_pixels, r);
        return;
    }
    painter.end();
    QGroupBox::paintEvent(event);
    if (m_pixels.size() != size() || m_pixels.format() != image->format())
        m_pixels = QImage(size(), image->format());
    for (const QRect &r : wanted)
        copyPixels(*image, now.offset, m_pixels, r);
    m_kept += wanted;
}

} // namespace envpanel
