#pragma once

#include "commission/CommissionSequence.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace envpanel {

class BoardMaster;
class CommissionReport;
class Commissioner;

// The window "批量设址": one board after another addressed, checked and
// recorded on the main window's line. A large status line tells the worker
// what to do; the next address, the last address and the report file are
// chosen here; the table lists this run's boards, newest first. While it runs
// it owns the line: starting stops the main window's cyclic reading.
class CommissionWindow : public QWidget
{
    Q_OBJECT

public:
    // Asks for a file to write the report to; empty when the worker cancels.
    using FileChooser = std::function<QString(QWidget *parent, const QString &current)>;
    // Stops the main window's cyclic reading; true when it was running.
    using CycleStopper = std::function<bool()>;

    CommissionWindow(BoardMaster &master, QString portName, CycleStopper stopCycling,
                     QWidget *parent = nullptr);
    ~CommissionWindow() override;

    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }
    void setReportPath(const QString &path);

    // What a test reads off the screen.
    QLabel *statusLine() const { return m_status; }
    QTableWidget *boardTable() const { return m_boards; }
    QPushButton *startButton() const { return m_start; }
    QPushButton *stopButton() const { return m_stop; }
    QSpinBox *nextAddressBox() const { return m_next; }
    QSpinBox *lastAddressBox() const { return m_last; }
    QLineEdit *reportBox() const { return m_report; }
    bool isRunning() const;

    // The worker's Chinese for why a board failed.
    static QString failureText(const CommissionSequence::Record &record);

signals:
    // The run started or ended.
    void runningChanged(bool running);

private slots:
    void onStartClicked();
    void onStopClicked();
    void onChooseReportClicked();
    void onPhaseChanged(envpanel::CommissionSequence::Phase phase);
    void onBoardRecorded(const envpanel::CommissionSequence::Record &record);
    void onReportFailed(const QString &path, int error);
    void onFinished();

private:
    void setStatus(const QString &text);
    void setEditable(bool editable);

    BoardMaster &m_master;
    QString m_portName;
    CycleStopper m_stopCycling;
    FileChooser m_chooseFile;

    QLabel *m_status = nullptr;
    QSpinBox *m_next = nullptr;
    QSpinBox *m_last = nullptr;
    QLineEdit *m_report = nullptr;
    QPushButton *m_chooseReport = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_stop = nullptr;
    QTableWidget *m_boards = nullptr;

    std::unique_ptr<CommissionReport> m_reportFile;
    std::unique_ptr<Commissioner> m_commissioner;
    // Said after the status while the run that stopped the main window's cycle lasts.
    QString m_cycleNote;
    bool m_reportFailed = false;
    CommissionSequence::Record m_lastRecord;
};

} // namespace envpanel
