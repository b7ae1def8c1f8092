#pragma once

#include "support/BoardSimProcess.h"
#include "ui/frmMain.h"

#include <QList>
#include <QStringList>
#include <QTemporaryDir>

// The real window with the simulated board behind its COM1: a comm.set and a
// COM link folder of its own, the board started with whatever faults a test
// asks for. Message boxes are recorded, not shown.
class SimWindow
{
public:
    SimWindow();
    ~SimWindow();
    SimWindow(const SimWindow &) = delete;
    SimWindow &operator=(const SimWindow &) = delete;

    // Starts the board as COM1; the reason is in board().errorString() when it fails.
    bool startBoard(const QStringList &arguments);
    // Where the window looks for its comm.set.
    QString commSetPath() const;
    // Writes comm.set and runs the window's load.
    bool start(const QByteArray &commSet = "1,9600,0,0,0,0,0,0\n", QString *error = nullptr);
    // Runs the window's load with whatever comm.set is in place.
    bool load(QString *error = nullptr);

    // Sets the period and presses "循环".
    void startCycle(int periodMs);

    frmMain &window() { return *m_window; }
    frmMainUi &ui() { return m_window->controls(); }
    envpanel::BoardSimProcess &board() { return m_board; }
    const QList<frmMain::Message> &messages() const { return m_messages; }

private:
    QTemporaryDir m_program;
    QTemporaryDir m_comDir;
    envpanel::BoardSimProcess m_board;
    std::unique_ptr<frmMain> m_window;
    QList<frmMain::Message> m_messages;
};
