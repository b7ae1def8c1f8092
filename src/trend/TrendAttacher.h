#pragma once

#include "board/Request.h"
#include "trend/CsvLog.h"
#include "trend/TrendHistory.h"
#include "trend/TrendWindow.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QAction;
class frmMain;

namespace envpanel {

// Attaches the trend window and the CSV log to the main window from outside:
// Ctrl+T and the context-menu entry "趋势记录…" open the trend window, and
// every reading the main window accepts goes into the history and the log.
// The main window's own behaviour is left as it is.
class TrendAttacher : public QObject
{
    Q_OBJECT

public:
    // A failure said to the operator: the text names the file, the detail is
    // the system's reason. Tests replace it; by default a box that does not
    // stop the readings.
    using NoticeSink = std::function<void(const QString &text, const QString &detail)>;

    // Makes the trend window at its first opening; null when it cannot (the
    // maker has said why on stderr).
    using WindowMaker = std::function<TrendView *(const TrendHistory &history, QWidget *parent)>;

    // The trend window made here (tests, tools: they link Qt Charts).
    explicit TrendAttacher(frmMain &window)
        : TrendAttacher(window, [](const TrendHistory &history, QWidget *parent) -> TrendView * {
            return new TrendWindow(history, parent);
        })
    {
    }
    // The trend window made by makeWindow; the program's comes from the chart library.
    TrendAttacher(frmMain &window, WindowMaker makeWindow);
    ~TrendAttacher() override;

    void setNoticeSink(NoticeSink sink) { m_noticeSink = std::move(sink); }
    void setFileChooser(TrendView::FileChooser chooser);

    // Creates the trend window on first use, shows it and brings it up.
    void showTrendWindow();
    // Only for a window made here.
    TrendWindow *trendWindow() const { return static_cast<TrendWindow *>(m_trend.data()); }
    QAction *trendAction() const { return m_action; }

    // Starts the log on path ("-" for standard output); on failure says so and
    // returns false.
    bool startLog(const QString &path);
    void stopLog();
    bool logging() const { return m_log.isOpen(); }

    const TrendHistory &history() const { return m_history; }

private slots:
    void onReadingAccepted(const envpanel::Reading &reading);
    void onRequestSent(envpanel::RequestKind kind);

private:
    void notify(const QString &text, const QString &reason);

    frmMain &m_window;
    TrendHistory m_history;
    CsvLog m_log;
    WindowMaker m_makeWindow;
    QPointer<TrendView> m_trend;
    TrendView::FileChooser m_chooseFile;
    NoticeSink m_noticeSink;
    QAction *m_action = nullptr;
    // A measurement read sent and not yet answered; a second one sent before
    // the answer means one went unanswered, and the next reading comes after a
    // gap. A read that sent nothing missed nothing.
    bool m_awaiting = false;
    bool m_missed = false;
};

} // namespace envpanel
