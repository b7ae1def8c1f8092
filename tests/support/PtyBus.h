#pragma once

#include "support/CopyThread.h"
#include "support/PseudoTerminal.h"
#include "support/SerialDevice.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <mutex>
#include <vector>

namespace envpanel {

// One serial line with several boards on it, as RS-485 joins them: whatever the
// master writes on devicePath() reaches every attached board, and whatever a
// board sends reaches the master. The bus keeps the requests the master wrote,
// so tests can count the retries.
class PtyBus
{
public:
    PtyBus();
    ~PtyBus();
    PtyBus(const PtyBus &) = delete;
    PtyBus &operator=(const PtyBus &) = delete;

    // A board's own device (the simulated board's pseudo-terminal), opened raw at
    // baud. Only before start().
    bool attach(const QString &boardDevice, int baud = 9600);
    bool start();

    QString devicePath() const { return m_master.slavePath(); }
    // The eight-byte frames with a holding checksum that the master has written.
    QList<QByteArray> requests() const;

private:
    void copyLoop();
    void takeRequests(const QByteArray &bytes);

    PseudoTerminal m_master;
    std::vector<std::unique_ptr<SerialDevice>> m_boards;
    CopyThread m_copier;

    mutable std::mutex m_mutex;
    QByteArray m_unframed;
    QList<QByteArray> m_requests;
};

} // namespace envpanel
