#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace envpanel {

// The simulated board as a child process (the executable ctest names in
// ENVPANEL_BOARD_SIM, else the one this build made). start() waits for the device line it prints first; the
// destructor stops it with SIGTERM.
class BoardSimProcess
{
public:
    BoardSimProcess();
    ~BoardSimProcess();
    BoardSimProcess(const BoardSimProcess &) = delete;
    BoardSimProcess &operator=(const BoardSimProcess &) = delete;

    // Makes the board also appear as the link com<number> in folder (--link).
    void setComLink(const QString &folder, int number);

    bool start(const QStringList &arguments = {}, int timeoutMs = 5000);
    // SIGTERM, then waits; kills it if it does not go.
    void stop();
    // For a board that goes away by itself (--exit-after).
    bool waitForExit(int timeoutMs);

    bool isRunning() const;
    int exitCode() const;
    QString devicePath() const { return m_devicePath; }
    QString linkPath() const { return m_linkPath; }
    QString errorString() const { return m_error; }

    static QString executable();

private:
    QProcess m_process;
    QString m_devicePath;
    QString m_linkPath;
    QString m_error;
};

} // namespace envpanel
