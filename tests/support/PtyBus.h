#pragma once

#include "support/CopyThread.h"
#include "support/PseudoTerminal.h"
#include "support/SerialDevice.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace envpanel {

// One serial line with several boards on it, as RS-485 joins them: whatever the
// master writes on devicePath() reaches every attached board, and whatever a
// board sends reaches the master. The bus keeps the requests the master wrote,
// so tests can count the retries.
//
// Boards can be plugged in and taken off while the line runs, as a worker does
// on a production line. With collisions on, boards that answer at the same time
// garble each other as two drivers on one pair do: their bytes are laid over
// each other (a zero bit wins) instead of arriving one frame after the other.
class PtyBus
{
public:
    PtyBus();
    ~PtyBus();
    PtyBus(const PtyBus &) = delete;
    PtyBus &operator=(const PtyBus &) = delete;

    // A board's own device (the simulated board's pseudo-terminal), opened raw at
    // baud. Before start() or while the line runs. Returns false when the
    // device cannot be opened.
    bool attach(const QString &boardDevice, int baud = 9600);
    // Takes the board on boardDevice off the line; false when it is not on it.
    bool detach(const QString &boardDevice);
    bool start();

    // Answers that overlap in time are laid over each other. Off by default.
    void setCollisions(bool on);
    // A board hears the master only while the master's line runs at the rate
    // the board was attached at: at another rate its UART takes noise, and it
    // answers nothing. Off by default.
    void setRatesMatter(bool on);

    QString devicePath() const { return m_master.slavePath(); }
    // After a program on devicePath() was killed: see PseudoTerminal.
    void releaseExclusive() { m_master.releaseExclusive(); }
    // The eight-byte frames with a holding checksum that the master has written.
    QList<QByteArray> requests() const;

    // Every batch of bytes the bus passed on, with when: what the master wrote
    // as the bus read it, and what the boards sent as the bus handed it on.
    struct Traffic {
        std::chrono::steady_clock::time_point at;
        bool fromMaster = false;
        QByteArray bytes;
    };
    QList<Traffic> traffic() const;

private:
    struct Board {
        std::unique_ptr<SerialDevice> device;
        QString path;
        QByteArray toBoard;   // what the master wrote, not yet taken by the board
        QByteArray fromBoard; // what the board sent, held while collisions are judged
        std::chrono::steady_clock::time_point lastByte;
        bool gone = false;
        unsigned speed = 0; // its termios speed
    };

    void copyLoop();
    void takeRequests(const QByteArray &bytes);
    // With collisions on: hands on what the boards sent once the line is quiet.
    void releaseAnswers(bool force);

    PseudoTerminal m_master;
    std::vector<Board> m_boards;
    QByteArray m_toMaster;
    bool m_collisions = false;
    bool m_ratesMatter = false;
    bool m_started = false;
    CopyThread m_copier;

    mutable std::mutex m_mutex;
    QByteArray m_unframed;
    QList<QByteArray> m_requests;
    QList<Traffic> m_traffic;
};

} // namespace envpanel
