// The trend window and the log on the main window driven against the simulated
// board: the three ways in, the rows against the board's registers, refused
// replies as gaps, the log's failures said once while the readings go on, and
// the exports.
#include "support/ContextMenu.h"
#include "support/WindowHarness.h"
#include "trend/HistoryCsv.h"
#include "trend/TrendAttacher.h"
#include "trend/TrendHistory.h"
#include "trend/TrendOptions.h"
#include "trend/TrendWindow.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCommandLineParser>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QAccessible>
#include <QTest>

#include <algorithm>
#include <sys/stat.h>
#include <memory>

using envpanel::WindowHarness;
using envpanel::TrendAttacher;
using envpanel::TrendWindow;

namespace {

const char header[] = "time,station,temperature_c,humidity_rh,illuminance_lux,co2_ppm";

// The shown window titled "趋势记录", found among the application's windows.
QWidget *shownTrendWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->windowTitle() == QStringLiteral("趋势记录"))
            return w;
    }
    return nullptr;
}

QStringList linesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

int counter(QLabel *label)
{
    return label->text().toInt();
}

struct Notice {
    QString text;
    QString detail;
};

// The main window on COM1 linked to a simulated board, with the trend attached.
class Rig
{
public:
    bool start(const QStringList &boardArguments)
    {
        if (!fixture.startBoard(boardArguments) || !fixture.start())
            return false;
        attacher = new TrendAttacher(fixture.window());
        attacher->setNoticeSink([this](const QString &text, const QString &detail) { notices.append({text, detail}); });
        attacher->setFileChooser([this](const QString &, const QString &, const QString &, bool) { return chosenFile; });
        fixture.window().show();
        return QTest::qWaitForWindowExposed(&fixture.window()) && fixture.window().serialControl().portOpen();
    }
    // Cyclic reading until n more readings were accepted.
    bool cycle(int n, int periodMs = 50)
    {
        QSignalSpy accepted(&fixture.window(), &frmMain::readingAccepted);
        fixture.startCycle(periodMs);
        const bool ok = QTest::qWaitFor([&] { return accepted.size() >= n; }, 20000);
        fixture.ui().cmdStopOnce->click();
        // The last request's reply is still on its way.
        QSignalSpy handled(&fixture.window(), &frmMain::replyHandled);
        handled.wait(500);
        return ok;
    }

    WindowHarness fixture;
    TrendAttacher *attacher = nullptr;
    QList<Notice> notices;
    QString chosenFile;
};

// The texts drawn beside a plot's value axis, lowest first: the shown labels of
// the axis whose labels stand one above the other (the time axis' stand side by
// side).
QStringList valueAxisLabels(QChartView *view)
{
    QHash<QGraphicsItem *, QList<QGraphicsTextItem *>> axes;
    for (QGraphicsItem *item : view->scene()->items()) {
        auto *text = dynamic_cast<QGraphicsTextItem *>(item);
        if (text && text->isVisible() && text->toPlainText() != view->chart()->title())
            axes[text->parentItem()].append(text);
    }
    for (QList<QGraphicsTextItem *> &labels : axes) {
        if (labels.size() < 2)
            continue;
        std::sort(labels.begin(), labels.end(), [](QGraphicsTextItem *a, QGraphicsTextItem *b) {
            return a->sceneBoundingRect().center().y() > b->sceneBoundingRect().center().y();
        });
        const QRectF lowest = labels.first()->sceneBoundingRect(), highest = labels.last()->sceneBoundingRect();
        if (lowest.top() < highest.bottom() || qAbs(lowest.right() - highest.right()) > 1)
            continue;
        QStringList texts;
        for (QGraphicsTextItem *label : labels)
            texts.append(label->toPlainText());
        return texts;
    }
    return {};
}

const QStringList roomBoard{QStringLiteral("--seed"), QStringLiteral("3"), QStringLiteral("--fixed"),
                            QStringLiteral("0929,11D7,0064,01C2")};

} // namespace

class TestTrendWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<envpanel::Reading>(); }
    void opens_data();
    void opens();
    void rowsAreTheBoards_data();
    void rowsAreTheBoards();
    void refusedRepliesLeaveGaps();
    void aReadThatSentNothingLeavesNoGap();
    void logFailsOnceReadingsGoOn_data();
    void logFailsOnceReadingsGoOn();
    void exports();
    void valueAxisLabels_data();
    void valueAxisLabels();
};

void TestTrendWindow::opens_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("Ctrl+T") << QStringLiteral("shortcut");
    QTest::newRow("context menu") << QStringLiteral("menu");
    QTest::newRow("--trend") << QStringLiteral("option");
}

void TestTrendWindow::opens()
{
    QFETCH(QString, way);
    Rig rig;
    QVERIFY(rig.start(roomBoard));
    frmMain &window = rig.fixture.window();
    QVERIFY(!shownTrendWindow());

    if (way == QLatin1String("shortcut")) {
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(window.windowHandle(), Qt::Key_T, Qt::ControlModifier);
    } else if (way == QLatin1String("menu")) {
        const QString failed = envpanel::chooseFromContextMenu(window, QStringLiteral("趋势记录…"));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    } else {
        QCommandLineParser parser;
        parser.addOptions(envpanel::TrendOptions::options());
        QVERIFY(parser.parse({QStringLiteral("envpanel"), QStringLiteral("--trend")}));
        QVERIFY(envpanel::TrendOptions::apply(parser, *rig.attacher));
    }
    QTRY_VERIFY(shownTrendWindow());
    QVERIFY(window.isVisible());
    // It stands clear of the main window, whose buttons stay in view.
    QVERIFY(!shownTrendWindow()->frameGeometry().intersects(window.frameGeometry()));
    // Its controls speak to assistive technology.
    for (QWidget *w : shownTrendWindow()->findChildren<QWidget *>()) {
        if ((qobject_cast<QPushButton *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QChartView *>(w)))
            QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->metaObject()->className()));
    }
    // Readings still go into the main window's boxes with the trend window up.
    QVERIFY(rig.cycle(3));
    QCOMPARE(rig.fixture.ui().txtValue[0]->text(), QStringLiteral("23.45"));
    QVERIFY(rig.notices.isEmpty());
    QVERIFY(rig.fixture.messages().isEmpty());
}

void TestTrendWindow::rowsAreTheBoards_data()
{
    QTest::addColumn<QString>("registers");
    QTest::addColumn<QString>("dataLength");
    QTest::addColumn<QString>("expected");
    // The board's registers, read by hand.
    QTest::newRow("room") << QStringLiteral("0929,11D7,0064,01C2") << QStringLiteral("4")
                          << QStringLiteral(",1,23.45,45.67,100,450");
    // No illuminance sensor fitted: an empty cell, and no point in its plot.
    QTest::newRow("frost") << QStringLiteral("FC18,2710,FFFF,1388") << QStringLiteral("4")
                           << QStringLiteral(",1,-10.00,100.00,,5000");
    QTest::newRow("two registers asked") << QStringLiteral("0929,11D7,0064,01C2") << QStringLiteral("2")
                                         << QStringLiteral(",1,23.45,45.67,,");
}

void TestTrendWindow::rowsAreTheBoards()
{
    QFETCH(QString, registers);
    QFETCH(QString, dataLength);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    Rig rig;
    QVERIFY(rig.start({QStringLiteral("--fixed"), registers}));
    rig.fixture.ui().txtDataLength->setText(dataLength);

    // Started from the trend window's "开始记录…", with the file chosen there.
    rig.attacher->showTrendWindow();
    TrendWindow *trend = rig.attacher->trendWindow();
    rig.chosenFile = dir.filePath(QStringLiteral("log.csv"));
    QCOMPARE(trend->logButton()->text(), QStringLiteral("开始记录…"));
    trend->logButton()->click();
    QCOMPARE(trend->logButton()->text(), QStringLiteral("停止记录"));

    const QDateTime before = QDateTime::currentDateTime();
    QSignalSpy accepted(&rig.fixture.window(), &frmMain::readingAccepted);
    QVERIFY(rig.cycle(10));
    const QDateTime after = QDateTime::currentDateTime();
    const int logged = int(accepted.size());
    trend->logButton()->click();
    QCOMPARE(trend->logButton()->text(), QStringLiteral("开始记录…"));
    QVERIFY(rig.cycle(2)); // not logged

    const QStringList lines = linesOf(rig.chosenFile);
    QCOMPARE(lines.value(0), QString::fromLatin1(header));
    QCOMPARE(lines.size() - 1, logged);
    for (const QString &line : lines.mid(1)) {
        const int comma = line.indexOf(QLatin1Char(','));
        QCOMPARE(line.mid(comma), expected);
        const QDateTime at = QDateTime::fromString(line.left(comma), Qt::ISODateWithMs);
        QVERIFY2(at.isValid() && at >= before.addMSecs(-1) && at <= after, qPrintable(line));
    }

    // The plot shows what the board sent. At 1 分钟 the readings span more
    // than one column, so they make a line, not a dot.
    trend->setSpan(TrendWindow::OneMinute);
    trend->refresh();
    const auto series = trend->plot(0)->chart()->series();
    bool shown = false;
    for (QAbstractSeries *s : series) {
        if (auto *line = qobject_cast<QLineSeries *>(s); line && line->count() > 0)
            shown = line->at(line->count() - 1).y() == expected.section(QLatin1Char(','), 2, 2).toDouble();
    }
    QVERIFY(shown);
    // A screen reader reads each plot by its title and the newest reading.
    const QStringList titles{"温度 ℃", "湿度 %RH", "光照度 LUX", "二氧化碳 PPM"};
    for (int k = 0; k < 4; ++k) {
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(trend->plot(std::size_t(k)));
        QVERIFY(read);
        QCOMPARE(read->text(QAccessible::Name), titles[k]);
        const QString value = expected.section(QLatin1Char(','), 2 + k, 2 + k);
        const QString unit = titles[k].section(QLatin1Char(' '), 1);
        QCOMPARE(read->text(QAccessible::Description),
                 value.isEmpty() ? QStringLiteral("没有读数") : QStringLiteral("最新 %1 %2").arg(value, unit));
    }
    // A quantity without a value has nothing drawn.
    for (int k = 1; k < 4; ++k) {
        if (!expected.section(QLatin1Char(','), 2 + k, 2 + k).isEmpty())
            continue;
        for (QAbstractSeries *s : trend->plot(std::size_t(k))->chart()->series()) {
            if (auto *xy = qobject_cast<QXYSeries *>(s))
                QCOMPARE(xy->count(), 0);
        }
    }
}

void TestTrendWindow::refusedRepliesLeaveGaps()
{
    // Every fourth reply fails its checksum: the window refuses it.
    Rig rig;
    QVERIFY(rig.start(roomBoard + QStringList{QStringLiteral("--fault-every"), QStringLiteral("4"),
                                              QStringLiteral("--bad-crc")}));
    rig.attacher->showTrendWindow();
    TrendWindow *trend = rig.attacher->trendWindow();
    trend->setSpan(TrendWindow::OneMinute);
    QTemporaryDir dir;
    QVERIFY(rig.attacher->startLog(dir.filePath(QStringLiteral("log.csv"))));
    QSignalSpy accepted(&rig.fixture.window(), &frmMain::readingAccepted);
    QVERIFY(rig.cycle(12, 100));
    const int requests = counter(rig.fixture.ui().lblCounter);
    QVERIFY(requests > accepted.size());
    QCOMPARE(linesOf(dir.filePath(QStringLiteral("log.csv"))).size() - 1, int(accepted.size()));

    // Three readings between refusals: pieces of at most three points, never
    // one line across. Readings that fall within one column of the plot show
    // as a dot.
    trend->refresh();
    int pieces = 0, longest = 0;
    for (QAbstractSeries *s : trend->plot(1)->chart()->series()) {
        if (auto *dots = qobject_cast<QScatterSeries *>(s)) {
            pieces += int(dots->count());
        } else if (auto *line = qobject_cast<QLineSeries *>(s); line && line->count() > 0) {
            ++pieces;
            longest = std::max(longest, int(line->count()));
        }
    }
    QVERIFY2(pieces >= 3, qPrintable(QString::number(pieces)));
    QVERIFY2(longest <= 3, qPrintable(QString::number(longest)));
}

// Two good reads, "单次" with the station "abc" (a message, nothing sent), a
// good read: nothing was missed, so the plot shows one unbroken piece.
void TestTrendWindow::aReadThatSentNothingLeavesNoGap()
{
    Rig rig;
    QVERIFY(rig.start(roomBoard));
    rig.attacher->showTrendWindow();
    TrendWindow *trend = rig.attacher->trendWindow();
    trend->setSpan(TrendWindow::OneMinute);
    frmMainUi &ui = rig.fixture.ui();
    QSignalSpy accepted(&rig.fixture.window(), &frmMain::readingAccepted);
    const auto readOnce = [&] {
        const qsizetype before = accepted.size();
        ui.comDoOnce->click();
        return QTest::qWaitFor([&] { return accepted.size() > before; }, 3000);
    };
    QVERIFY(readOnce());
    QVERIFY(readOnce());
    ui.txtStationID->setText(QStringLiteral("abc"));
    ui.comDoOnce->click();
    QCOMPARE(rig.fixture.messageTexts(), QStringList{QStringLiteral("你输入的设备地址格式有误!")});
    ui.txtStationID->setText(QStringLiteral("1"));
    QVERIFY(readOnce());

    trend->refresh();
    int pieces = 0;
    for (QAbstractSeries *s : trend->plot(0)->chart()->series()) {
        if (auto *dots = qobject_cast<QScatterSeries *>(s))
            pieces += int(dots->count());
        else if (auto *line = qobject_cast<QLineSeries *>(s); line && line->count() > 0)
            ++pieces;
    }
    QCOMPARE(pieces, 1);
}

void TestTrendWindow::logFailsOnceReadingsGoOn_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a full disk") << QStringLiteral("full") << QStringLiteral("磁盘空间不足");
    QTest::newRow("a folder") << QStringLiteral("folder") << QStringLiteral("它是一个文件夹");
    QTest::newRow("the file removed") << QStringLiteral("removed") << QStringLiteral("文件已被删除或替换");
    // Refused at once: the window would otherwise wait for a reader.
    QTest::newRow("a pipe nobody reads") << QStringLiteral("pipe") << QStringLiteral("没有程序在读这个管道");
}

void TestTrendWindow::logFailsOnceReadingsGoOn()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTest::failOnWarning(QRegularExpression(QStringLiteral("seek|sequential")));
    QTemporaryDir dir;
    Rig rig;
    QVERIFY(rig.start(roomBoard));
    rig.attacher->showTrendWindow();
    TrendWindow *trend = rig.attacher->trendWindow();
    QString path = dir.filePath(QStringLiteral("log.csv"));
    if (kind == QLatin1String("full"))
        path = QStringLiteral("/dev/full");
    else if (kind == QLatin1String("folder"))
        path = dir.path();
    else if (kind == QLatin1String("pipe"))
        QVERIFY(::mkfifo(qPrintable(path), 0600) == 0);
    rig.chosenFile = path;
    trend->logButton()->click();
    if (kind == QLatin1String("removed")) {
        QVERIFY(rig.notices.isEmpty());
        QVERIFY(rig.cycle(3));
        QVERIFY(QFile::remove(path));
    }
    const int before = counter(rig.fixture.ui().lblErrCounter);
    QVERIFY(rig.cycle(10));
    // The readings went on, the boxes show them.
    QVERIFY(counter(rig.fixture.ui().lblErrCounter) >= before + 10 || counter(rig.fixture.ui().lblErrCounter) >= 10);
    QCOMPARE(rig.fixture.ui().txtValue[3]->text(), QStringLiteral("450"));

    // Said once, in Chinese, naming the file; in the trend window too.
    QCOMPARE(rig.notices.size(), 1);
    const QString text = rig.notices.first().text;
    QVERIFY2(text.contains(path) && text.contains(QStringLiteral("记录")), qPrintable(text));
    QCOMPARE(rig.notices.first().detail, reason);
    QCOMPARE(trend->statusLabel()->text(), text);
    QCOMPARE(trend->logButton()->text(), QStringLiteral("开始记录…"));
    QVERIFY(!rig.attacher->logging());
    // No box of the main window's: that would hold up its readings.
    QVERIFY(rig.fixture.messages().isEmpty());
}

void TestTrendWindow::exports()
{
    QTemporaryDir dir;
    Rig rig;
    QVERIFY(rig.start(roomBoard));
    rig.attacher->showTrendWindow();
    TrendWindow *trend = rig.attacher->trendWindow();
    QVERIFY(QTest::qWaitForWindowExposed(trend));
    QSignalSpy accepted(&rig.fixture.window(), &frmMain::readingAccepted);
    QVERIFY(rig.cycle(5));

    rig.chosenFile = dir.filePath(QStringLiteral("plots.png"));
    trend->exportImageButton()->click();
    const QImage image(rig.chosenFile);
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), trend->plots()->size() * trend->plots()->devicePixelRatioF());

    rig.chosenFile = dir.filePath(QStringLiteral("history.csv"));
    trend->exportDataButton()->click();
    const QStringList lines = linesOf(rig.chosenFile);
    QCOMPARE(lines.value(0), envpanel::historyCsvHeader());
    QCOMPARE(lines.size() - 1, int(accepted.size()));
    QVERIFY2(lines.last().endsWith(QLatin1String(",1,1,23.45,23.45,45.67,45.67,100,100,450,450")), qPrintable(lines.last()));

    // A file that cannot be written is said, not passed over.
    rig.chosenFile = dir.filePath(QStringLiteral("no/such/folder/history.csv"));
    trend->exportDataButton()->click();
    QCOMPARE(rig.notices.size(), 1);
    QVERIFY(rig.notices.first().text.contains(rig.chosenFile));
}

void TestTrendWindow::valueAxisLabels_data()
{
    QTest::addColumn<int>("quantity");
    QTest::addColumn<QList<int>>("registers");
    // The least and greatest value the plot shows, read off the registers by hand.
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::newRow("CO2 constant at 450") << 3 << QList<int>{450} << 450.0 << 450.0;
    QTest::newRow("temperature constant at 23.45") << 0 << QList<int>{0x0929} << 23.45 << 23.45;
    QTest::newRow("humidity within hundredths") << 1 << QList<int>{4567, 4569, 4571, 4570} << 45.67 << 45.71;
    QTest::newRow("illuminance within a few lux") << 2 << QList<int>{100, 101, 103, 102} << 100.0 << 103.0;
    QTest::newRow("CO2 from 400 to 5000") << 3 << QList<int>{400, 2500, 5000, 1200} << 400.0 << 5000.0;
    QTest::newRow("temperature below zero") << 0 << QList<int>{0xFC18, 0xFC7C, 0xFC40} << -10.0 << -9.0;
}

void TestTrendWindow::valueAxisLabels()
{
    QFETCH(int, quantity);
    QFETCH(QList<int>, registers);
    QFETCH(double, low);
    QFETCH(double, high);
    envpanel::TrendHistory history;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    constexpr int readings = 40;
    for (int i = 0; i < readings; ++i) {
        envpanel::Reading reading;
        reading.station = 1;
        reading.registers[std::size_t(quantity)] = std::uint16_t(registers[i % registers.size()]);
        history.append(now - (readings - i) * 500, reading, false);
    }
    TrendWindow window(history);
    window.setSpan(TrendWindow::OneMinute);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.refresh();

    QStringList labels;
    QTRY_VERIFY((labels = ::valueAxisLabels(window.plot(std::size_t(quantity)))).size() >= 3);
    const QString shown = labels.join(QStringLiteral(", "));
    QList<double> values;
    for (const QString &label : labels) {
        bool ok = false;
        values.append(label.toDouble(&ok));
        QVERIFY2(ok, qPrintable(shown));
    }
    // Labels one step apart on the screen read one step apart: none repeats
    // its neighbour, none is rounded off its tick.
    for (qsizetype i = 1; i < labels.size(); ++i)
        QVERIFY2(labels[i] != labels[i - 1], qPrintable(shown));
    const double step = values[1] - values[0];
    QVERIFY2(step > 0, qPrintable(shown));
    for (qsizetype i = 1; i + 1 < values.size(); ++i)
        QVERIFY2(qAbs(values[i + 1] - values[i] - step) < 1e-9, qPrintable(shown));
    // And they span the line.
    QVERIFY2(values.first() <= low && values.last() >= high, qPrintable(shown));
}

QTEST_MAIN(TestTrendWindow)
#include "tst_trendwindow.moc"
