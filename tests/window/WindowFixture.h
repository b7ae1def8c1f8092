#pragma once

#include "support/LampOnScreen.h"
#include "support/PseudoTerminal.h"
#include "ui/LampImage.h"
#include "ui/frmMain.h"

#include <QList>
#include <QTemporaryDir>

#include <memory>

// A window started from a comm.set of its own, whose COM1 is a pseudo-terminal
// that the test plays the board on. Message boxes are recorded, not shown.
class WindowFixture
{
public:
    WindowFixture();
    ~WindowFixture();

    // Writes comm.set and runs the window's load; false when start-up refused.
    bool start(const QByteArray &commSet = "1,9600,0,0,0,0,0,0\n", QString *error = nullptr);
    // Points COM n at a new pseudo-terminal, or at a device that does not exist.
    envpanel::PseudoTerminal *addPort(int comNumber);
    void removePort(int comNumber);
    // Points COM n at a device of someone else's (a bridge, the simulated board).
    void linkPort(int comNumber, const QString &device);
    QString comDir() const { return m_comDir.path(); }
    QString programFolder() const { return m_program.path(); }

    frmMain &window() { return *m_window; }
    frmMainUi &ui() { return m_window->controls(); }
    envpanel::PseudoTerminal &com1() { return *m_ports[0]; }
    QList<frmMain::Message> &messages() { return m_messages; }
    // The lamp the screen shows.
    QWidget *lampOnTop()
    {
        frmMainUi &c = ui();
        return envpanel::lampDrawnOnTop(m_window.get(), {c.imgConnected, c.ImgYellow, c.imgNotConnected});
    }
    QStringList messageTexts() const;

    // Waits, running the event loop, until the board side has read n bytes.
    static QByteArray readBytes(envpanel::PseudoTerminal &port, int n, int timeoutMs = 3000);
    QByteArray readFrame(int n = 8) { return readBytes(com1(), n); }
    // Writes a reply and waits until the window has handled a receive event.
    bool reply(const QByteArray &bytes);

private:
    QTemporaryDir m_program;
    QTemporaryDir m_comDir;
    std::unique_ptr<envpanel::PseudoTerminal> m_ports[25];
    std::unique_ptr<frmMain> m_window;
    QList<frmMain::Message> m_messages;
};
