/*
 * Adds a menu entry to the main window and opens from it one commissioning window, created on
 * first use and reused afterwards. That window gets the main window's master and port name and a
 * callback that stops cyclic reading. A file chooser may be set before or after the window exists,
 * as it is kept here for a later creation.
 */
#include "commissionwindow/CommissionAttacher.h"

#include "ui/frmMain.h"
#include "views/WindowPlacement.h"

#include <QAction>

namespace envpanel {

CommissionAttacher::CommissionAttacher(frmMain &window)
    : QObject(&window)
    , m_window(window)
{
    m_action = new QAction(QStringLiteral("批量设址…"), this);
    connect(m_action, &QAction::triggered, this, &CommissionAttacher::showCommissionWindow);
    window.addMenuEntry(m_action);
}

CommissionAttacher::~CommissionAttacher()
{
    // The window's callback captures this object, so the window must not outlive it. The QPointer
    // is null if the main window deleted its child first.
    delete m_commission;
}

void CommissionAttacher::setFileChooser(CommissionWindow::FileChooser chooser)
{
    m_chooseFile = std::move(chooser);
    if (m_commission && m_chooseFile)
        m_commission->setFileChooser(m_chooseFile);
}

void CommissionAttacher::showCommissionWindow()
{
    if (!m_commission) {
        m_commission = new CommissionWindow(
                m_window.lineMaster(), m_window.portName(),
                [this] { return m_window.stopCyclicReading(); }, &m_window);
        // Closing the main window ends the program even with this one open.
        m_commission->setAttribute(Qt::WA_QuitOnClose, false);
        m_commission->setWindowIcon(m_window.windowIcon());
        if (m_chooseFile)
            m_commission->setFileChooser(m_chooseFile);
        // Clear of the main window's controls, as the trend window opens.
        placeClearOf(m_window, *m_commission);
    }
    m_commission->show();
    m_commission->raise();
    m_commission->activateWindow();
}

} // namespace envpanel
