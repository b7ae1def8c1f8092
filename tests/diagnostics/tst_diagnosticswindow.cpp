// The window "通信诊断" over a record fed by hand: the texts it shows for the
// counts, the shares, the times and the refused reply, its buttons, and that it
// redraws on its own clock, not at every change.
#include "diagnostics/DiagnosticsWindow.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace envpanel;

namespace {

// One ended request as a test row writes it.
struct Ending {
    int station;
    Outcome outcome;
    // Read for an exception only. The other rows leave it 0, so an ending may be written as
    // briefly as {1, Outcome::Silent}.
    int code = 0;
    double lastByteMs = 0;
};

using Texts = QList<QPair<QString, QString>>;

// A shown window over a record of the test's.
struct Rig {
    // The callbacks hold this, so a Rig has to stay where it was built. The refresh draws the
    // empty record at once, which gives each test known texts to start from without waiting for
    // the window's clock.
    Rig()
    {
        // The return type is spelt out because a lambda left to deduce it would return a copy of
        // the record instead of the test's own.
        window.setSource([this]() -> const LineRecord & { return record; }, [this] { record.clear(); });
        window.show();
        window.refresh();
    }
    // A missing label gives a text naming it, so the comparison fails with a readable message
    // instead of a null pointer being followed.
    QString text(const QString &name) const
    {
        QLabel *label = window.label(name);
        return label ? label->text() : QStringLiteral("(no label %1)").arg(name);
    }
    // Declared before the window so that it is destroyed after it: the window's callbacks refer to
    // this record.
    LineRecord record;
    DiagnosticsWindow window;
};

} // namespace

// Lets a QVariant, and so a test column, carry the list. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(QList<Ending>)

class TestDiagnosticsWindow : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls the _data slot first, then runs the slot of the same name once for each row it
    // added.
    void shows_data();
    void shows();
    void refusedReply_data();
    void refusedReply();
    void stations();
    void clears();
    void exports();
    void exportFailsSaid();
    void redrawsOnItsOwnClock();
    void wireTimeMarked();
    void refusedBytesWrap_data();
    void refusedBytesWrap();
    void groupBoxesDrawnAfresh_data();
    void groupBoxesDrawnAfresh();
    void everyControlIsNamed();
};

// Each row gives the endings, the number of late replies and the stray bytes to feed in, then only
// those labels whose text matters to it.
void TestDiagnosticsWindow::shows_data()
{
    QTest::addColumn<QList<Ending>>("endings");
    QTest::addColumn<int>("late");
    QTest::addColumn<int>("stray");
    QTest::addColumn<Texts>("expected");

    // The endings at i = 9, 19 ... 99 are checksum errors, ten in a hundred. The rest all take
    // 26.1 ms, a time inside the bucket from 10^(56/40) = 25.1 ms to 10^(57/40) = 26.6 ms, and the
    // percentiles must still read 26.1, not a point interpolated elsewhere in that bucket.
    QList<Ending> ninetyTen;
    for (int i = 0; i < 100; ++i)
        ninetyTen << (i % 10 == 9 ? Ending{1, Outcome::Checksum} : Ending{1, Outcome::Accepted, 0, 26.1});
    QTest::newRow("90 accepted, 10 checksum")
        << ninetyTen << 0 << 0
        << Texts{{"请求总数", "100"}, {"成功次数", "90"}, {"成功占比", "90.0 %"},
                 {"校验错误次数", "10"}, {"校验错误占比", "10.0 %"}, {"无应答次数", "0"},
                 {"无应答占比", "0.0 %"}, {"应答时间 p50", "26.1 ms"}, {"应答时间 p99", "26.1 ms"},
                 {"应答时间最大值", "26.1 ms"}, {"异常代码", "—"}, {"多余字节数", "0 字节"}};

    // A late reply is counted beside its silent request, not instead of it and not as a request: 4
    // requests, 3 silent, 2 late, so the shares come to 25 + 75 + 50 = 150 %. The 60 ms of the
    // late replies stay out of the answer times, whose p50 remains the one accepted 30.0 ms.
    QTest::newRow("silent, then late")
        << QList<Ending>{{1, Outcome::Silent}, {1, Outcome::Silent}, {1, Outcome::Accepted, 0, 30.0},
                         {1, Outcome::Silent}}
        << 2 << 16
        << Texts{{"请求总数", "4"}, {"无应答次数", "3"}, {"无应答占比", "75.0 %"},
                 {"迟到应答次数", "2"}, {"迟到应答占比", "50.0 %"}, {"成功占比", "25.0 %"},
                 {"多余字节数", "16 字节"}, {"应答时间 p50", "30.0 ms"}};

    // Equal codes are gathered although another lies between them. With no accepted reply there is
    // no time to show, so the percentiles are dashes and not 0.0 ms.
    QTest::newRow("exceptions by code")
        << QList<Ending>{{1, Outcome::Exception, 2}, {1, Outcome::Exception, 3},
                         {1, Outcome::Exception, 2}}
        << 0 << 0
        << Texts{{"异常应答次数", "3"}, {"异常应答占比", "100.0 %"}, {"异常代码", "代码 2：2 次，代码 3：1 次"},
                 {"成功次数", "0"}, {"应答时间 p50", "—"}, {"应答时间最大值", "—"}};

    // A lost port counts as a request too, so the shares are taken of four: 1, 2 and 1 make 25, 50
    // and 25 %.
    QTest::newRow("wrong station, length, port lost")
        << QList<Ending>{{1, Outcome::WrongStation}, {1, Outcome::WrongFunctionOrLength},
                         {1, Outcome::WrongFunctionOrLength}, {1, Outcome::PortLost}}
        << 0 << 0
        << Texts{{"站号错误次数", "1"}, {"站号错误占比", "25.0 %"}, {"功能码或长度错误次数", "2"},
                 {"功能码或长度错误占比", "50.0 %"}, {"端口丢失次数", "1"}, {"端口丢失占比", "25.0 %"}};

    // Of 1..100 ms, rank 50 is at the top of the bucket up to 10^(68/40) =
    // 50.1 ms; ranks 95 and 99 are one and five sixths up the bucket from
    // 10^(79/40) = 94.4 ms to 100 ms.
    QList<Ending> spread;
    // The last bucket holds 95 to 100, six times: 94.4 + 5.6 × 1/6 = 95.3 for rank 95 and 94.4 +
    // 5.6 × 5/6 = 99.1 for rank 99. The largest time is kept exactly, hence 100.0.
    for (int i = 1; i <= 100; ++i)
        spread << Ending{1, Outcome::Accepted, 0, double(i)};
    QTest::newRow("1 to 100 ms") << spread << 0 << 0
                                 << Texts{{"应答时间 p50", "50.1 ms"}, {"应答时间 p95", "95.3 ms"},
                                          {"应答时间 p99", "99.1 ms"}, {"应答时间最大值", "100.0 ms"}};

    // Counts start at 0, but a share of no requests and a percentile of no times have no value and
    // show a dash.
    QTest::newRow("nothing yet") << QList<Ending>{} << 0 << 0
                                 << Texts{{"请求总数", "0"}, {"成功次数", "0"}, {"成功占比", "—"},
                                          {"应答时间 p50", "—"}, {"被拒原因", "—"}, {"线路时间", "—"}};
}

void TestDiagnosticsWindow::shows()
{
    QFETCH(QList<Ending>, endings);
    QFETCH(int, late);
    QFETCH(int, stray);
    QFETCH(Texts, expected);

    Rig rig;
    for (const Ending &e : endings)
        rig.record.add(e.station, e.outcome, e.code, e.lastByteMs / 2, e.lastByteMs);
    for (int i = 0; i < late; ++i)
        rig.record.addLate(1, 60.0);
    // Entered under station 0, which no row uses for its endings. Skipped when there are none, so
    // that the empty row leaves the record untouched.
    if (stray)
        rig.record.addStrayBytes(0, std::uint64_t(stray));
    rig.window.refresh();
    for (const auto &[name, text] : expected)
        QCOMPARE(rig.text(name), text);
}

// The outcome travels as an int, which needs no metatype of its own, and is cast back in the test.
// The expected bytes are in capitals with a space between each two.
void TestDiagnosticsWindow::refusedReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("why");
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QString>("reason");

    // In Modbus, 83 is function 03 with its top bit set, the mark of an exception; the byte after
    // it is the code, 02.
    QTest::newRow("exception 2") << QByteArray::fromHex("018302c0f1") << int(Outcome::Exception)
                                 << QStringLiteral("01 83 02 C0 F1") << QStringLiteral("异常应答（代码 2）");
    QTest::newRow("checksum") << QByteArray::fromHex("010308092911d7006401c25bf3") << int(Outcome::Checksum)
                              << QStringLiteral("01 03 08 09 29 11 D7 00 64 01 C2 5B F3")
                              << QStringLiteral("校验错误");
    // Filed under station 1 although its first byte is 02. It carries no checksum either: the
    // window shows the reason it is given and does not judge the bytes again.
    QTest::newRow("another station") << QByteArray::fromHex("020308092911d7006401c2") << int(Outcome::WrongStation)
                                     << QStringLiteral("02 03 08 09 29 11 D7 00 64 01 C2")
                                     << QStringLiteral("站号错误");
    QTest::newRow("too short") << QByteArray::fromHex("010308") << int(Outcome::WrongFunctionOrLength)
                               << QStringLiteral("01 03 08") << QStringLiteral("功能码或长度错误");
}

void TestDiagnosticsWindow::refusedReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, why);
    QFETCH(QString, hex);
    QFETCH(QString, reason);

    Rig rig;
    // The count and the refused reply are entered separately. Code 2 matches the third byte of the
    // only exception row.
    rig.record.add(1, Outcome(why), why == int(Outcome::Exception) ? 2 : 0);
    rig.record.setLastRefused(1, std::vector<std::uint8_t>(reply.begin(), reply.end()), Outcome(why));
    rig.window.refresh();
    QCOMPARE(rig.text(QStringLiteral("被拒应答")), hex);
    QCOMPARE(rig.text(QStringLiteral("被拒原因")), reason);
}

void TestDiagnosticsWindow::stations()
{
    Rig rig;
    rig.record.add(1, Outcome::Accepted, 0, 10, 20);
    rig.record.add(1, Outcome::Accepted, 0, 10, 20);
    rig.record.add(7, Outcome::Silent);
    rig.window.refresh();
    QComboBox *box = rig.window.stationBox();
    QCOMPARE(box->count(), 3);
    QCOMPARE(box->itemText(0), QStringLiteral("全部站号"));
    QCOMPARE(box->itemText(1), QStringLiteral("站号 1"));
    QCOMPARE(box->itemText(2), QStringLiteral("站号 7"));
    QCOMPARE(rig.text(QStringLiteral("请求总数")), QStringLiteral("3"));

    // Setting the index from code does not emit activated, which Qt keeps for a choice made by the
    // user, so the test emits it itself.
    box->setCurrentIndex(2);
    emit box->activated(2);
    QCOMPARE(rig.text(QStringLiteral("请求总数")), QStringLiteral("1"));
    // The share is of the station's own requests, one silent of one, not of the three on the line.
    QCOMPARE(rig.text(QStringLiteral("无应答占比")), QStringLiteral("100.0 %"));
    QCOMPARE(rig.text(QStringLiteral("成功次数")), QStringLiteral("0"));

    // A station that comes first keeps the one chosen.
    rig.record.add(3, Outcome::Accepted, 0, 10, 20);
    rig.window.refresh();
    // Checked by text and not by index, since the new station may move this one along the list.
    QCOMPARE(box->currentText(), QStringLiteral("站号 7"));
    QCOMPARE(rig.text(QStringLiteral("请求总数")), QStringLiteral("1"));
}

// The click runs the window's second callback, which empties the Rig's record. The texts are then
// read without a refresh, so the button itself has to redraw them.
void TestDiagnosticsWindow::clears()
{
    Rig rig;
    rig.record.add(1, Outcome::Accepted, 0, 10, 20);
    rig.record.add(1, Outcome::Checksum);
    rig.record.setLastRefused(1, {0x01, 0x03}, Outcome::Checksum);
    rig.window.refresh();
    QCOMPARE(rig.text(QStringLiteral("请求总数")), QStringLiteral("2"));

    QTest::mouseClick(rig.window.clearButton(), Qt::LeftButton);
    QCOMPARE(rig.text(QStringLiteral("请求总数")), QStringLiteral("0"));
    QCOMPARE(rig.text(QStringLiteral("校验错误次数")), QStringLiteral("0"));
    QCOMPARE(rig.text(QStringLiteral("应答时间 p50")), QStringLiteral("—"));
    QCOMPARE(rig.text(QStringLiteral("被拒应答")), QStringLiteral("—"));
    // Only the entry for all stations is left.
    QCOMPARE(rig.window.stationBox()->count(), 1);
    QVERIFY(rig.record.stations().empty());
}

void TestDiagnosticsWindow::exports()
{
    Rig rig;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("counts.csv"));
    QString caption;
    // Stands in for the file dialog, which would otherwise block the test. It notes the caption it
    // is asked with and answers with the path.
    rig.window.setFileChooser([&](const QString &c, const QString &, const QString &) {
        caption = c;
        return path;
    });
    rig.record.add(4, Outcome::Accepted, 0, 10, 20);
    rig.record.add(4, Outcome::Silent);
    // No refresh comes before the click: the export has to hold endings the window has not yet
    // been told to draw.
    QTest::mouseClick(rig.window.exportButton(), Qt::LeftButton);
    QCOMPARE(caption, QStringLiteral("导出计数"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file is opened without text mode and its lines end in CR LF, so splitting at the LF
    // leaves the CR on each one.
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.value(0), QByteArray("station,kind,count,percent_of_requests\r"));
    // One silent of two requests is 50.0, in the rows for all stations and in those for station 4
    // alike.
    QVERIFY(lines.contains(QByteArray("all,silent,1,50.0\r")));
    QVERIFY(lines.contains(QByteArray("4,accepted,1,50.0\r")));
    QVERIFY(rig.text(QStringLiteral("状态")).contains(QStringLiteral("counts.csv")));

    // Cancelled: nothing written, nothing said.
    QVERIFY(file.remove());
    // An empty path is the chooser's answer for a cancelled dialog.
    rig.window.setFileChooser([](const QString &, const QString &, const QString &) { return QString(); });
    QTest::mouseClick(rig.window.exportButton(), Qt::LeftButton);
    QVERIFY(!QFile::exists(path));
}

void TestDiagnosticsWindow::exportFailsSaid()
{
    Rig rig;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A folder that is not there.
    const QString path = dir.filePath(QStringLiteral("gone/counts.csv"));
    rig.window.setFileChooser([&](const QString &, const QString &, const QString &) { return path; });
    // Set up before the click, as a spy records only what is emitted after it is made.
    QSignalSpy problems(&rig.window, &DiagnosticsWindow::problem);
    QTest::mouseClick(rig.window.exportButton(), Qt::LeftButton);
    QCOMPARE(problems.size(), 1);
    QVERIFY(rig.text(QStringLiteral("状态")).startsWith(QStringLiteral("无法保存计数")));
}

void TestDiagnosticsWindow::redrawsOnItsOwnClock()
{
    Rig rig;
    rig.record.add(1, Outcome::Accepted, 0, 10, 20);
    rig.window.recordChanged();
    // Not at the change itself...
    QCoreApplication::processEvents();
    // Still the text drawn by the Rig's own refresh.
    QCOMPARE(rig.text(QStringLiteral("请求总数")), QStringLiteral("0"));
    // ...but within its second.
    QTRY_COMPARE_WITH_TIMEOUT(rig.text(QStringLiteral("请求总数")), QStringLiteral("1"), 2500);

    // Hidden, it does not redraw; shown again, it does at once.
    rig.window.hide();
    rig.record.add(1, Outcome::Accepted, 0, 10, 20);
    rig.window.recordChanged();
    rig.window.show();
    // Read with no event processing in between, so the redraw has to happen within show() itself.
    QCOMPARE(rig.text(QStringLiteral("请求总数")), QStringLiteral("2"));
}

void TestDiagnosticsWindow::wireTimeMarked()
{
    Rig rig;
    // 9600 baud, ten bits a character: an 8-byte request 8.33 ms, a 13-byte
    // reply 13.54 ms, 3.5 characters 3.65 ms; the reply is in 17.19 ms after
    // the request at best.
    for (int i = 0; i < 20; ++i)
        rig.record.add(1, Outcome::Accepted, 0, 4.5, 18.0);
    rig.record.setWireTimes(1, 8.33, 13.54, 3.65);
    rig.window.refresh();
    // Times are written to three significant digits: 13.54 becomes 13.5, and the earliest end,
    // 13.54 + 3.65 = 17.19, becomes 17.2.
    QCOMPARE(rig.text(QStringLiteral("线路时间")),
             QStringLiteral("请求 8.33 ms，应答 13.5 ms，静默间隔 3.65 ms；应答最早在请求发完 17.2 ms 后收齐"));
    // The legend says where the mark stands.
    QChart *chart = rig.window.histogramView()->chart();
    QStringList legend;
    for (QLegendMarker *marker : chart->legend()->markers())
        legend << marker->label();
    QVERIFY2(legend.contains(QStringLiteral("线路时间 17.2 ms")), qPrintable(legend.join(u'|')));
    QVERIFY(legend.contains(QStringLiteral("应答次数")));
}

void TestDiagnosticsWindow::refusedBytesWrap_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("760 wide") << 760;
    QTest::newRow("560 wide") << 560;
    QTest::newRow("420 wide, scrolled") << 420;
}

// The refused bytes take the room a plain label of the same text takes, line
// for line, when another reply of as many bytes follows, when a longer one
// wraps and when a short one follows it again.
void TestDiagnosticsWindow::refusedBytesWrap()
{
    QFETCH(int, width);

    Rig rig;
    rig.window.resize(width, 720);
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
    QLabel *shown = rig.window.label(QStringLiteral("被拒应答"));
    QVERIFY(shown);
    // The row is as tall as its caption at least.
    QLabel *caption = nullptr;
    // The caption is the label whose buddy is the shown one.
    for (QLabel *l : rig.window.findChildren<QLabel *>()) {
        if (l->buddy() == shown)
            caption = l;
    }
    QVERIFY(caption);
    // Never shown, only asked for its height. It takes the same font, wrapping and interaction
    // flags, as these bear on how a label lays out its text.
    QLabel peer;
    peer.setWordWrap(true);
    peer.setTextInteractionFlags(Qt::TextSelectableByMouse);
    peer.setFont(shown->font());

    // The cast wraps at 256: seed 1 gives 1, 38 ... 223, then 260 becomes 4. Another seed gives as
    // many bytes with other digits, which may break into lines elsewhere.
    const auto bytes = [](int count, int seed) {
        std::vector<std::uint8_t> reply;
        for (int i = 0; i < count; ++i)
            reply.push_back(std::uint8_t(seed + 37 * i));
        return reply;
    };
    const QList<std::vector<std::uint8_t>> replies = {
        bytes(13, 1), bytes(13, 90), bytes(40, 3), bytes(40, 200), bytes(40, 17), bytes(13, 5)};
    for (const auto &reply : replies) {
        rig.record.add(1, Outcome::Checksum);
        rig.record.setLastRefused(1, reply, Outcome::Checksum);
        rig.window.refresh();
        QString hex;
        for (const std::uint8_t b : reply)
            hex += QStringLiteral("%1 ").arg(b, 2, 16, QLatin1Char('0')).toUpper();
        // Drops the space after the last byte: 13 bytes make 38 characters, 40 make 119.
        hex.chop(1);
        QCOMPARE(shown->text(), hex);
        peer.setText(hex);
        // Waited for, since the layout may settle only once events are processed. The peer is
        // measured at the width the label has at that moment.
        QTRY_COMPARE(shown->height(), std::max(peer.heightForWidth(shown->width()), caption->height()));
    }
    // The window narrowed after them: the same wrapping a plain label has.
    rig.window.resize(width - 120, 720);
    QTRY_COMPARE(shown->height(), std::max(peer.heightForWidth(shown->width()), caption->height()));
}

void TestDiagnosticsWindow::groupBoxesDrawnAfresh_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("narrower") << QStringLiteral("narrower");
    QTest::newRow("disabled") << QStringLiteral("disabled");
    QTest::newRow("red captions") << QStringLiteral("red captions");
    QTest::newRow("larger face") << QStringLiteral("larger face");
}

// What the screen shows of each group box, after its figures changed and after
// the window changed in a way that changes the box, is what the box draws
// afresh.
void TestDiagnosticsWindow::groupBoxesDrawnAfresh()
{
    QFETCH(QString, change);

    Rig rig;
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
    // Changes the counts, the times and the refused bytes together, then lets the window paint.
    // redraw(3) adds times of 20, 21 and 22 ms and one checksum error, and shows 01 03 03.
    const auto redraw = [&](int endings) {
        for (int i = 0; i < endings; ++i)
            rig.record.add(1, Outcome::Accepted, 0, 8, 20 + i);
        rig.record.add(1, Outcome::Checksum);
        rig.record.setLastRefused(1, {0x01, 0x03, std::uint8_t(endings)}, Outcome::Checksum);
        rig.window.refresh();
        QCoreApplication::processEvents();
    };
    redraw(3);
    redraw(5);
    if (change == QLatin1String("narrower")) {
        rig.window.resize(rig.window.width() - 90, rig.window.height());
    } else if (change == QLatin1String("disabled")) {
        rig.window.setEnabled(false);
    } else if (change == QLatin1String("red captions")) {
        QPalette palette = rig.window.palette();
        palette.setColor(QPalette::WindowText, Qt::red);
        rig.window.setPalette(palette);
    } else {
        QFont font = rig.window.font();
        font.setPointSizeF(font.pointSizeF() + 3);
        rig.window.setFont(font);
    }
    // The change is painted before the figures move again, so the two redraws that follow start
    // from the box in its new state.
    QCoreApplication::processEvents();
    redraw(7);
    redraw(2);

    const QList<QGroupBox *> boxes = rig.window.findChildren<QGroupBox *>();
    // Keeps the loop below from passing because it found no boxes.
    QCOMPARE(boxes.size(), 3);
    // Takes the pixels already on the screen, while grab() below makes the box paint anew. Both go
    // to one format so that they compare pixel by pixel.
    const QImage screen = rig.window.screen()->grabWindow(rig.window.winId()).toImage().convertToFormat(
        QImage::Format_RGB32);
    for (QGroupBox *box : boxes) {
        // What of the box the window's room shows.
        const QRect place = QRect(box->mapTo(&rig.window, QPoint(0, 0)), box->size()) & screen.rect();
        const QImage shown = screen.copy(place);
        // The same rectangle in the box's own coordinates, so a box cut off by the window's edge
        // is compared only where it can be seen.
        const QImage afresh = box->grab(QRect(box->mapFrom(&rig.window, place.topLeft()), place.size()))
                                  .toImage()
                                  .convertToFormat(QImage::Format_RGB32);
        // Has to hold before the loop, which reads both images at the same coordinates.
        QCOMPARE(shown.size(), afresh.size());
        // The largest difference found in a single colour channel, not a sum: one wrong pixel is
        // enough to fail the box.
        int worst = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb a = shown.pixel(x, y), b = afresh.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
            }
        }
        QVERIFY2(worst <= 2, qPrintable(QStringLiteral("%1: a colour off by %2").arg(box->title()).arg(worst)));
    }
}

void TestDiagnosticsWindow::everyControlIsNamed()
{
    Rig rig;
    int named = 0;
    for (QWidget *w : rig.window.findChildren<QWidget *>()) {
        if (!(qobject_cast<QAbstractButton *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QLabel *>(w)
              || qobject_cast<QChartView *>(w) || qobject_cast<QGroupBox *>(w)))
            continue;
        // Asks for the name as an assistive client gets it, which for a label may be its own text
        // and for a group box its title, not only a name set by hand.
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
        QVERIFY(a);
        QVERIFY2(!a->text(QAccessible::Name).isEmpty(), qPrintable(w->metaObject()->className()));
        ++named;
    }
    // Without a least number, a search that met no controls would pass.
    QVERIFY(named > 20);
}

// Supplies main() with the application object that widgets need before they are built.
QTEST_MAIN(TestDiagnosticsWindow)
#include "tst_diagnosticswindow.moc"
