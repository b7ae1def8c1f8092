#pragma once

#include <QFont>
#include <QWidget>

class QLabel;

namespace envpanel {

// Holds a wrapping label whose text changes often and passes a new text's size
// on to the window's layout only when the text may take another size. A label
// asks its window to be laid out again at every new text, and the layout then
// asks each wrapping text for its height anew; hex of as many bytes, in a face
// whose digits and blank are all one width, takes the same room at every width,
// so such a text leaves the layout as it is. Any other text is passed on.
class SteadyLabel : public QWidget
{
    Q_OBJECT

public:
    explicit SteadyLabel(QLabel *label, QWidget *parent = nullptr);

    QLabel *label() const { return m_label; }
    void setText(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool sameRoom(const QString &shown, const QString &text);

    QLabel *m_label;
    QFont m_evenFont;      // the face last found even, or not
    bool m_even = false;   // its digits and blank all one width
    bool m_fontKnown = false;
};

} // namespace envpanel
