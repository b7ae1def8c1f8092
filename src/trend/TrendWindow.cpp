#include "trend/TrendWindow.h"

#include "board/ReplyDecoder.h"
#include "trend/HistoryCsv.h"
#include "views/WindowPlacement.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QSaveFile>
#include <QScatterSeries>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace envpanel {

namespace {

// The plots' colours in the table's order, taken again from the first for more.
const std::array<QColor, 4> colours{{
    QColor(0xc0, 0x39, 0x2b),
    QColor(0x21, 0x61, 0xa8),
    QColor(0xb7, 0x79, 0x0a),
    QColor(0x2e, 0x7d, 0x32),
}};

QColor colourOf(std::size_t quantity)
{
    return colours[quantity % colours.size()];
}

// "温度 ℃"
QString titleOf(const Quantity &quantity)
{
    return QString::fromStdString(quantity.name + ' ' + quantity.unit);
}

struct SpanChoice {
    const char *text;
    std::int64_t ms; // 0: all that is kept
    const char *timeFormat;
};

const std::array<SpanChoice, 5> spans{{
    {"1 分钟", 60LL * 1000, "hh:mm:ss"},
    {"10 分钟", 10LL * 60 * 1000, "hh:mm:ss"},
    {"1 小时", 60LL * 60 * 1000, "hh:mm"},
    {"24 小时", 24LL * 60 * 60 * 1000, "MM-dd hh:mm"},
    {"全部", 0, "MM-dd hh:mm"},
}};

constexpr int refreshMs = 1000;

struct ValueScale {
    double low = 0, high = 1;
    int ticks = 2;
    int decimals = 0; // of the labels
};

// A value axis over [low, high] and a margin, whose ticks fall on a step of 1,
// 2 or 5 times a power of ten of the box's last digit, with at most four steps
// between them: no two labels read the same, and each reads its tick's value.
ValueScale valueScale(double low, double high, int decimals)
{
    const double unit = std::pow(10.0, -decimals);
    // A flat line sits in the middle: a margin of at least 0.05 for
    // hundredths, 1 for whole numbers.
    const double margin = std::max((high - low) * 0.25, decimals > 0 ? 5 * unit : unit);
    double from = low - margin;
    // No axis below zero for values that are not.
    if (low >= 0 && from < 0)
        from = 0;
    // In units of the last digit, whole numbers.
    const double fromUnits = std::floor(from / unit + 1e-6);
    const double toUnits = std::ceil((high + margin) / unit - 1e-6);
    constexpr int maxSteps = 4;
    double step = 1;
    double first = fromUnits, last = toUnits;
    for (double power = 1;; power *= 10) {
        bool found = false;
        for (const double times : {1.0, 2.0, 5.0}) {
            step = times * power;
            first = std::floor(fromUnits / step) * step;
            last = std::ceil(toUnits / step) * step;
            if (last > first && (last - first) / step <= maxSteps) {
                found = true;
                break;
            }
        }
        if (found)
            break;
    }
    ValueScale scale;
    scale.low = first * unit;
    scale.high = last * unit;
    scale.ticks = int(std::lround((last - first) / step)) + 1;
    // A step of a whole tenth or more needs fewer decimals.
    scale.decimals = decimals;
    for (auto units = std::llround(step); scale.decimals > 0 && units % 10 == 0; units /= 10)
        --scale.decimals;
    return scale;
}

QString logButtonText(bool logging)
{
    return logging ? QStringLiteral("停止记录") : QStringLiteral("开始记录…");
}

} // namespace

TrendWindow::TrendWindow(const TrendHistory &history, QWidget *parent)
    : TrendView(parent, Qt::Window)
    , m_history(history)
{
    setWindowTitle(windowTitleText());
    setAccessibleName(windowTitleText());
    resize(820, 720);

    auto *controls = new QHBoxLayout;
    auto *spanLabel = new QLabel(QStringLiteral("显示范围"), this);
    m_span = new QComboBox(this);
    for (const SpanChoice &s : spans)
        m_span->addItem(QString::fromUtf8(s.text));
    m_span->setCurrentIndex(TenMinutes);
    m_span->setAccessibleName(QStringLiteral("显示范围"));
    spanLabel->setBuddy(m_span);
    m_exportImage = new QPushButton(QStringLiteral("导出图片…"), this);
    m_exportImage->setAccessibleName(QStringLiteral("导出图片"));
    m_exportData = new QPushButton(QStringLiteral("导出数据…"), this);
    m_exportData->setAccessibleName(QStringLiteral("导出数据"));
    m_logButton = new QPushButton(logButtonText(false), this);
    m_logButton->setAccessibleName(QStringLiteral("开始记录"));
    m_status = new QLabel(QStringLiteral("未在记录"), this);
    m_status->setAccessibleName(QStringLiteral("记录状态"));
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    controls->addWidget(spanLabel);
    controls->addWidget(m_span);
    controls->addSpacing(12);
    controls->addWidget(m_exportImage);
    controls->addWidget(m_exportData);
    controls->addWidget(m_logButton);
    controls->addSpacing(12);
    controls->addWidget(m_status, 1);

    m_plots = new QWidget(this);
    m_plots->setAccessibleName(QStringLiteral("曲线"));
    auto *plotLayout = new QVBoxLayout(m_plots);
    plotLayout->setContentsMargins(0, 0, 0, 0);
    plotLayout->setSpacing(0);
    const std::size_t quantities = m_history.quantities();
    m_plot.resize(quantities);
    m_views.resize(quantities, nullptr);
    for (std::size_t k = 0; k < quantities; ++k) {
        Plot &p = m_plot[k];
        const QString title = titleOf(m_history.table()[k]);
        p.chart = new QChart;
        p.chart->legend()->hide();
        p.chart->setTitle(title);
        p.chart->setMargins(QMargins(4, 0, 8, 0));
        p.chart->setBackgroundRoundness(0);
        // The theme's background is a gradient from white to white, filled
        // pixel by pixel at every repaint; plain white looks the same.
        p.chart->setBackgroundBrush(Qt::white);
        // A shadow is blurred anew at every repaint.
        p.chart->setDropShadowEnabled(false);
        p.time = new QDateTimeAxis;
        p.time->setTickCount(7);
        // One time axis for all: only the lowest plot carries its labels.
        p.time->setLabelsVisible(k + 1 == quantities);
        p.chart->addAxis(p.time, Qt::AlignBottom);
        p.values = new QValueAxis;
        p.chart->addAxis(p.values, Qt::AlignLeft);
        p.dots = new QScatterSeries;
        p.dots->setMarkerSize(5);
        p.dots->setColor(colourOf(k));
        p.dots->setBorderColor(colourOf(k));
        p.chart->addSeries(p.dots);
        p.dots->attachAxis(p.time);
        p.dots->attachAxis(p.values);

        // The plot areas line up, so that one time axis serves them all.
        connect(p.chart, &QGraphicsWidget::geometryChanged, this, [this, k] { alignPlot(k); });

        auto *view = new QChartView(p.chart, m_plots);
        view->setAccessibleName(title);
        view->setMinimumHeight(120);
        view->setFocusPolicy(Qt::NoFocus);
        view->setRenderHint(QPainter::Antialiasing, false);
        view->setOptimizationFlags(QGraphicsView::DontSavePainterState | QGraphicsView::DontAdjustForAntialiasing);
        view->setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
        plotLayout->addWidget(view, 1);
        m_views[k] = view;
    }

    // Whole on a small screen, scrolled where the room is smaller than it.
    auto *layout = new QVBoxLayout(scrollingContents(*this));
    layout->addLayout(controls);
    layout->addWidget(m_plots, 1);

    connect(m_span, &QComboBox::activated, this, &TrendWindow::onSpanActivated);
    connect(m_exportImage, &QPushButton::clicked, this, &TrendWindow::onExportImageClicked);
    connect(m_exportData, &QPushButton::clicked, this, &TrendWindow::onExportDataClicked);
    connect(m_logButton, &QPushButton::clicked, this, &TrendWindow::onLogClicked);
    m_refresh.setInterval(refreshMs);
    connect(&m_refresh, &QTimer::timeout, this, &TrendWindow::onRefreshTimeout);
}

TrendWindow::~TrendWindow() = default;

QString TrendWindow::windowTitleText()
{
    return QStringLiteral("趋势记录");
}

void TrendWindow::setLogFile(const QString &path)
{
    m_logFile = path;
    const bool logging = !path.isEmpty();
    m_logButton->setText(logButtonText(logging));
    m_logButton->setAccessibleName(logging ? QStringLiteral("停止记录") : QStringLiteral("开始记录"));
    if (logging) {
        const QString where = path == QLatin1String("-") ? QStringLiteral("标准输出") : QDir::toNativeSeparators(path);
        m_status->setText(QStringLiteral("正在记录到 %1").arg(where));
    } else {
        m_status->setText(QStringLiteral("未在记录"));
    }
}

void TrendWindow::showProblem(const QString &text)
{
    m_status->setText(text);
}

void TrendWindow::setSpan(Span span)
{
    m_span->setCurrentIndex(span);
    onSpanActivated(span);
}

void TrendWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
    m_refresh.start();
}

void TrendWindow::hideEvent(QHideEvent *event)
{
    m_refresh.stop();
    QWidget::hideEvent(event);
}

void TrendWindow::onSpanActivated(int)
{
    refresh();
}

void TrendWindow::onRefreshTimeout()
{
    // With nothing new the time axis still moves on, so that missing replies
    // show at the right end; that can wait a few seconds.
    static constexpr int idleRedrawEvery = 5;
    if (!m_dirty && ++m_idleTicks < idleRedrawEvery)
        return;
    refresh();
}

void TrendWindow::refresh()
{
    m_dirty = false;
    m_idleTicks = 0;
    const std::int64_t now = std::max<std::int64_t>(QDateTime::currentMSecsSinceEpoch(), m_history.newestMs());
    const int index = std::clamp(m_span->currentIndex(), 0, int(spans.size()) - 1);
    const SpanChoice &span = spans[std::size_t(index)];
    // The time axis moves on in steps of a sixth of the span, not at every
    // redraw: relabelling the axes is most of what a redraw costs.
    const std::int64_t oldest = m_history.empty() ? now : std::min(m_history.oldestMs(), now);
    const std::int64_t width = span.ms != 0 ? span.ms : std::max<std::int64_t>(now - oldest, 60 * 1000);
    if (index != m_viewSpan || now > m_viewTo || now < m_viewFrom || (span.ms == 0 && oldest < m_viewFrom)) {
        m_viewSpan = index;
        m_viewTo = now + width / 6;
        m_viewFrom = span.ms != 0 ? m_viewTo - width : oldest;
        m_settledTo = now;
        // Emptied first, so that the new range does not lay out the old lines
        // once more before they are replaced.
        for (Plot &p : m_plot) {
            for (QLineSeries *line : p.lines) {
                if (line->count() > 0)
                    line->clear();
            }
        }
        const QString format = QString::fromLatin1(span.timeFormat);
        for (Plot &p : m_plot) {
            if (p.time->format() != format)
                p.time->setFormat(format);
            p.time->setRange(QDateTime::fromMSecsSinceEpoch(m_viewFrom), QDateTime::fromMSecsSinceEpoch(m_viewTo));
        }
    }
    for (std::size_t k = 0; k < m_plot.size(); ++k)
        drawPlot(k);
    describePlots();
}

void TrendWindow::describePlots()
{
    // A screen reader reads each plot by its title, then the newest reading
    // it shows.
    const auto *newest = m_history.recent().empty() ? nullptr : &m_history.recent().back();
    for (std::size_t k = 0; k < m_views.size(); ++k) {
        const Quantity &quantity = m_history.table()[k];
        QString description = QStringLiteral("没有读数");
        if (newest && (newest->present & (1u << k)) != 0) {
            const std::string value = text(quantity, newest->registers[k]);
            if (!value.empty())
                description = QStringLiteral("最新 %1").arg(QString::fromStdString(value + ' ' + quantity.unit));
        }
        if (m_views[k]->accessibleDescription() != description)
            m_views[k]->setAccessibleDescription(description);
    }
}

void TrendWindow::alignPlot(std::size_t quantity)
{
    Plot &p = m_plot[quantity];
    const QFontMetrics title(p.chart->titleFont()), labels(p.values->labelsFont());
    const qreal left = labels.horizontalAdvance(QStringLiteral("-00000.00")) + 12;
    const qreal right = labels.horizontalAdvance(QStringLiteral("00:00:00")) / 2 + 4;
    const qreal top = title.height() + 20;
    const qreal bottom = p.time->labelsVisible() ? labels.height() + 10 : 6;
    const QRectF area = p.chart->rect();
    if (area.width() > left + right && area.height() > top + bottom)
        p.chart->setPlotArea(QRectF(left, top, area.width() - left - right, area.height() - top - bottom));
}

QLineSeries *TrendWindow::lineFor(std::size_t quantity, std::size_t index)
{
    Plot &p = m_plot[quantity];
    while (p.lines.size() <= index) {
        auto *line = new QLineSeries;
        // A thin cosmetic pen: the painter draws it without stroking a path.
        QPen pen(colourOf(quantity), 1);
        pen.setCosmetic(true);
        line->setPen(pen);
        p.chart->addSeries(line);
        line->attachAxis(p.time);
        line->attachAxis(p.values);
        p.lines.push_back(line);
    }
    return p.lines[index];
}

void TrendWindow::drawPlot(std::size_t quantity)
{
    Plot &p = m_plot[quantity];
    // A column of three pixels of the time axis: the line's least and greatest
    // value in each is as much as the eye sees, and Qt Charts spends its time
    // per point. The columns stay in place until the axis moves on, so a
    // column once passed keeps its points.
    const int columns = std::max(50, int(p.chart->plotArea().width()) / 3);
    const std::vector<TrendHistory::Run> runs = m_history.runs(quantity, m_viewFrom, m_viewTo, columns);
    // The line up to the column where the axis last moved on is settled: it
    // goes into series of its own that are left alone while their points stay
    // the same. Only the part since, at most a sixth of the span, is laid out
    // anew at every redraw.
    const double columnMs = double(m_viewTo - m_viewFrom) / columns;
    const double settled = double(m_viewFrom) + std::floor(double(m_settledTo - m_viewFrom) / columnMs) * columnMs;

    double low = std::numeric_limits<double>::max(), high = std::numeric_limits<double>::lowest();
    QList<QPointF> dots;
    std::size_t used = 0;
    const auto draw = [&](QList<QPointF> &&points) {
        QLineSeries *line = lineFor(quantity, used++);
        if (line->points() != points)
            line->replace(points);
    };
    for (const TrendHistory::Run &run : runs) {
        for (const TrendHistory::Point &point : run) {
            low = std::min(low, point.value);
            high = std::max(high, point.value);
        }
        if (run.size() == 1) {
            dots.append(QPointF(double(run.front().timeMs), run.front().value));
            continue;
        }
        QList<QPointF> head, tail;
        for (const TrendHistory::Point &point : run) {
            const QPointF at(double(point.timeMs), point.value);
            if (at.x() < settled) {
                head.append(at);
                continue;
            }
            // The tail starts where the head ends, so that the line goes on unbroken.
            if (tail.isEmpty() && !head.isEmpty())
                tail.append(head.back());
            tail.append(at);
        }
        if (head.size() > 1)
            draw(std::move(head));
        if (tail.size() > 1)
            draw(std::move(tail));
    }
    for (std::size_t i = used; i < p.lines.size(); ++i) {
        if (p.lines[i]->count() > 0)
            p.lines[i]->clear();
    }
    if (p.dots->points() != dots)
        p.dots->replace(dots);

    // The value axis keeps its range while the line stays inside it and fills
    // a fair part of it, so that it is seldom relabelled.
    if (low > high) {
        low = 0;
        high = 1;
    }
    const ValueScale scale = valueScale(low, high, m_history.table()[quantity].decimals);
    const bool outside = low < p.low || high > p.high;
    const bool lost = (scale.high - scale.low) * 2 < p.high - p.low;
    if (outside || lost) {
        p.low = scale.low;
        p.high = scale.high;
        p.values->setLabelFormat(QStringLiteral("%.%1f").arg(scale.decimals));
        p.values->setTickCount(scale.ticks);
        p.values->setRange(p.low, p.high);
    }

    // What a screen reader says of the plot: the latest value.
    QString latest = QStringLiteral("无数据");
    if (!runs.empty())
        latest = QStringLiteral("最新 %1").arg(runs.back().back().value, 0, 'f', m_history.table()[quantity].decimals);
    m_views[quantity]->setAccessibleDescription(latest);
}

QString TrendWindow::chooseFile(const QString &caption, const QString &suggested, const QString &filter,
                                bool confirmOverwrite)
{
    if (m_chooseFile)
        return m_chooseFile(caption, suggested, filter, confirmOverwrite);
    return QFileDialog::getSaveFileName(this, caption, suggested, filter, nullptr,
                                        confirmOverwrite ? QFileDialog::Options() : QFileDialog::DontConfirmOverwrite);
}

void TrendWindow::onExportImageClicked()
{
    const QString path = chooseFile(QStringLiteral("导出图片"), QStringLiteral("趋势.png"),
                                    QStringLiteral("PNG 图片 (*.png)"), true);
    if (path.isEmpty())
        return;
    refresh();
    if (!m_plots->grab().save(path, "PNG")) {
        const QString text = QStringLiteral("无法保存图片“%1”。").arg(QDir::toNativeSeparators(path));
        showProblem(text);
        emit problem(text, QString());
    }
}

void TrendWindow::onExportDataClicked()
{
    const QString path = chooseFile(QStringLiteral("导出数据"), QStringLiteral("趋势.csv"),
                                    QStringLiteral("CSV 文件 (*.csv)"), true);
    if (path.isEmpty())
        return;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !writeHistoryCsv(m_history, file) || !file.commit()) {
        const QString text = QStringLiteral("无法保存数据“%1”。").arg(QDir::toNativeSeparators(path));
        showProblem(text);
        emit problem(text, file.errorString());
    }
}

void TrendWindow::onLogClicked()
{
    if (!m_logFile.isEmpty()) {
        emit logStopRequested();
        return;
    }
    const QString path = chooseFile(QStringLiteral("开始记录"), QStringLiteral("envpanel.csv"),
                                    QStringLiteral("CSV 文件 (*.csv)"), false);
    if (!path.isEmpty())
        emit logStartRequested(path);
}

} // namespace envpanel

// Its own meta-object here, not beside the attacher's: a program that makes
// the window elsewhere links the attacher without it, and without Qt Charts.
#include "moc_TrendWindow.cpp"
