#pragma once

#include <QGroupBox>
#include <QImage>
#include <QRegion>
#include <QStyleOptionGroupBox>

namespace envpanel {

// A group box that keeps the pixels its frame and title came to and puts them
// back when the same part of it is painted again. The figures inside it are
// see-through, so each new figure repaints the box beneath it, and the style
// draws the frame and measures the title whole however little of it is to be
// painted. The pixels are taken from the window's own image right after the
// style drew them, and kept only while everything that went into them stays:
// what the style was given, the plain ground beneath, and where in the image
// the box stands.
class CachedGroupBox : public QGroupBox
{
    Q_OBJECT

public:
    explicit CachedGroupBox(const QString &title, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Drawn {
        QStyleOptionGroupBox option;
        QColor ground;
        QImage::Format format = QImage::Format_Invalid;
        QSize imageSize;
        qsizetype bytesPerLine = 0;
        quintptr alignment = 0;
        QPoint offset;
    };
    static bool same(const Drawn &a, const Drawn &b);

    Drawn m_drawn;
    QImage m_pixels;
    QRegion m_kept; // where m_pixels holds what the style drew
};

} // namespace envpanel
