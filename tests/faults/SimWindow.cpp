/*
 * Runs a real frmMain against a simulated board, joined through temporary folders. The constructor
 * ties both to the same COM folder; a test then starts the board, loads a comm.set and starts the
 * cycle. Window messages collect in m_messages.
 */
#include "SimWindow.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace envpanel;

SimWindow::SimWindow()
{
    // Before the window exists: it names the device of each port entry at construction.
    qputenv("ENVPANEL_COM_DIR", m_comDir.path().toLocal8Bit());
    m_board.setComLink(m_comDir.path(), 1);
    m_window = std::make_unique<frmMain>();
    m_window->setProgramFolder(m_program.path());
    m_window->setMessageSink([this](const frmMain::Message &m) { m_messages.append(m); });
}

SimWindow::~SimWindow()
{
    // Members die in reverse order, m_messages before m_window, so the window goes here while its
    // sink's list still exists.
    m_window.reset();
    m_board.stop();
    qunsetenv("ENVPANEL_COM_DIR");
}

bool SimWindow::startBoard(const QStringList &arguments)
{
    return m_board.start(arguments);
}

QString SimWindow::commSetPath() const
{
    return QDir(m_program.path()).filePath(QStringLiteral("comm.set"));
}

bool SimWindow::start(const QByteArray &commSet, QString *error)
{
    QFile file(commSetPath());
    // A failed or short write returns false and leaves error untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(commSet) != commSet.size())
        return false;
    // Flushes buffered bytes before the load reads the file.
    file.close();
    return load(error);
}

bool SimWindow::load(QString *error)
{
    return m_window->formLoad(error);
}

void SimWindow::startCycle(int periodMs)
{
    ui().txtTimerSet->setText(QString::number(periodMs));
    QTest::mouseClick(ui().cmdOneM, Qt::LeftButton);
}
