#pragma once

#include <QByteArray>
#include <QString>

namespace envpanel {

// A pseudo-terminal pair for tests: the test holds the master side and plays
// the board; the code under test opens slavePath() as its serial device. The
// slave side is raw from the start (no echo, no line editing) and the pair keeps
// one slave descriptor open, so the master never reads a hang-up while the code
// under test closes and reopens the port.
class PseudoTerminal
{
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    bool isValid() const { return m_master >= 0; }
    QString slavePath() const { return m_slavePath; }
    int masterFd() const { return m_master; }

    // Writes to the master side: the bytes arrive at the slave.
    bool write(const QByteArray &bytes);
    // Reads what the slave side wrote, waiting up to timeoutMs for at least
    // minBytes (returns what has arrived by then).
    QByteArray read(int minBytes, int timeoutMs);
    // What the slave side has written so far, without waiting.
    QByteArray readAvailable();
    // The rate the code under test last set on its side, as the board's end
    // of the line would be clocked (0 when it cannot be read).
    int baudRate() const;
    // Ends the exclusive mode a program killed with the port open left, as a
    // device's last close ends it: the slave descriptor the pair keeps would
    // keep it, refusing every later open but root's.
    void releaseExclusive();
    // Closes both sides: the device goes away under whoever has it open.
    void close();

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
};

} // namespace envpanel
