/*
 * Sets up a simulated board and the window that talks to it, then times reads and works the port
 * controls. startBoard() comes before openWindow(), as start() does it, and the other window calls
 * need the window that openWindow() creates. Signals from the window feed the counters, and the
 * paint clock shares m_clock with singleRead(), so its stamps can be subtracted. Waits run nested
 * event loops, so replies and paints are handled in the meantime.
 */
#include "WindowDriver.h"

#include "ui/LampImage.h"

#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

WindowDriver::WindowDriver()
{
    m_clock.start();
}

WindowDriver::~WindowDriver()
{
    // The paint clock goes first, as it points to the window's boxes; the board goes last, so that
    // it still runs while the window is torn down.
    m_valuesPainted.reset();
    m_window.reset();
    m_board.stop();
}

bool WindowDriver::start(const QStringList &simArguments, QString *error)
{
    // A board that fails to start leaves the window unopened, and error holds the reason of the
    // step that failed.
    return startBoard(simArguments, error) && openWindow(error);
}

bool WindowDriver::startBoard(const QStringList &simArguments, QString *error)
{
    // Set before the board and the window are made; child processes started later inherit it.
    qputenv("ENVPANEL_COM_DIR", m_comDir.path().toLocal8Bit());
    // A simulator path already given in the environment is kept.
    if (qEnvironmentVariableIsEmpty("ENVPANEL_BOARD_SIM"))
        qputenv("ENVPANEL_BOARD_SIM", ENVPANEL_BOARD_SIM_PATH);
    // The link is set before the board starts, in this driver's own temporary directory.
    m_board.setComLink(m_comDir.path(), 1);
    if (!m_board.start(simArguments)) {
        *error = m_board.errorString();
        return false;
    }
    return true;
}

bool WindowDriver::openWindow(QString *error)
{
    m_window = std::make_unique<frmMain>();
    // Installed before the load, so that messages raised there are counted too.
    m_window->setMessageSink([this](const frmMain::Message &) { ++m_messages; });
    // Stamped at the signal itself, not when a waiting loop gets round to it.
    QObject::connect(m_window.get(), &frmMain::replyHandled, m_window.get(), [this] {
        m_lastReplyAt = m_clock.nsecsElapsed();
        ++m_handled;
        // Judged by the lamp in front at the moment of the signal: a reply that leaves another
        // lamp there is handled but not decoded.
        if (m_window->frontLamp() == static_cast<QWidget *>(m_window->controls().imgConnected))
            ++m_decoded;
    });
    m_valuesPainted = std::make_unique<ValuePaintClock>(m_window->controls().txtValue, m_clock);
    if (!m_window->formLoad(error))
        return false;
    if (!m_window->serialControl().portOpen()) {
        *error = QStringLiteral("the window did not open COM1: %1").arg(m_window->serialControl().errorString());
        return false;
    }
    m_window->show();
    settle(200);
    return true;
}

std::optional<qint64> WindowDriver::singleRead(int timeoutMs)
{
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The boxes' present texts are noted before the click; a value that comes back unchanged does
    // not count, and the read then ends with the deadline.
    m_valuesPainted->arm();
    m_valuesPainted->onPainted([&loop] { loop.quit(); });
    deadline.start(timeoutMs);

    // The click handler's own work is part of the measured time.
    const qint64 sentAt = m_clock.nsecsElapsed();
    m_window->controls().comDoOnce->click();
    // Painting may be complete when click() returns; entering the loop then would wait for the
    // deadline, as an earlier quit() is not remembered.
    if (!m_valuesPainted->painted())
        loop.exec();
    // Drops the callback, which holds a reference to the loop about to be destroyed.
    m_valuesPainted->onPainted({});
    if (!m_valuesPainted->painted())
        return std::nullopt;
    return m_valuesPainted->paintedAt() - sentAt;
}

void WindowDriver::closePort()
{
    m_window->controls().Command1->click();
}

bool WindowDriver::openPort()
{
    m_window->controls().cmdCom->click();
    return m_window->serialControl().portOpen();
}

bool WindowDriver::chooseBaudRate(int rate)
{
    QComboBox *box = m_window->controls().Combo2;
    const int index = box->findText(QString::number(rate));
    if (index < 0)
        return false;
    box->setCurrentIndex(index);
    // setCurrentIndex() alone does not emit activated(), so the user's choice is completed here.
    emit box->activated(index);
    // True only if the window took the rate over and the port is open after the change.
    return m_window->CommRate == rate && m_window->serialControl().portOpen();
}

void WindowDriver::settle(int timeoutMs)
{
    QEventLoop loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
}

QString WindowDriver::valuesText() const
{
    QStringList values;
    for (const QLineEdit *box : m_window->controls().txtValue)
        values << box->text();
    // Four boxes give three commas, so empty ones read ",,,".
    return values.join(QLatin1Char(','));
}
