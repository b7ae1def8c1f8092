/*
 * Puts an action on the main window that, when triggered, builds the diagnostics window if there
 * is none, then shows and raises it. Source, clearing function and file chooser are kept here as
 * well as passed on, so they may be set before or after the window exists. The master's signals
 * end in recordChanged(), which does nothing until there is a window.
 */
#include "diagnostics/DiagnosticsAttacher.h"

#include "link/BoardMaster.h"
#include "ui/frmMain.h"
#include "views/WindowPlacement.h"

#include <QAction>

namespace envpanel {

DiagnosticsAttacher::DiagnosticsAttacher(frmMain &window, WindowMaker makeWindow)
    : QObject(&window)
    , m_window(window)
    , m_makeWindow(std::move(makeWindow))
{
    m_action = new QAction(QStringLiteral("通信诊断…"), this);
    m_action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    m_action->setShortcutContext(Qt::WindowShortcut);
    connect(m_action, &QAction::triggered, this, &DiagnosticsAttacher::showDiagnosticsWindow);
    window.addMenuEntry(m_action);

    // The record of the main window's line, kept by its master.
    BoardMaster &master = window.lineMaster();
    // Without the written return type the lambda would return a copy, and the reference handed on
    // would dangle.
    m_source = [&master]() -> const LineRecord & { return master.record(); };
    m_clear = [&master] { master.clearRecord(); };
    connect(&master, &BoardMaster::finished, this, &DiagnosticsAttacher::recordChanged);
    connect(&master, &BoardMaster::lateReply, this, &DiagnosticsAttacher::recordChanged);
    // Bytes while no request waits are counted as stray.
    connect(&master, &BoardMaster::bytesReceived, this, &DiagnosticsAttacher::recordChanged);
}

DiagnosticsAttacher::~DiagnosticsAttacher()
{
    // The window's parent is the main window, not this object, so it needs its own delete; the
    // QPointer is null if it went first.
    delete m_diagnostics;
}

void DiagnosticsAttacher::setSource(DiagnosticsView::RecordSource source, std::function<void()> clear)
{
    m_source = std::move(source);
    m_clear = std::move(clear);
    if (m_diagnostics)
        m_diagnostics->setSource(m_source, m_clear);
}

void DiagnosticsAttacher::setFileChooser(DiagnosticsView::FileChooser chooser)
{
    m_chooseFile = std::move(chooser);
    if (m_diagnostics)
        m_diagnostics->setFileChooser(m_chooseFile);
}

void DiagnosticsAttacher::recordChanged()
{
    if (m_diagnostics)
        m_diagnostics->recordChanged();
}

void DiagnosticsAttacher::showDiagnosticsWindow()
{
    if (!m_diagnostics) {
        m_diagnostics = m_makeWindow(&m_window);
        // After a failed making the pointer stays null, so the next opening tries again.
        if (!m_diagnostics)
            return;
        // Closing the main window ends the program even with this one open.
        m_diagnostics->setAttribute(Qt::WA_QuitOnClose, false);
        m_diagnostics->setWindowIcon(m_window.windowIcon());
        m_diagnostics->setSource(m_source, m_clear);
        if (m_chooseFile)
            m_diagnostics->setFileChooser(m_chooseFile);
        connect(m_diagnostics, &DiagnosticsView::problem, this, &DiagnosticsAttacher::problem);
        // Clear of the main window's controls.
        placeClearOf(m_window, *m_diagnostics);
    }
    m_diagnostics->show();
    m_diagnostics->raise();
    m_diagnostics->activateWindow();
}

} // namespace envpanel
