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
    // Makes the window at its first opening; null when it cannot (the maker
    // has said why on stderr).
    using WindowMaker = std::function<DiagnosticsView *(QWidget *parent)>;

    // The window made here (tests, tools: they link Qt Charts).
    explicit DiagnosticsAttacher(frmMain &window)
        : DiagnosticsAttacher(window, [](QWidget *parent) -> DiagnosticsView * {
            return new DiagnosticsWindow(parent);
        })
    {
    }
    // The window made by makeWindow; the program's comes from the chart library.
    DiagnosticsAttacher(frmMain &window, WindowMaker makeWindow);
    ~DiagnosticsAttacher() override;

    void setSource(DiagnosticsView::RecordSource source, std::function<void()> clear);
    void setFileChooser(DiagnosticsView::FileChooser chooser);

    // Creates the window on first use, shows it and brings it up.
    void showDiagnosticsWindow();
    // Only for a window made here.
    DiagnosticsWindow *diagnosticsWindow() const { return static_cast<DiagnosticsWindow *>(m_diagnostics.data()); }
    QAction *diagnosticsAction() const { return m_action; }

public slots:
    void recordChanged();

signals:
    // A failure the operator must hear of.
    void problem(const QString &text, const QString &detail);

private:
    frmMain &m_window;
    WindowMaker m_makeWindow;
    QPointer<DiagnosticsView> m_diagnostics;
    DiagnosticsView::RecordSource m_source;
    std::function<void()> m_clear;
    DiagnosticsView::FileChooser m_chooseFile;
    QAction *m_action = nullptr;
};

} // namespace envpanel
