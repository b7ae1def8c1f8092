/*
 * Runs the main window against ports that the caller controls. The folders, the ENVPANEL_COM_DIR
 * variable and the port links come first, because window() builds the window on first use and the
 * devices are settled then. start() writes comm.set and loads; after that the caller plays the
 * board on a pseudo-terminal or lets a simulated one answer, and the waiting helpers listen for
 * the window's replyHandled signal.
 */
#include "support/WindowHarness.h"

#include "serial/ComPortNames.h"
#include "support/LampOnScreen.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace envpanel {

WindowHarness::WindowHarness(Folders folders)
    : m_folders(folders)
{
    // Both folder pointers stay null here, and programFolder() and comDir() take that as the sign
    // to use the program's own places.
    if (m_folders == Folders::Program)
        return;
    m_program = std::make_unique<QTemporaryDir>();
    m_comDir = std::make_unique<QTemporaryDir>();
    // The variable belongs to the whole process, so only one harness with folders of its own may
    // be alive at a time.
    qputenv("ENVPANEL_COM_DIR", m_comDir->path().toLocal8Bit());
    addPort(1);
}

WindowHarness::~WindowHarness()
{
    // The window goes before the board stops, so it never sees its device vanish during teardown.
    m_window.reset();
    m_board.stop();
    if (m_folders == Folders::Own)
        qunsetenv("ENVPANEL_COM_DIR");
}

frmMain &WindowHarness::window()
{
    if (!m_window) {
        m_window = std::make_unique<frmMain>();
        if (m_program)
            m_window->setProgramFolder(m_program->path());
        // The sink may hold this because the harness owns the window and destroys it first.
        m_window->setMessageSink([this](const frmMain::Message &m) {
            m_messages.append(m);
            if (m_echo)
                m_echo(m);
        });
    }
    return *m_window;
}

QString WindowHarness::programFolder() const
{
    return m_program ? m_program->path() : QCoreApplication::applicationDirPath();
}

QString WindowHarness::commSetPath() const
{
    return QDir(programFolder()).filePath(QStringLiteral("comm.set"));
}

bool WindowHarness::start(const QByteArray &commSet, QString *error)
{
    if (m_folders == Folders::Own) {
        // The file closes at the end of this block, so its buffered bytes are on disk before
        // load() reads them.
        QFile file(commSetPath());
        if (!file.open(QIODevice::WriteOnly) || file.write(commSet) != commSet.size())
            return false;
    }
    return load(error);
}

bool WindowHarness::load(QString *error)
{
    return window().formLoad(error);
}

QString WindowHarness::comDir() const
{
    return m_comDir ? m_comDir->path() : qEnvironmentVariable("ENVPANEL_COM_DIR");
}

QString WindowHarness::unnamedPortReason(int comNumber)
{
    if (!ComPortNames::linkFor(comNumber).isEmpty())
        return {};
    const QString folder = ComPortNames::linkFolder();
    // Folder and device go in through one arg() call, so a folder name that itself contains %3 is
    // not filled in again.
    return QStringLiteral("COM%1 is no link in %2, so it would be %3, a serial port this command did not "
                          "name; make the link first (mkdir -p %2; envpanel-board-sim --link %2/com%1 &)")
        .arg(comNumber)
        .arg(folder, ComPortNames::deviceFor(comNumber));
}

QString WindowHarness::linkPath(int comNumber) const
{
    return QDir(comDir()).filePath(QStringLiteral("com%1").arg(comNumber));
}

PseudoTerminal *WindowHarness::addPort(int comNumber)
{
    // COM numbers run from 1 to 25 and the slots from 0, so COM1 is m_ports[0].
    auto &slot = m_ports[comNumber - 1];
    slot = std::make_unique<PseudoTerminal>();
    const QString link = linkPath(comNumber);
    // QFile::link() does not replace an existing name, so the old link has to go first.
    QFile::remove(link);
    QFile::link(slot->slavePath(), link);
    return slot.get();
}

void WindowHarness::removePort(int comNumber)
{
    // A link to a device that does not exist: without any link COM n would be
    // the machine's own /dev/ttyS(n-1).
    const QString link = linkPath(comNumber);
    QFile::remove(link);
    QFile::link(QDir(comDir()).filePath(QStringLiteral("missing-device")), link);
    m_ports[comNumber - 1].reset();
}

void WindowHarness::linkPort(int comNumber, const QString &device)
{
    const QString link = linkPath(comNumber);
    QFile::remove(link);
    QFile::link(device, link);
    m_ports[comNumber - 1].reset();
}

bool WindowHarness::startBoard(const QStringList &arguments, int comNumber)
{
    // The board makes the link itself once its device is open.
    QFile::remove(linkPath(comNumber));
    // com1(), and with it reply() and readFrame(), needs a filled slot, so none of them may be
    // used once COM1 has been handed to a board or another device.
    m_ports[comNumber - 1].reset();
    m_board.setComLink(comDir(), comNumber);
    return m_board.start(arguments);
}

QStringList WindowHarness::messageTexts() const
{
    QStringList texts;
    for (const auto &m : m_messages)
        texts << m.text;
    return texts;
}

QWidget *WindowHarness::lampOnTop()
{
    frmMainUi &c = ui();
    return lampDrawnOnTop(&window(), {c.imgConnected, c.ImgYellow, c.imgNotConnected});
}

QStringList WindowHarness::values()
{
    QStringList list;
    for (const QLineEdit *box : ui().txtValue)
        list << box->text();
    return list;
}

QByteArray WindowHarness::readBytes(PseudoTerminal &port, int n, int timeoutMs)
{
    // Gives fewer than n bytes after a timeout and may give more when they arrive together;
    // callers compare the content.
    QByteArray got;
    (void)QTest::qWaitFor([&] {
        got += port.readAvailable();
        return got.size() >= n;
    }, timeoutMs);
    return got;
}

bool WindowHarness::reply(const QByteArray &bytes)
{
    QSignalSpy handled(&window(), &frmMain::replyHandled);
    return com1().write(bytes) && handled.wait(3000);
}

bool WindowHarness::clickAndWait(QAbstractButton *button, int timeoutMs)
{
    QSignalSpy handled(&window(), &frmMain::replyHandled);
    button->click();
    // The click may handle the whole exchange before it returns. The signal is then already in the
    // spy, and wait() alone would wait for a second one.
    return !handled.isEmpty() || handled.wait(timeoutMs);
}

void WindowHarness::startCycle(int periodMs)
{
    ui().txtTimerSet->setText(QString::number(periodMs));
    QTest::mouseClick(ui().cmdOneM, Qt::LeftButton);
}

} // namespace envpanel
