#pragma once

#include "trend/TrendHistory.h"
#include "trend/TrendView.h"

#include <QTimer>

#include <array>
#include <functional>
#include <vector>

class QChart;
class QChartView;
class QComboBox;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QPushButton;
class QScatterSeries;
class QValueAxis;

namespace envpanel {

// The window "趋势记录": four plots of the kept history on one time axis, the
// span shown, the exports and the log's switch. It only reads the history;
// whoever feeds it calls historyChanged(), and the plots are redrawn at most
// once a second while the window is shown, so a fast cycle costs little.
class TrendWindow : public TrendView
{
    Q_OBJECT

public:
    enum Span { OneMinute, TenMinutes, OneHour, OneDay, All };

    explicit TrendWindow(const TrendHistory &history, QWidget *parent = nullptr);
    ~TrendWindow() override;

    void setFileChooser(FileChooser chooser) override { m_chooseFile = std::move(chooser); }
    static QString windowTitleText();

    void historyChanged() override { m_dirty = true; }
    void setLogFile(const QString &path) override;
    void showProblem(const QString &text) override;
    // Redraws now (exports and tests).
    void refresh();
    void setSpan(Span span);

    // For tests and tools.
    QComboBox *spanBox() const { return m_span; }
    QPushButton *exportImageButton() const { return m_exportImage; }
    QPushButton *exportDataButton() const { return m_exportData; }
    QPushButton *logButton() const { return m_logButton; }
    QLabel *statusLabel() const { return m_status; }
    QWidget *plots() const { return m_plots; }
    QChartView *plot(std::size_t quantity) const { return m_views[quantity]; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private slots:
    void onSpanActivated(int index);
    void onExportImageClicked();
    void onExportDataClicked();
    void onLogClicked();
    void onRefreshTimeout();

private:
    struct Plot {
        QChart *chart = nullptr;
        QDateTimeAxis *time = nullptr;
        QValueAxis *values = nullptr;
        std::vector<QLineSeries *> lines; // one per stretch between gaps
        QScatterSeries *dots = nullptr;   // readings with a gap on each side
        double low = 0, high = 0;         // the value axis' range
    };
    void alignPlot(std::size_t quantity);
    void drawPlot(std::size_t quantity);
    void describePlots();
    QLineSeries *lineFor(std::size_t quantity, std::size_t index);
    QString chooseFile(const QString &caption, const QString &suggested, const QString &filter,
                       bool confirmOverwrite);

    const TrendHistory &m_history;
    FileChooser m_chooseFile;
    QComboBox *m_span = nullptr;
    QPushButton *m_exportImage = nullptr;
    QPushButton *m_exportData = nullptr;
    QPushButton *m_logButton = nullptr;
    QLabel *m_status = nullptr;
    QWidget *m_plots = nullptr;
    // A plot a quantity of the history's table.
    std::vector<QChartView *> m_views;
    std::vector<Plot> m_plot;
    QString m_logFile;
    QTimer m_refresh;
    bool m_dirty = true;
    int m_idleTicks = 0;
    // The time axis' range and the span it was set for.
    int m_viewSpan = -1;
    std::int64_t m_viewFrom = 0, m_viewTo = 0;
    // When the time axis last moved on.
    std::int64_t m_settledTo = 0;
};

} // namespace envpanel
