/*
 * Runs a real window against temporary folders in which links named com1, com2 and so on play the
 * serial ports. The constructor publishes that folder and sets up COM1 before it creates the
 * window; start() writes comm.set and then loads it. Tests swap links to plug or unplug ports, and
 * play the board by reading and writing COM1's pseudo-terminal.
 */
#include "WindowFixture.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace envpanel;

WindowFixture::WindowFixture()
{
    // The variable belongs to the whole process, so one fixture should be alive at a time.
    qputenv("ENVPANEL_COM_DIR", m_comDir.path().toLocal8Bit());
    addPort(1);
    m_window = std::make_unique<frmMain>();
    m_window->setProgramFolder(m_program.path());
    m_window->setMessageSink([this](const frmMain::Message &m) { m_messages.append(m); });
}

WindowFixture::~WindowFixture()
{
    // Members are destroyed in reverse order, so m_messages would go before the window whose sink
    // appends to it.
    m_window.reset();
    qunsetenv("ENVPANEL_COM_DIR");
}

bool WindowFixture::start(const QByteArray &commSet, QString *error)
{
    QFile file(m_program.filePath(QStringLiteral("comm.set")));
    if (!file.open(QIODevice::WriteOnly) || file.write(commSet) != commSet.size())
        return false;
    file.close();
    return m_window->formLoad(error);
}

PseudoTerminal *WindowFixture::addPort(int comNumber)
{
    auto &slot = m_ports[comNumber - 1];
    // Replacing a slot destroys its old terminal, and pointers returned for it dangle.
    slot = std::make_unique<PseudoTerminal>();
    const QString link = m_comDir.filePath(QStringLiteral("com%1").arg(comNumber));
    QFile::remove(link);
    QFile::link(slot->slavePath(), link);
    return slot.get();
}

void WindowFixture::removePort(int comNumber)
{
    // A link to a device that does not exist: without any link COM n would be
    // the machine's own /dev/ttyS(n-1).
    const QString link = m_comDir.filePath(QStringLiteral("com%1").arg(comNumber));
    QFile::remove(link);
    QFile::link(m_comDir.filePath(QStringLiteral("missing-device")), link);
    m_ports[comNumber - 1].reset();
}

void WindowFixture::linkPort(int comNumber, const QString &device)
{
    const QString link = m_comDir.filePath(QStringLiteral("com%1").arg(comNumber));
    QFile::remove(link);
    QFile::link(device, link);
    m_ports[comNumber - 1].reset();
}

QStringList WindowFixture::messageTexts() const
{
    QStringList texts;
    for (const auto &m : m_messages)
        texts << m.text;
    return texts;
}

QByteArray WindowFixture::readBytes(PseudoTerminal &port, int n, int timeoutMs)
{
    QByteArray got;
    (void)QTest::qWaitFor([&] {
        got += port.readAvailable();
        return got.size() >= n;
    }, timeoutMs);
    // Holds fewer than n bytes after a timeout, and may hold more than n.
    return got;
}

bool WindowFixture::reply(const QByteArray &bytes)
{
    // The spy exists before the write so that an early signal is not missed.
    QSignalSpy handled(m_window.get(), &frmMain::replyHandled);
    return com1().write(bytes) && handled.wait(3000);
}
