/*
 * Shows a line record as figures, a histogram of response times and the last refused reply, and
 * saves its counts as CSV. refresh() is the path from record to screen: it reads the source,
 * brings the station list up to date, copies the chosen station's figures and hands that copy to
 * the show functions. A timer runs while the window is shown and redraws if the record is marked
 * as changed; showing the window, choosing a station and clearing redraw at once.
 */
#include "diagnostics/DiagnosticsWindow.h"

#include "core/HexText.h"
#include "diagnostics/CachedGroupBox.h"
#include "diagnostics/CountsCsv.h"
#include "diagnostics/LineRecordText.h"
#include "diagnostics/SteadyLabel.h"
#include "ui/PlatformFonts.h"
#include "views/WindowPlacement.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPushButton>
#include <QSaveFile>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace envpanel {

namespace {

// However fast replies come in, the timer redraws no more often than this.
constexpr int refreshMs = 1000;
const QString none = QStringLiteral("—");
// The widest texts the fixed labels take.
const QString countSample = QStringLiteral("0000000000");
const QString shareSample = QStringLiteral("100.0 %");

// Two decimals below 10 ms and one from there on: 3.456 gives "3.46 ms", 12.34 gives "12.3 ms".
QString msText(double ms)
{
    return QStringLiteral("%1 ms").arg(ms, 0, 'f', ms < 10 ? 2 : 1);
}

QString shareText(std::uint64_t count, std::uint64_t requests)
{
    // Without requests there is no share, which the dash tells apart from a true 0.0 %.
    if (requests == 0)
        return none;
    return QStringLiteral("%1 %").arg(100.0 * double(count) / double(requests), 0, 'f', 1);
}

QString quantileText(const LineRecord::Station &s, double q)
{
    // An empty result becomes the dash, so that it cannot be read as 0 ms.
    const auto ms = LineRecord::quantileMs(s, q);
    return ms ? msText(*ms) : none;
}

// The least time from the request's last byte to the reply's last byte: the
// board waits out the silent interval, then the reply crosses the wire.
double shortestReplyMs(const LineRecord::Station &s)
{
    // A reply wire time of 0 counts as not known, and the 0 returned then tells the histogram to
    // draw no mark. With 9.2 ms on the wire and 4 ms of silence the result is 13.2 ms.
    return s.replyWireMs > 0 ? s.replyWireMs + s.silentIntervalMs : 0;
}

struct CountScale {
    double top;
    int ticks;
};

// The count axis up to the least 1, 2 or 5 times a power of ten that holds
// most, with ticks on whole counts.
CountScale countScale(std::uint64_t most)
{
    for (double power = 1;; power *= 10) {
        for (const double times : {1.0, 2.0, 5.0}) {
            const double top = times * power;
            if (top >= double(most)) {
                // Up to 5 there is a tick for each whole count: a count of 3 gives top 5 with six
                // ticks, 0 to 5, and a count of 0 gives top 1 with two.
                if (power == 1)
                    return {top, int(times) + 1};
                // Four steps for a 2 and five for a 1 or 5 keep the ticks whole: 10 goes by 2, 20
                // by 5, 50 by 10. A count of 130 gives top 200 in steps of 50.
                return {top, times == 2.0 ? 5 : 6};
            }
        }
    }
}

// The span [low, high] of bucket i in ms.
std::pair<double, double> bucketSpan(std::size_t i, double maxMs)
{
    const auto &bounds = LineRecord::bucketBoundsMs();
    // The bounds are taken as upper edges a constant factor apart. The first bucket gets a lower
    // edge one such step below its bound instead of 0, which a logarithmic axis cannot show.
    const double step = bounds[1] / bounds[0];
    // The bucket past the last bound has no upper edge of its own: it ends at the longest time
    // seen, but at least one step on, so that its bar keeps a width.
    if (i >= bounds.size())
        return {bounds.back(), std::max(maxMs, bounds.back() * step)};
    return {i == 0 ? bounds[0] / step : bounds[i - 1], bounds[i]};
}

} // namespace

// Builds the controls, figures, chart and refused reply from top to bottom, then connects them and
// fills them once. The closing refresh() writes to nearly everything made here, so a new label or
// series must be created before it.
DiagnosticsWindow::DiagnosticsWindow(QWidget *parent)
    : DiagnosticsView(parent, Qt::Window)
{
    setWindowTitle(windowTitleText());
    setAccessibleName(windowTitleText());
    resize(760, 720);

    auto *controls = new QHBoxLayout;
    auto *stationLabel = new QLabel(QStringLiteral("站号"), this);
    m_station = new QComboBox(this);
    // Entry 0 stands for all stations; entry i after it belongs to m_stationNumbers[i - 1].
    m_station->addItem(QStringLiteral("全部站号"));
    m_station->setAccessibleName(QStringLiteral("站号"));
    m_station->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    stationLabel->setBuddy(m_station);
    m_clear = new QPushButton(QStringLiteral("清零"), this);
    m_clear->setAccessibleName(QStringLiteral("清零"));
    m_export = new QPushButton(QStringLiteral("导出…"), this);
    m_export->setAccessibleName(QStringLiteral("导出"));
    m_status = new QLabel(this);
    m_status->setAccessibleName(QStringLiteral("状态"));
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    controls->addWidget(stationLabel);
    controls->addWidget(m_station);
    controls->addSpacing(12);
    controls->addWidget(m_clear);
    controls->addWidget(m_export);
    controls->addSpacing(12);
    controls->addWidget(m_status, 1);

    // The counts, each with its share of the requests.
    auto *countsBox = new CachedGroupBox(QStringLiteral("请求结果"), this);
    auto *counts = new QGridLayout(countsBox);
    counts->addWidget(new QLabel(QStringLiteral("类别"), countsBox), 0, 0);
    counts->addWidget(new QLabel(QStringLiteral("次数"), countsBox), 0, 1, Qt::AlignRight);
    counts->addWidget(new QLabel(QStringLiteral("占请求"), countsBox), 0, 2, Qt::AlignRight);
    int row = 1;
    const auto addRow = [&](const QString &name, CountRow *into) {
        auto *caption = new QLabel(name, countsBox);
        counts->addWidget(caption, row, 0);
        into->count = addValue(name + QStringLiteral("次数"), countSample, caption);
        // The caption can have one buddy and the count has it, so the share goes without and gets
        // a description of its own.
        into->share = addValue(name + QStringLiteral("占比"), shareSample);
        into->share->setAccessibleDescription(name + QStringLiteral("占请求"));
        counts->addWidget(into->count, row, 1, Qt::AlignRight);
        counts->addWidget(into->share, row, 2, Qt::AlignRight);
        ++row;
    };
    auto *requestsCaption = new QLabel(QStringLiteral("请求总数"), countsBox);
    counts->addWidget(requestsCaption, row, 0);
    m_requests = addValue(QStringLiteral("请求总数"), countSample, requestsCaption);
    counts->addWidget(m_requests, row++, 1, Qt::AlignRight);
    // Row k belongs to entry k of outcomeTexts, whatever that entry's enumerator is; showCounts()
    // must walk the same table to fill the right rows.
    for (std::size_t k = 0; k < outcomeTexts.size(); ++k) {
        addRow(QString::fromUtf8(outcomeTexts[k].label), &m_outcomes[k]);
        if (outcomeTexts[k].outcome == Outcome::Exception) {
            auto *codesCaption = new QLabel(QStringLiteral("　按异常代码"), countsBox);
            counts->addWidget(codesCaption, row, 0);
            // The list of codes has no widest text, so the empty sample leaves this label free to
            // grow.
            m_exceptionCodes = addValue(QStringLiteral("异常代码"), QString(), codesCaption);
            counts->addWidget(m_exceptionCodes, row++, 1, 1, 2, Qt::AlignRight);
        }
    }
    addRow(QString::fromUtf8(lateLabel), &m_late);
    auto *strayCaption = new QLabel(QString::fromUtf8(strayLabel), countsBox);
    counts->addWidget(strayCaption, row, 0);
    m_stray = addValue(QStringLiteral("多余字节数"), countSample + QStringLiteral(" 字节"), strayCaption);
    counts->addWidget(m_stray, row++, 1, Qt::AlignRight);
    counts->setRowStretch(row, 1);

    // The response times.
    auto *timesBox = new CachedGroupBox(QStringLiteral("应答时间（请求发完至应答收齐）"), this);
    auto *times = new QGridLayout(timesBox);
    row = 0;
    const auto addTime = [&](const QString &caption, const QString &name) {
        auto *captionLabel = new QLabel(caption, timesBox);
        times->addWidget(captionLabel, row, 0);
        QLabel *value = addValue(name, QStringLiteral("00000.00 ms"), captionLabel);
        times->addWidget(value, row++, 1, Qt::AlignRight);
        return value;
    };
    m_p50 = addTime(QStringLiteral("p50"), QStringLiteral("应答时间 p50"));
    m_p95 = addTime(QStringLiteral("p95"), QStringLiteral("应答时间 p95"));
    m_p99 = addTime(QStringLiteral("p99"), QStringLiteral("应答时间 p99"));
    m_max = addTime(QStringLiteral("最大"), QStringLiteral("应答时间最大值"));
    m_firstByte = addTime(QStringLiteral("首字节 p50"), QStringLiteral("首字节时间 p50"));
    // The reply window's allowance beyond the wire times: it grows when the
    // board answers later than it, and shrinks back once it is prompt again.
    m_allowance = addTime(QStringLiteral("应答时限"), QStringLiteral("应答时限"));
    auto *wireCaption = new QLabel(QStringLiteral("线路时间"), timesBox);
    times->addWidget(wireCaption, row, 0, 1, 2);
    ++row;
    m_wire = addValue(QStringLiteral("线路时间"), QString(), wireCaption);
    m_wire->setWordWrap(true);
    times->addWidget(m_wire, row++, 0, 1, 2);
    times->setRowStretch(row, 1);

    auto *figures = new QHBoxLayout;
    figures->addWidget(countsBox, 3);
    figures->addWidget(timesBox, 2);

    // The histogram: one bar per bucket on a logarithmic time axis, and a
    // line where the shortest reply the wire allows would fall.
    m_chart = new QChart;
    m_chart->setTitle(QStringLiteral("应答时间分布"));
    m_chart->setBackgroundRoundness(0);
    m_chart->setBackgroundBrush(Qt::white);
    m_chart->setDropShadowEnabled(false);
    m_chart->setMargins(QMargins(4, 0, 8, 0));
    m_times = new QLogValueAxis;
    m_times->setBase(10);
    m_times->setLabelFormat(QStringLiteral("%g"));
    m_times->setTitleText(QStringLiteral("毫秒"));
    // Between two powers of ten lie eight whole multiples, 2 to 9.
    m_times->setMinorTickCount(8);
    // Solid and thin: the theme's dashed lines are stroked anew at every repaint.
    QPen minorGrid(QColor(0xe8, 0xe8, 0xe8), 1);
    minorGrid.setCosmetic(true);
    m_times->setMinorGridLinePen(minorGrid);
    m_chart->addAxis(m_times, Qt::AlignBottom);
    m_counts = new QValueAxis;
    // Prints no decimals, which is exact because countScale() puts the ticks on whole counts.
    m_counts->setLabelFormat(QStringLiteral("%.0f"));
    m_counts->setTitleText(QStringLiteral("次数"));
    m_chart->addAxis(m_counts, Qt::AlignLeft);
    // Width 0 draws the same one-pixel line as width 1, but a line item of
    // width 1 strokes its outline anew each time the scene asks for its
    // bounds, which it does for every grid line and tick at every redraw.
    for (QAbstractAxis *axis : {static_cast<QAbstractAxis *>(m_times), static_cast<QAbstractAxis *>(m_counts)}) {
        QPen line = axis->linePen(), grid = axis->gridLinePen(), minor = axis->minorGridLinePen();
        line.setWidthF(0);
        grid.setWidthF(0);
        minor.setWidthF(0);
        axis->setLinePen(line);
        axis->setGridLinePen(grid);
        axis->setMinorGridLinePen(minor);
    }
    // One line outlines all the bars, and the area between it and the time axis is filled. The
    // area series does not own this line, so the window is its parent.
    m_bars = new QLineSeries(this);
    m_area = new QAreaSeries(m_bars);
    m_area->setName(QStringLiteral("应答次数"));
    m_area->setColor(QColor(0x21, 0x61, 0xa8));
    m_area->setBorderColor(QColor(0x21, 0x61, 0xa8));
    // A series can be attached to an axis only after both were added to the chart, which then owns
    // them.
    m_chart->addSeries(m_area);
    m_area->attachAxis(m_times);
    m_area->attachAxis(m_counts);
    m_wireMark = new QLineSeries;
    QPen markPen(QColor(0xc0, 0x39, 0x2b), 2, Qt::DashLine);
    markPen.setCosmetic(true);
    m_wireMark->setPen(markPen);
    m_wireMark->setName(QStringLiteral("线路时间"));
    m_chart->addSeries(m_wireMark);
    m_wireMark->attachAxis(m_times);
    m_wireMark->attachAxis(m_counts);
    m_chart->legend()->setAlignment(Qt::AlignBottom);
    m_view = new QChartView(m_chart, this);
    m_view->setAccessibleName(QStringLiteral("应答时间分布"));
    m_view->setMinimumHeight(260);
    m_view->setFocusPolicy(Qt::NoFocus);
    // Repaints just the parts of the scene that changed, not the whole chart.
    m_view->setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);

    // The last reply refused.
    auto *refusedBox = new CachedGroupBox(QStringLiteral("最近一次被拒的应答"), this);
    auto *refused = new QGridLayout(refusedBox);
    auto *whyCaption = new QLabel(QStringLiteral("原因"), refusedBox);
    refused->addWidget(whyCaption, 0, 0);
    m_refusedWhy = addValue(QStringLiteral("被拒原因"), QString(), whyCaption);
    refused->addWidget(m_refusedWhy, 0, 1);
    auto *bytesCaption = new QLabel(QStringLiteral("收到的字节"), refusedBox);
    refused->addWidget(bytesCaption, 1, 0);
    m_refused = addValue(QStringLiteral("被拒应答"), QString(), bytesCaption);
    m_refused->setWordWrap(true);
    // The hex is copied into reports; the figures change too often to select.
    m_refused->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_refused->setFont(PlatformFonts::hexFont());
    // Nearly every redraw brings another refused reply of as many bytes.
    m_refusedHolder = new SteadyLabel(m_refused, refusedBox);
    refused->addWidget(m_refusedHolder, 1, 1);
    refused->setColumnStretch(1, 1);

    // Whole on a small screen, scrolled where the room is smaller than it.
    auto *layout = new QVBoxLayout(scrollingContents(*this));
    layout->addLayout(controls);
    layout->addLayout(figures);
    layout->addWidget(m_view, 1);
    layout->addWidget(refusedBox);

    // activated comes from the operator's choice alone, not from setCurrentIndex(), so
    // updateStations() can move the choice during a redraw without starting another.
    connect(m_station, &QComboBox::activated, this, &DiagnosticsWindow::onStationActivated);
    connect(m_clear, &QPushButton::clicked, this, &DiagnosticsWindow::onClearClicked);
    connect(m_export, &QPushButton::clicked, this, &DiagnosticsWindow::onExportClicked);
    m_refresh.setInterval(refreshMs);
    // The timer is not started here; showEvent() and hideEvent() run and stop it.
    connect(&m_refresh, &QTimer::timeout, this, &DiagnosticsWindow::onRefreshTimeout);
    refresh();
}

DiagnosticsWindow::~DiagnosticsWindow() = default;

QString DiagnosticsWindow::windowTitleText()
{
    return QStringLiteral("通信诊断");
}

void DiagnosticsWindow::setSource(RecordSource source, std::function<void()> clear)
{
    m_source = std::move(source);
    m_clearRecord = std::move(clear);
    m_dirty = true;
    // A hidden window can wait, since showEvent() redraws in full.
    if (isVisible())
        refresh();
}

// Makes the label for one figure, showing the dash at first, and enters it in m_values so that
// label() can find it by name. Names must differ: of two alike, label() would return the first.
QLabel *DiagnosticsWindow::addValue(const QString &name, const QString &widest, QLabel *caption)
{
    auto *value = new QLabel(none, this);
    // A screen reader reads the figure itself, with its caption beside: the
    // caption is its buddy, and the name it has here its description.
    value->setObjectName(name);
    value->setAccessibleDescription(name);
    if (caption)
        caption->setBuddy(value);
    // What a redraw costs is mostly the labels': so they are not selectable
    // (a selectable label keeps a text document that each new text rebuilds),
    // and the figures are of a fixed size (a new text lays out nothing else).
    if (!widest.isEmpty()) {
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Measured once in the font the label has now, so a font set later would need a new size.
        value->setFixedSize(value->fontMetrics().horizontalAdvance(widest) + 4, value->sizeHint().height());
    }
    m_values.push_back(value);
    return value;
}

QLabel *DiagnosticsWindow::label(const QString &name) const
{
    for (QLabel *value : m_values) {
        if (value->objectName() == name)
            return value;
    }
    // The status line was not made by addValue() and is known by its accessible name instead; a
    // name that fits nothing gives null.
    return name == m_status->accessibleName() ? m_status : nullptr;
}

void DiagnosticsWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The timer stood still while the window was hidden, so whatever changed meanwhile is drawn
    // now and not a tick later.
    refresh();
    m_refresh.start();
}

void DiagnosticsWindow::hideEvent(QHideEvent *event)
{
    m_refresh.stop();
    QWidget::hideEvent(event);
}

void DiagnosticsWindow::onRefreshTimeout()
{
    // A tick with nothing new since the last redraw costs no drawing.
    if (m_dirty)
        refresh();
}

void DiagnosticsWindow::onStationActivated(int)
{
    refresh();
}

void DiagnosticsWindow::onClearClicked()
{
    if (m_clearRecord)
        m_clearRecord();
    // Redraws now instead of at the next tick. If the emptied record lists no stations, this also
    // sets the choice back to all stations.
    refresh();
    m_status->setText(QStringLiteral("已清零"));
}

void DiagnosticsWindow::onExportClicked()
{
    const QString caption = QStringLiteral("导出计数");
    const QString suggested = QStringLiteral("通信诊断.csv");
    const QString filter = QStringLiteral("CSV 文件 (*.csv)");
    const QString path = m_chooseFile ? m_chooseFile(caption, suggested, filter)
                                      : QFileDialog::getSaveFileName(this, caption, suggested, filter);
    // Cancelled: no file is touched and the status line keeps its text.
    if (path.isEmpty())
        return;
    // Takes the whole record, whichever station is chosen, and reads it after the dialog has
    // closed, so replies that came in while it was open are counted.
    const std::string csv = countsCsv(m_source ? m_source() : LineRecord());
    QSaveFile file(path);
    // QSaveFile writes beside the target and puts the new file in its place at commit(), so a
    // failure in any of the three steps leaves an existing file as it was. A failed step skips
    // those after it, and errorString() then tells of that step.
    if (!file.open(QIODevice::WriteOnly) || file.write(csv.data(), qint64(csv.size())) != qint64(csv.size())
        || !file.commit()) {
        const QString text = QStringLiteral("无法保存计数“%1”。").arg(QDir::toNativeSeparators(path));
        m_status->setText(text);
        emit problem(text, file.errorString());
        return;
    }
    m_status->setText(QStringLiteral("已导出到 %1").arg(QDir::toNativeSeparators(path)));
}

// Returns a copy, so that one redraw shows one set of figures throughout.
LineRecord::Station DiagnosticsWindow::shownStation(const LineRecord &record) const
{
    // Entry 0 becomes -1 here and falls to the total, as does an empty selection.
    const int index = m_station->currentIndex() - 1;
    if (index < 0 || index >= int(m_stationNumbers.size()))
        return record.total();
    const auto it = record.stations().find(m_stationNumbers[std::size_t(index)]);
    // A station the record no longer holds shows zeros; the total in its place would pass for that
    // station's own figures.
    if (it == record.stations().end())
        return LineRecord::Station{};
    return it->second;
}

void DiagnosticsWindow::updateStations(const LineRecord &record)
{
    std::vector<int> numbers;
    for (const auto &[number, station] : record.stations()) {
        // Station 0 holds only the stray bytes nobody sent; they show under all.
        if (number != 0)
            numbers.push_back(number);
    }
    // This runs at each redraw, so an unchanged list is left alone: rebuilding it would disturb
    // the list while the operator has it open.
    if (numbers == m_stationNumbers)
        return;
    // The choice is remembered by number, and before m_stationNumbers is replaced, because its
    // position may shift: when 1, 3 becomes 1, 2, 3, station 3 moves from entry 2 to entry 3.
    const int shown = m_station->currentIndex() > 0 ? m_stationNumbers[std::size_t(m_station->currentIndex() - 1)] : -1;
    m_stationNumbers = numbers;
    while (m_station->count() > 1)
        m_station->removeItem(1);
    // Stays 0, all stations, when the station shown before is gone.
    int keep = 0;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        m_station->addItem(QStringLiteral("站号 %1").arg(numbers[i]));
        if (numbers[i] == shown)
            keep = int(i) + 1;
    }
    m_station->setCurrentIndex(keep);
}

void DiagnosticsWindow::refresh()
{
    // Lowered before the record is read, so that a change marked during the redraw still brings
    // another.
    m_dirty = false;
    // An object that lasts, so that the choice below yields a reference; with a temporary there
    // the whole record would be copied at each redraw.
    static const LineRecord empty;
    const LineRecord &record = m_source ? m_source() : empty;
    // Must come before shownStation(), which turns the chosen entry into a station number through
    // the list updated here.
    updateStations(record);
    const LineRecord::Station s = shownStation(record);
    showCounts(s);
    showTimes(s);
    // The allowance belongs to the record as a whole, so it reads the same whichever station is
    // chosen.
    m_allowance->setText(record.allowanceMs() > 0 ? QStringLiteral("%1 ms").arg(record.allowanceMs()) : none);
    showHistogram(s);
}

void DiagnosticsWindow::showCounts(const LineRecord::Station &s)
{
    m_requests->setText(QString::number(s.requests));
    for (std::size_t k = 0; k < outcomeTexts.size(); ++k) {
        // The table's position picks the row, its enumerator picks the count; the two need not
        // agree.
        const std::uint64_t count = s.outcomes[std::size_t(outcomeTexts[k].outcome)];
        m_outcomes[k].count->setText(QString::number(count));
        m_outcomes[k].share->setText(shareText(count, s.requests));
    }
    QStringList codes;
    for (const auto &[code, count] : s.exceptions)
        codes << QStringLiteral("代码 %1：%2 次").arg(code).arg(count);
    m_exceptionCodes->setText(codes.isEmpty() ? none : codes.join(QStringLiteral("，")));
    m_late.count->setText(QString::number(s.late));
    m_late.share->setText(shareText(s.late, s.requests));
    m_stray->setText(QStringLiteral("%1 字节").arg(s.strayBytes));

    // Three cases stay apart: no refusal gives dashes, a refusal without bytes is said in words,
    // and otherwise the bytes appear in hex.
    if (s.lastRefusedWhy) {
        m_refusedWhy->setText(QString::fromStdString(refusalReason(*s.lastRefusedWhy, s.lastRefused)));
        m_refusedHolder->setText(s.lastRefused.empty()
                                     ? QStringLiteral("（没有收到字节）")
                                     : QString::fromStdString(requestHexText(s.lastRefused)).trimmed());
    } else {
        m_refusedWhy->setText(none);
        m_refusedHolder->setText(none);
    }
}

void DiagnosticsWindow::showTimes(const LineRecord::Station &s)
{
    m_p50->setText(quantileText(s, 0.50));
    m_p95->setText(quantileText(s, 0.95));
    m_p99->setText(quantileText(s, 0.99));
    // A maximum of 0 would look like a measured time, so the number of accepted replies decides
    // whether there is one to show.
    const bool timed = s.outcomes[std::size_t(Outcome::Accepted)] > 0;
    m_max->setText(timed ? msText(s.lastByteMaxMs) : none);
    // The first-byte times have buckets and limits of their own, so these are passed instead of
    // the station.
    const auto first = LineRecord::quantileMs(s.firstByteBuckets, s.firstByteMinMs, s.firstByteMaxMs, 0.5);
    m_firstByte->setText(first ? msText(*first) : none);
    if (s.replyWireMs > 0) {
        // The earliest time is the reply's wire time plus the silent interval. The request's wire
        // time is left out of it because response times start once the request has been sent.
        m_wire->setText(QStringLiteral("请求 %1，应答 %2，静默间隔 %3；应答最早在请求发完 %4 后收齐")
                            .arg(msText(s.requestWireMs), msText(s.replyWireMs), msText(s.silentIntervalMs),
                                 msText(shortestReplyMs(s))));
    } else {
        m_wire->setText(none);
    }
}

void DiagnosticsWindow::showHistogram(const LineRecord::Station &s)
{
    const double mark = shortestReplyMs(s);
    // Redrawing the chart is costly, so equal buckets and an equal mark end it here. Comparing the
    // marks exactly works because the same two times give the same sum.
    if (s.lastByteBuckets == m_shownBuckets && mark == m_shownMark)
        return;
    m_shownBuckets = s.lastByteBuckets;
    m_shownMark = mark;

    QList<QPointF> points;
    // The mark takes part in the range, so that its line stays in view beside the bars. A low of 0
    // means that nothing has set it yet.
    double low = mark > 0 ? mark : 0, high = mark;
    std::uint64_t most = 0;
    for (std::size_t i = 0; i < s.lastByteBuckets.size(); ++i) {
        const std::uint64_t n = s.lastByteBuckets[i];
        if (n == 0)
            continue;
        auto [from, to] = bucketSpan(i, s.lastByteMaxMs);
        // The first bar has to replace the 0, which min() would otherwise keep for good.
        low = low > 0 ? std::min(low, from) : from;
        high = std::max(high, to);
        most = std::max(most, n);
        // A little apart, so that neighbouring bars read as two.
        const double inset = std::pow(to / from, 0.08);
        // The inset is a factor, so gaps look equally wide on the logarithmic axis. A bucket from
        // 10 to 20 ms has an inset of 2^0.08, about 1.057, and its bar runs from 10.6 to 18.9.
        from *= inset;
        to /= inset;
        // Up, across and down; from there the line runs along 0 to the next bar.
        points << QPointF(from, 0) << QPointF(from, double(n)) << QPointF(to, double(n)) << QPointF(to, 0);
    }
    m_bars->replace(points);

    // The axes move only when the bars leave them: relabelling is most of what
    // a redraw costs.
    if (low <= 0) {
        // With neither bars nor mark both ends are 0, which has no logarithm, so an empty chart
        // spans 1 to 100 ms.
        low = 1;
        high = 100;
    }
    // The ends are rounded outwards to powers of ten: times from 13 to 240 ms give an axis from 10
    // to 1000, which further replies within it leave as it is.
    const double from = std::pow(10.0, std::floor(std::log10(low)));
    double to = std::pow(10.0, std::ceil(std::log10(high)));
    // Both ends meet when low and high are the same power of ten, as with a mark at exactly 10 ms
    // and no bars; the axis then runs from 10 to 100.
    if (to <= from)
        to = from * 10;
    if (from != m_times->min() || to != m_times->max())
        m_times->setRange(from, to);
    const CountScale scale = countScale(most);
    if (scale.top != m_counts->max() || scale.ticks != m_counts->tickCount()) {
        m_counts->setRange(0, scale.top);
        m_counts->setTickCount(scale.ticks);
    }

    // The mark reaches to the top of the count axis, so it changes with the scale as well as with
    // the time. Without a wire time the list is empty and the line disappears.
    QList<QPointF> markPoints;
    if (mark > 0)
        markPoints << QPointF(mark, 0) << QPointF(mark, scale.top);
    if (markPoints != m_wireMark->points())
        m_wireMark->replace(markPoints);
    // The legend shows the series' name, so the mark's time can be read there.
    const QString markName = mark > 0 ? QStringLiteral("线路时间 %1").arg(msText(mark)) : QStringLiteral("线路时间");
    if (markName != m_wireMark->name())
        m_wireMark->setName(markName);
}

} // namespace envpanel

// Its own meta-object here, not beside the attacher's: a program that makes
// the window elsewhere links the attacher without it, and without Qt Charts.
#include "moc_DiagnosticsWindow.cpp"
