#pragma once

#include "diagnostics/DiagnosticsWindow.h"

#include <QObject>
#include <QPointer>

class QAction;
class frmMain;

namespace envpanel {

// Attaches the window "通信诊断" to the main window from outside: Ctrl+D and
// the context-menu entry "通信诊断…" open it. It shows the record of the main
// window's master, redrawn as the master ends requests; setSource() points it
// at another record (tools, tests).
class DiagnosticsAttacher : public QObject
{
    Q_OBJECT

public:
    explicit DiagnosticsAttacher(frmMain &window);
    ~DiagnosticsAttacher() override;

    void setSource(DiagnosticsWindow::RecordSource source, std::function<void()> clear);
    void setFileChooser(DiagnosticsWindow::FileChooser chooser);

    // Creates the window on first use, shows it and brings it up.
    void showDiagnosticsWindow();
    DiagnosticsWindow *diagnosticsWindow() const { return m_diagnostics; }
    QAction *diagnosticsAction() const { return m_action; }

public slots:
    void recordChanged();

signals:
    // A failure the operator must hear of.
    void problem(const QString &text, const QString &detail);

private:
    frmMain &m_window;
    QPointer<DiagnosticsWindow> m_diagnostics;
    DiagnosticsWindow::RecordSource m_source;
    std::function<void()> m_clear;
    DiagnosticsWindow::FileChooser m_chooseFile;
    QAction *m_action = nullptr;
};

} // namespace envpanel
