// What read says of the line when it ends, and the report of check: the
// figures a technician reads, worded as the issue that asked for them shows.
#include "cli/LineSummary.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace envpanel;

namespace {

// Builds the figures from bare counts, which the caller has to keep consistent, since nothing here
// checks that the outcomes add up to the requests. Whatever it does not set, such as the reply
// times, stays as LineFigures initialises it, so a test that needs those sets them itself.
LineFigures figures(std::uint64_t requests, std::uint64_t accepted, std::uint64_t silent, std::uint64_t checksum)
{
    LineFigures f;
    f.station.requests = requests;
    f.station.outcomes[std::size_t(Outcome::Accepted)] = accepted;
    f.station.outcomes[std::size_t(Outcome::Silent)] = silent;
    f.station.outcomes[std::size_t(Outcome::Checksum)] = checksum;
    return f;
}

} // namespace

// Qt Test runs the private slots in the order declared. Before a slot it calls the one of the same
// name ending in _data, if there is one, and then runs the slot once for each row, so the two
// names have to change together.
class TestLineSummary : public QObject
{
    Q_OBJECT

private slots:
    void summary_data();
    void summary();
    void figuresFromTheRecord();
    void lateRepliesTold_data();
    void lateRepliesTold();
    void passes_data();
    void passes();
    void jsonReport();
    void textReport();
};

// Failures and retries that are zero are left out of the expected line, a count of one takes the
// singular, and the times follow a semicolon. In "two thirds", 2 of 3 is 66.67 %, shown as 66.7 %,
// and the 4 retries do not add to the 3 requests.
void TestLineSummary::summary_data()
{
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("accepted");
    QTest::addColumn<int>("silent");
    QTest::addColumn<int>("checksum");
    QTest::addColumn<int>("exception2");
    QTest::addColumn<int>("retries");
    QTest::addColumn<QString>("line");

    // The example of the request for it, word for word.
    QTest::newRow("as asked") << 200 << 198 << 1 << 1 << 0 << 0
                              << "COM1 address 1: 200 requests, 198 replies (99.0 %), 1 silent, 1 checksum; "
                                 "reply p50 26.1 ms, p99 27.9 ms, wire 25.5 ms";
    QTest::newRow("one of each") << 1 << 1 << 0 << 0 << 0 << 1
                                 << "COM1 address 1: 1 request, 1 reply (100.0 %), 1 retry; "
                                    "reply p50 26.1 ms, p99 27.9 ms, wire 25.5 ms";
    QTest::newRow("refused") << 3 << 0 << 0 << 0 << 3 << 0
                             << "COM1 address 1: 3 requests, 0 replies (0.0 %), 3 exceptions (code 2)";
    // With no requests there is no ratio to take: the share has to read 0.0 % and not come from a
    // division by zero.
    QTest::newRow("nothing asked") << 0 << 0 << 0 << 0 << 0 << 0 << "COM1 address 1: 0 requests, 0 replies (0.0 %)";
    QTest::newRow("two thirds") << 3 << 2 << 1 << 0 << 0 << 4
                                << "COM1 address 1: 3 requests, 2 replies (66.7 %), 1 silent, 4 retries; "
                                   "reply p50 26.1 ms, p99 27.9 ms, wire 25.5 ms";
}

void TestLineSummary::summary()
{
    QFETCH(int, requests);
    QFETCH(int, accepted);
    QFETCH(int, silent);
    QFETCH(int, checksum);
    QFETCH(int, exception2);
    QFETCH(int, retries);
    QFETCH(QString, line);
    LineFigures f = figures(requests, accepted, silent, checksum);
    // The refusals go in both as an outcome and under their exception code, with the same number,
    // because the expected line gives the count and the code: "3 exceptions (code 2)".
    if (exception2 > 0) {
        f.station.outcomes[std::size_t(Outcome::Exception)] = exception2;
        f.station.exceptions[2] = exception2;
    }
    f.retries = retries;
    // Rows without a reply leave the times unset, and their expected lines have no part for them.
    // maxMs is set as well, but 28.0 does not appear in the line.
    if (accepted > 0) {
        f.p50Ms = 26.1;
        f.p99Ms = 27.9;
        f.maxMs = 28.0;
        f.station.replyWireMs = 25.5;
    }
    QCOMPARE(QString::fromStdString(summaryLine("COM1", 1, f)), line);
}

void TestLineSummary::figuresFromTheRecord()
{
    LineRecord record;
    for (int i = 0; i < 9; ++i)
        record.add(1, Outcome::Accepted, 0, 5.0, 17.0);
    // The failed request is added without times. It lowers the share to 9 of 10, 90.0 %, but must
    // not shift the quantiles of the nine replies.
    record.add(1, Outcome::Checksum);
    // The three wire times differ so that a mix-up would show: the second, 13.54, has to come back
    // as replyWireMs.
    record.setWireTimes(1, 8.33, 13.54, 3.65);
    const LineFigures f = lineFigures(record.stations().at(1));
    QCOMPARE(f.requests(), 10u);
    QCOMPARE(f.count(Outcome::Accepted), 9u);
    QCOMPARE(f.count(Outcome::Checksum), 1u);
    QCOMPARE(f.share(Outcome::Accepted), 90.0);
    // Nine times of 17 ms: every quantile is 17 ms.
    QVERIFY(f.p50Ms && f.p99Ms && f.maxMs);
    // QVERIFY leaves the slot when it fails, so the optional times are not dereferenced here
    // unless they hold a value.
    QCOMPARE(*f.p50Ms, 17.0);
    QCOMPARE(*f.maxMs, 17.0);
    QCOMPARE(f.station.replyWireMs, 13.54);
}

// The limit is inclusive: 90 of 100 is 90.0 %, which meets 90.0 but not 90.5. With no requests the
// check fails even at a limit of 0, while 5 requests without a reply pass at that limit.
void TestLineSummary::passes_data()
{
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("accepted");
    QTest::addColumn<double>("minSuccess");
    QTest::addColumn<bool>("passed");
    QTest::newRow("all") << 100 << 100 << 100.0 << true;
    QTest::newRow("one missing") << 100 << 99 << 100.0 << false;
    QTest::newRow("90 of 100, 90 enough") << 100 << 90 << 90.0 << true;
    QTest::newRow("90 of 100, 90.5 not") << 100 << 90 << 90.5 << false;
    QTest::newRow("none asked") << 0 << 0 << 0.0 << false;
    QTest::newRow("none taken, 0 asked") << 5 << 0 << 0.0 << true;
}

void TestLineSummary::passes()
{
    QFETCH(int, requests);
    QFETCH(int, accepted);
    QFETCH(double, minSuccess);
    QFETCH(bool, passed);
    CheckSetting setting;
    setting.minSuccess = minSuccess;
    // Whatever was not accepted is counted as silent, so the outcomes add up to the requests: 100
    // and 99 leave 1 silent.
    QCOMPARE(checkPassed(setting, figures(requests, accepted, requests - accepted, 0)), passed);
}

void TestLineSummary::jsonReport()
{
    // The quotes in the port name have to be escaped, or the report would not parse. The limit of
    // 90 is exactly what the 90 of 100 below reach, so this report passes.
    CheckSetting setting{"COM3 (/dev/ttyS2) \"x\"", 19200, 7, "2026-12-31T09:05:49.616+00:00", 90};
    LineFigures f = figures(100, 90, 0, 10);
    f.p50Ms = 17.78;
    f.p95Ms = f.p99Ms = f.maxMs = 18.1;
    f.station.replyWireMs = 6.77;
    const QString text = QString::fromStdString(checkReport(OutputFormat::Json, setting, f));
    QVERIFY(!text.contains('\n'));
    QJsonParseError error;
    const QJsonObject report = QJsonDocument::fromJson(text.toUtf8(), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(report.value("port").toString(), QStringLiteral("COM3 (/dev/ttyS2) \"x\""));
    QCOMPARE(report.value("baud").toInt(), 19200);
    QCOMPARE(report.value("address").toInt(), 7);
    QCOMPARE(report.value("requests").toInt(), 100);
    QCOMPARE(report.value("accepted").toInt(), 90);
    QCOMPARE(report.value("checksum").toInt(), 10);
    QCOMPARE(report.value("reply_ms").toObject().value("p50").toDouble(), 17.78);
    QCOMPARE(report.value("passed").toBool(), true);
    // No reply at all: no times, and no pass.
    const QJsonObject none = QJsonDocument::fromJson(
            QByteArray::fromStdString(checkReport(OutputFormat::Json, setting, figures(3, 0, 3, 0)))).object();
    // A missing key would give an undefined value, for which isNull() is false, so this also
    // requires p50 to be written out as null.
    QVERIFY(none.value("reply_ms").toObject().value("p50").isNull());
    QCOMPARE(none.value("passed").toBool(), false);
}

void TestLineSummary::textReport()
{
    CheckSetting setting{"/dev/ttyUSB0", 9600, 1, "2026-12-31T09:05:49.616+00:00", 100};
    LineFigures f = figures(100, 90, 0, 10);
    f.p50Ms = 17.8;
    f.p95Ms = f.p99Ms = f.maxMs = 18.1;
    // The split keeps empty parts, so a line break at the end of the report would make the last
    // line empty and fail the check of the result.
    const QStringList lines = QString::fromStdString(checkReport(OutputFormat::Text, setting, f)).split('\n');
    QCOMPARE(lines.first(), QStringLiteral("Line check of /dev/ttyUSB0 at 9600 baud, address 1, from 2026-12-31T09:05:49.616+00:00"));
    // Whole lines are compared, spaces included, so a change to the column widths of the report
    // shows up here.
    QVERIFY(lines.contains(QStringLiteral("accepted                        90    90.0 %")));
    QVERIFY(lines.contains(QStringLiteral("checksum                        10    10.0 %")));
    QCOMPARE(lines.last(), QStringLiteral("result                    failed: 90.0 % accepted, 100.0 % needed"));
}

// Replies that came after their request had ended: how many, and how late as
// --timeout counts (the median), with what to do about it.
void TestLineSummary::lateRepliesTold_data()
{
    QTest::addColumn<QList<double>>("lateMs");
    QTest::addColumn<QString>("line");

    // The median of 54, 55 and 56 is 55. A late reply does not turn its request into an accepted
    // one: the line still says 0 replies and 3 silent.
    QTest::newRow("three, about 55 ms") << QList<double>{54.0, 55.0, 56.0}
                                        << "COM1 address 1: 3 requests, 0 replies (0.0 %), 3 silent; "
                                           "3 late replies, about 55 ms: raise --timeout";
    QTest::newRow("one, 120 ms") << QList<double>{120.0}
                                 << "COM1 address 1: 3 requests, 0 replies (0.0 %), 3 silent; "
                                    "1 late reply, about 120 ms: raise --timeout";
    QTest::newRow("none") << QList<double>{} << "COM1 address 1: 3 requests, 0 replies (0.0 %), 3 silent";
}

void TestLineSummary::lateRepliesTold()
{
    QFETCH(QList<double>, lateMs);
    QFETCH(QString, line);

    LineRecord record;
    for (int i = 0; i < 3; ++i)
        record.add(1, Outcome::Silent);
    for (const double ms : lateMs)
        record.addLate(1, ms);
    QCOMPARE(QString::fromStdString(summaryLine("COM1", 1, lineFigures(record.stations().at(1)))), line);
}

// No application object is created, so tests added here cannot rely on an event loop.
QTEST_APPLESS_MAIN(TestLineSummary)
#include "tst_linesummary.moc"
