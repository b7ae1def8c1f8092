#pragma once

#include "commissionwindow/CommissionWindow.h"

#include <QObject>
#include <QPointer>

class QAction;
class frmMain;

namespace envpanel {

// Attaches the window "批量设址" to the main window from outside: the context
// menu's entry "批量设址…" opens it. It runs on the main window's own master,
// so that one program keeps one exchange on the line, and stops the main
// window's cyclic reading when a run starts.
class CommissionAttacher : public QObject
{
    Q_OBJECT

public:
    explicit CommissionAttacher(frmMain &window);
    ~CommissionAttacher() override;

    // Creates the window on first use, shows it and brings it up.
    void showCommissionWindow();
    CommissionWindow *commissionWindow() const { return m_commission; }
    QAction *commissionAction() const { return m_action; }
    void setFileChooser(CommissionWindow::FileChooser chooser);

private:
    frmMain &m_window;
    QPointer<CommissionWindow> m_commission;
    CommissionWindow::FileChooser m_chooseFile;
    QAction *m_action = nullptr;
};

} // namespace envpanel
