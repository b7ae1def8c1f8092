#include "diagnostics/SteadyLabel.h"

#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>

namespace envpanel {

namespace {

const QString hexDigits = QStringLiteral("0123456789ABCDEF");

bool hexText(const QString &text)
{
    for (const QChar c : text) {
        if (c != u' ' && !hexDigits.contains(c))
            return false;
    }
    return true;
}

} // namespace

SteadyLabel::SteadyLabel(QLabel *label, QWidget *parent)
    : QWidget(parent)
    , m_label(label)
{
    m_label->setParent(this);
    setSizePolicy(m_label->sizePolicy());
}

void SteadyLabel::setText(const QString &text)
{
    if (text == m_label->text())
        return;
    const bool steady = sameRoom(m_label->text(), text);
    m_label->setText(text);
    // The label's own request goes no further than here: this holder has no
    // layout and lets it lie.
    if (!steady)
        updateGeometry();
    // A selectable label lays its new text out when it first needs it; when
    // that is while painting, the layout's own update asks for a second paint.
    if (m_label->textInteractionFlags() != Qt::NoTextInteraction)
        m_label->heightForWidth(m_label->width());
}

bool SteadyLabel::sameRoom(const QString &shown, const QString &text)
{
    if (shown.size() != text.size() || !hexText(shown) || !hexText(text))
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The blanks are where the lines may break.
        if ((shown[i] == u' ') != (text[i] == u' '))
            return false;
    }
    const QFont font = m_label->font();
    if (!m_fontKnown || font != m_evenFont) {
        m_evenFont = font;
        m_fontKnown = true;
        const QFontMetrics metrics(font);
        const int blank = metrics.horizontalAdvance(u' ');
        m_even = QFontInfo(font).fixedPitch();
        for (const QChar c : hexDigits)
            m_even = m_even && metrics.horizontalAdvance(c) == blank;
    }
    return m_even;
}

QSize SteadyLabel::sizeHint() const
{
    return m_label->sizeHint();
}

QSize SteadyLabel::minimumSizeHint() const
{
    return m_label->minimumSizeHint();
}

bool SteadyLabel::hasHeightForWidth() const
{
    return m_label->hasHeightForWidth();
}

int SteadyLabel::heightForWidth(int width) const
{
    return m_label->heightForWidth(width);
}

void SteadyLabel::resizeEvent(QResizeEvent *)
{
    m_label->setGeometry(rect());
}

void SteadyLabel::changeEvent(QEvent *event)
{
    // A new face or style sizes the label anew whatever its text.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

} // namespace envpanel
