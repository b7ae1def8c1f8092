#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// The simulated board as a child process. start() waits for the device line it
// prints first; the destructor stops it.
class BoardSim
{
public:
    BoardSim() = default;
    ~BoardSim();
    BoardSim(const BoardSim &) = delete;
    BoardSim &operator=(const BoardSim &) = delete;

    bool start(const QStringList &arguments, int timeoutMs = 5000);
    void stop();

    QString devicePath() const { return m_devicePath; }
    QString errorString() const { return m_error; }

private:
    QProcess m_process;
    QString m_devicePath;
    QString m_error;
};
