#pragma once

#include <QPoint>
#include <QWidget>

// A thin drawn line between two points of its parent. The widget covers only
// the box the two ends span and ignores the mouse and the keyboard, so it
// never gets in the way of the controls around it.
class LineShape : public QWidget
{
    Q_OBJECT

public:
    explicit LineShape(QWidget *parent = nullptr);

    // Both ends in the parent's coordinates.
    void setLine(const QPoint &from, const QPoint &to);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPoint m_from;
    QPoint m_to;
};
