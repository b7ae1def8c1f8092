/*
 * Collects received bytes and decides when they are worth an event. append() stores a batch and,
 * if the buffer stays short of the threshold, can start a one-shot timer; when that runs out,
 * onLineQuiet() sets m_quietDue, which makes due() true for the short rest.
 */
#include "serial/ReceiveAssembler.h"

namespace envpanel {

ReceiveAssembler::ReceiveAssembler(QObject *parent)
    : QObject(parent)
{
    m_quiet.setSingleShot(true);
    m_quiet.setTimerType(Qt::PreciseTimer);
    connect(&m_quiet, &QTimer::timeout, this, &ReceiveAssembler::onLineQuiet);
}

void ReceiveAssembler::setThreshold(int bytes)
{
    m_threshold = qMax(0, bytes);
}

void ReceiveAssembler::setReceiveTimeout(bool on)
{
    m_receiveTimeout = on;
    if (!on) {
        m_quiet.stop();
        m_quietDue = false;
    }
}

bool ReceiveAssembler::append(const QByteArray &batch, bool lineQuiet)
{
    const qsizetype room = limit - m_buffer.size();
    const bool fits = batch.size() <= room;
    // With 4090 bytes held and a batch of 10, room is 6: six bytes are kept, four dropped, and the
    // result is false.
    m_buffer.append(batch.constData(), fits ? batch.size() : room);
    // Every batch starts the quiet interval anew; the bytes it leaves short of
    // the threshold are handed over when no more come.
    m_quietDue = false;
    m_quiet.stop();
    // Rounded up to whole milliseconds, so that the wait is not shorter than the interval: 1750 us
    // gives 2 ms.
    if (m_receiveTimeout && m_threshold > 0 && m_buffer.size() < m_threshold) {
        if (lineQuiet)
            m_quietDue = !m_buffer.isEmpty();
        else
            m_quiet.start(std::chrono::milliseconds((m_silentIntervalUs + 999) / 1000));
    }
    return fits;
}

bool ReceiveAssembler::due() const
{
    return m_threshold > 0 && (m_buffer.size() >= m_threshold || (m_quietDue && !m_buffer.isEmpty()));
}

QByteArray ReceiveAssembler::take(int len)
{
    if (len <= 0 || len >= m_buffer.size()) {
        QByteArray all;
        all.swap(m_buffer);
        m_quietDue = false;
        return all;
    }
    // m_quietDue stays set, so the bytes left behind are still due.
    const QByteArray head = m_buffer.left(len);
    m_buffer.remove(0, len);
    return head;
}

void ReceiveAssembler::clear()
{
    m_buffer.clear();
    m_quiet.stop();
    m_quietDue = false;
}

void ReceiveAssembler::onLineQuiet()
{
    // take() does not stop the timer, so the buffer may have been emptied meanwhile.
    if (!m_receiveTimeout || m_buffer.isEmpty())
        return;
    m_quietDue = true;
    if (due())
        emit quietDue();
}

} // namespace envpanel
