#include "ui/LineShape.h"

#include <QPainter>

#include <algorithm>
#include <cstdlib>

LineShape::LineShape(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LineShape::setLine(const QPoint &from, const QPoint &to)
{
    m_from = from;
    m_to = to;
    // A level or upright line still needs one pixel of breadth to be seen.
    const int width = std::max(1, std::abs(to.x() - from.x()));
    const int height = std::max(1, std::abs(to.y() - from.y()));
    setGeometry(std::min(from.x(), to.x()), std::min(from.y(), to.y()), width, height);
    update();
}

void LineShape::paintEvent(QPaintEvent *)
{
    const int right = width() - 1;
    const int bottom = height() - 1;
    // Each end goes to the corner of the box on its own side, so a line that
    // falls to the left is drawn from top-right to bottom-left.
    const QPoint start(m_from.x() <= m_to.x() ? 0 : right, m_from.y() <= m_to.y() ? 0 : bottom);
    const QPoint end(m_from.x() <= m_to.x() ? right : 0, m_from.y() <= m_to.y() ? bottom : 0);

    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1));
    painter.drawLine(start, end);
}
