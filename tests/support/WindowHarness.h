#pragma once

#include "support/BoardSimProcess.h"
#include "support/PseudoTerminal.h"
#include "ui/LampImage.h" // the lamps lampOnTop() tells apart
#include "ui/frmMain.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class QAbstractButton;

namespace envpanel {

// The main window with what stands behind its COM ports, for the tests, the
// benchmarks, the soak and the screenshot tool. With folders of its own, COM n is
// a link in a temporary folder (COM1 starts as a pseudo-terminal the caller plays
// the board on) and comm.set is written into a temporary program folder; with the
// program's folders, comm.set is the one beside the program and COM n is whatever
// ENVPANEL_COM_DIR names. Message boxes are recorded, never shown.
class WindowHarness
{
public:
    enum class Folders { Own, Program };

    explicit WindowHarness(Folders folders = Folders::Own);
    ~WindowHarness();
    WindowHarness(const WindowHarness &) = delete;
    WindowHarness &operator=(const WindowHarness &) = delete;

    static QByteArray defaultCommSet() { return QByteArrayLiteral("1,9600,0,0,0,0,0,0\n"); }

    // Writes comm.set and runs the window's load; false when start-up refused.
    bool start(const QByteArray &commSet = defaultCommSet(), QString *error = nullptr);
    // Runs the window's load with whatever comm.set is in place.
    bool load(QString *error = nullptr);
    // Where the window looks for its comm.set.
    QString programFolder() const;
    QString commSetPath() const;

    // Points COM n at a new pseudo-terminal, or at a device that does not exist.
    PseudoTerminal *addPort(int comNumber);
    void removePort(int comNumber);
    // Points COM n at a device of someone else's (a bridge to a peer).
    void linkPort(int comNumber, const QString &device);
    QString comDir() const;
    // Empty when COM n is an entry of the link folder, a device someone named;
    // else why a tool must not open it: it would be the machine's own serial port.
    static QString unnamedPortReason(int comNumber);
    // Starts the simulated board with arguments as COM n; the reason is in
    // board().errorString() when it fails.
    bool startBoard(const QStringList &arguments, int comNumber = 1);
    BoardSimProcess &board() { return m_board; }

    // Built on first use, once the ports stand: it names each port's device then.
    frmMain &window();
    frmMainUi &ui() { return window().controls(); }
    PseudoTerminal &com1() { return *m_ports[0]; }

    QList<frmMain::Message> &messages() { return m_messages; }
    QStringList messageTexts() const;
    // Also hands every message box to echo (the tools print them).
    void setMessageEcho(std::function<void(const frmMain::Message &)> echo) { m_echo = std::move(echo); }

    // The lamp the screen shows at the lamps' place.
    QWidget *lampOnTop();
    // The texts of the four value boxes.
    QStringList values();

    // Waits, running the event loop, until the board side has read n bytes.
    static QByteArray readBytes(PseudoTerminal &port, int n, int timeoutMs = 3000);
    QByteArray readFrame(int n = 8) { return readBytes(com1(), n); }
    // Writes a reply on COM1 and waits until the window has handled a receive event.
    bool reply(const QByteArray &bytes);
    // Clicks and waits until the window has handled a receive event.
    bool clickAndWait(QAbstractButton *button, int timeoutMs = 3000);
    // Sets the period and presses "循环".
    void startCycle(int periodMs);

private:
    QString linkPath(int comNumber) const;

    const Folders m_folders;
    std::unique_ptr<QTemporaryDir> m_program;
    std::unique_ptr<QTemporaryDir> m_comDir;
    std::unique_ptr<PseudoTerminal> m_ports[25];
    BoardSimProcess m_board;
    std::unique_ptr<frmMain> m_window;
    QList<frmMain::Message> m_messages;
    std::function<void(const frmMain::Message &)> m_echo;
};

} // namespace envpanel
