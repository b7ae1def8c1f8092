#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

namespace envpanel {

// The receive buffer: bytes in as they come, bounded at limit bytes, and due
// for a receive event once it holds the threshold (above 0), or, with the
// receive time-out on, once the line has been quiet for the silent interval
// after bytes short of it, as a UART's receive time-out ends a short frame.
class ReceiveAssembler : public QObject
{
    Q_OBJECT

public:
    static constexpr int limit = 4096;

    explicit ReceiveAssembler(QObject *parent = nullptr);

    void setThreshold(int bytes);
    int threshold() const { return m_threshold; }
    void setReceiveTimeout(bool on);
    bool receiveTimeout() const { return m_receiveTimeout; }
    void setSilentIntervalUs(qint64 us) { m_silentIntervalUs = us; }

    // Takes a batch; false when it did not fit and its tail was dropped.
    // lineQuiet: the line has been quiet for the silent interval after it
    // already, as a port whose reads end on that silence tells.
    bool append(const QByteArray &batch, bool lineQuiet = false);
    bool due() const;
    int size() const { return int(m_buffer.size()); }
    // The first len bytes, all of them with len 0.
    QByteArray take(int len);
    void clear();

signals:
    // The line fell quiet after bytes short of the threshold: due() holds now.
    void quietDue();

private slots:
    void onLineQuiet();

private:
    QByteArray m_buffer;
    int m_threshold = 0;
    bool m_receiveTimeout = false;
    qint64 m_silentIntervalUs = 0;
    // The line has been quiet after bytes short of the threshold.
    bool m_quietDue = false;
    QTimer m_quiet;
};

} // namespace envpanel
