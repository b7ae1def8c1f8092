#pragma once

#include <QImage>
#include <QWidget>

// A status lamp: its picture stretched over the widget without smoothing, so
// the small lamp stays crisp at any scale. Nothing else is painted, so where
// the picture is transparent the lamp below it shows through; a picture
// without transparency hides whatever lies beneath.
class LampImage : public QWidget
{
    Q_OBJECT

public:
    explicit LampImage(QWidget *parent = nullptr);
    explicit LampImage(const QImage &image, QWidget *parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage &image);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
};
