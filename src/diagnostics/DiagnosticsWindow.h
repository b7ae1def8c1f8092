#pragma once

#include "diagnostics/DiagnosticsView.h"
#include "link/LineRecord.h"

#include <QTimer>

#include <array>
#include <functional>
#include <vector>

class QAreaSeries;
class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QLineSeries;
class QLogValueAxis;
class QPushButton;
class QValueAxis;

namespace envpanel {

class SteadyLabel;

// The window "通信诊断": what became of the requests on the line, each kind's
// share of them, the response times as a histogram with the wire time marked,
// their quantiles, and the last reply refused. It reads the record through its
// source and changes it only through "清零". Whoever feeds the record calls
// recordChanged(); the window redraws at most once a second while shown, so a
// fast cycle costs it almost nothing.
class DiagnosticsWindow : public DiagnosticsView
{
    Q_OBJECT

public:
    explicit DiagnosticsWindow(QWidget *parent = nullptr);
    ~DiagnosticsWindow() override;

    static QString windowTitleText();

    void setSource(RecordSource source, std::function<void()> clear) override;
    void setFileChooser(FileChooser chooser) override { m_chooseFile = std::move(chooser); }
    void recordChanged() override { m_dirty = true; }
    // Redraws now (exports and tests).
    void refresh();

    // For tests and tools.
    QComboBox *stationBox() const { return m_station; }
    QPushButton *clearButton() const { return m_clear; }
    QPushButton *exportButton() const { return m_export; }
    QChartView *histogramView() const { return m_view; }
    QLabel *statusLabel() const { return m_status; }
    // The figure named name ("成功次数", "应答时间 p50"), or the status line
    // ("状态"); nullptr when there is none.
    QLabel *label(const QString &name) const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private slots:
    void onStationActivated(int index);
    void onClearClicked();
    void onExportClicked();
    void onRefreshTimeout();

private:
    struct CountRow {
        QLabel *count = nullptr;
        QLabel *share = nullptr;
    };
    LineRecord::Station shownStation(const LineRecord &record) const;
    void updateStations(const LineRecord &record);
    void showCounts(const LineRecord::Station &s);
    void showTimes(const LineRecord::Station &s);
    void showHistogram(const LineRecord::Station &s);
    QLabel *addValue(const QString &name, const QString &widest = QString(), QLabel *caption = nullptr);

    RecordSource m_source;
    std::function<void()> m_clearRecord;
    FileChooser m_chooseFile;
    QComboBox *m_station = nullptr;
    QPushButton *m_clear = nullptr;
    QPushButton *m_export = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_requests = nullptr;
    std::array<CountRow, outcomeKinds> m_outcomes;
    QLabel *m_exceptionCodes = nullptr;
    CountRow m_late;
    QLabel *m_stray = nullptr;
    QLabel *m_p50 = nullptr, *m_p95 = nullptr, *m_p99 = nullptr, *m_max = nullptr;
    QLabel *m_firstByte = nullptr;
    QLabel *m_allowance = nullptr;
    QLabel *m_wire = nullptr;
    QLabel *m_refused = nullptr, *m_refusedWhy = nullptr;
    SteadyLabel *m_refusedHolder = nullptr;
    QChart *m_chart = nullptr;
    QChartView *m_view = nullptr;
    QLineSeries *m_bars = nullptr;
    QAreaSeries *m_area = nullptr;
    QLineSeries *m_wireMark = nullptr;
    QLogValueAxis *m_times = nullptr;
    QValueAxis *m_counts = nullptr;
    std::vector<QLabel *> m_values;
    // What the histogram shows now, so an unchanged one is not laid out again.
    std::vector<std::uint64_t> m_shownBuckets;
    double m_shownMark = -1;
    std::vector<int> m_stationNumbers; // the box's entries after "全部"
    QTimer m_refresh;
    bool m_dirty = true;
};

} // namespace envpanel
