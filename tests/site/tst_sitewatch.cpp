// The watcher's figures in the real engines on 127.0.0.1: node-exporter's
// textfile collector and Prometheus scraping it every second, whose HTTP API
// gives each board's values back under its address, and an MQTT broker fed by
// mosquitto_pub -l from the JSON lines; first the Prometheus text on its own,
// then envpanel-cli watching simulated boards on one line (the tests' bus).
#include "SiteEngine.h"

#include "site/AtomicFile.h"
#include "site/PromText.h"
#include "support/BoardSimProcess.h"
#include "support/PtyBus.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <cmath>
#include <map>

using namespace envpanel;

namespace {

constexpr int deadlineMs = 30000;

using ByAddress = std::map<QString, double>;

SiteValue value(const char *field, const char *text, bool integer)
{
    const std::string f(field);
    return SiteValue{f, "envpanel_test_" + f, f, text, integer};
}

double valueOf(const ByAddress &values, const QString &address, double otherwise = -1)
{
    const auto found = values.find(address);
    return found == values.end() ? otherwise : found->second;
}

// The boards' registers as --fixed sets them, and what they read as: 0x0929 is
// 2345 hundredths of a degree; the board at 200 has no CO2 sensor (0xFFFF).
struct FixedBoard {
    int address;
    const char *registers;
    double temperature, humidity, illuminance;
    std::optional<double> co2;
};
const FixedBoard fixedBoards[] = {
    {1, "0929,11D7,0064,01C2", 23.45, 45.67, 100, 450},
    {7, "0834,1388,00C8,0320", 21.00, 50.00, 200, 800},
    {200, "0708,0FA0,012C,FFFF", 18.00, 40.00, 300, std::nullopt},
};

// Simulated boards on one bus.
class Line
{
public:
    bool start(const QList<QStringList> &boards, QString *why)
    {
        for (const QStringList &arguments : boards) {
            m_sims.push_back(std::make_unique<BoardSimProcess>());
            if (!m_sims.back()->start(arguments)) {
                *why = m_sims.back()->errorString();
                return false;
            }
            if (!m_bus.attach(m_sims.back()->devicePath())) {
                *why = QStringLiteral("the bus cannot open ") + m_sims.back()->devicePath();
                return false;
            }
        }
        return m_bus.start();
    }
    QString device() const { return m_bus.devicePath(); }
    bool unplug(int index) { return m_bus.detach(m_sims.at(std::size_t(index))->devicePath()); }
    bool plugIn(int index) { return m_bus.attach(m_sims.at(std::size_t(index))->devicePath()); }

private:
    std::vector<std::unique_ptr<BoardSimProcess>> m_sims;
    PtyBus m_bus;
};

// The three fixed boards on one line.
QList<QStringList> fixedBoardArguments()
{
    QList<QStringList> boards;
    for (const FixedBoard &b : fixedBoards)
        boards << QStringList{QStringLiteral("--address"), QString::number(b.address), QStringLiteral("--fixed"),
                              QString::fromLatin1(b.registers)};
    return boards;
}

// The watcher, its output lines kept as they come.
class Watcher
{
public:
    ~Watcher()
    {
        if (m_cli.state() != QProcess::NotRunning) {
            m_cli.terminate();
            m_cli.waitForFinished(10000);
        }
    }
    // Its standard output into another's standard input; before that one starts.
    void pipeTo(QProcess *other) { m_cli.setStandardOutputProcess(other); }
    void start(const QStringList &arguments) { m_cli.start(QStringLiteral(ENVPANEL_CLI_PATH), arguments); }
    // Its standard output (unless piped on) and error so far.
    QString out()
    {
        // Whatever the pipe holds by now, not only what the event loop took.
        m_cli.waitForReadyRead(0);
        m_out += QString::fromUtf8(m_cli.readAllStandardOutput());
        return m_out;
    }
    QString err()
    {
        // Also while the test blocks on another process: what the pipe holds.
        const QProcess::ProcessChannel was = m_cli.readChannel();
        m_cli.setReadChannel(QProcess::StandardError);
        m_cli.waitForReadyRead(0);
        m_cli.setReadChannel(was);
        m_err += QString::fromUtf8(m_cli.readAllStandardError());
        return m_err;
    }
    // SIGTERM, as the service manager stops it: status 0 once it has read.
    int stop()
    {
        m_cli.terminate();
        if (!m_cli.waitForFinished(10000))
            return -1;
        return m_cli.exitStatus() == QProcess::NormalExit ? m_cli.exitCode() : -1;
    }

private:
    QProcess m_cli;
    QString m_out;
    QString m_err;
};

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestSiteWatch : public QObject
{
    Q_OBJECT

    QTemporaryDir m_textfiles;
    std::unique_ptr<SiteEngine> m_exporter;
    std::unique_ptr<SiteEngine> m_prometheus;
    std::unique_ptr<SiteEngine> m_broker;

    QString promFile() const { return m_textfiles.filePath(QStringLiteral("line.prom")); }

    // The collector has had no fault reading any file written.
    void verifyNoScrapeError()
    {
        const ByAddress errors = m_prometheus->byAddress(QStringLiteral("node_textfile_scrape_error"));
        QCOMPARE(errors, (ByAddress{{QString(), 0}}));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_textfiles.isValid());
        QFile::setPermissions(m_textfiles.path(), QFile::permissions(m_textfiles.path()) | QFile::ReadOther | QFile::ExeOther);
        m_exporter = SiteEngine::nodeExporter(m_textfiles.path());
        QVERIFY2(m_exporter->start(), qPrintable(m_exporter->failure()));
        m_prometheus = SiteEngine::prometheus(m_exporter->port());
        QVERIFY2(m_prometheus->start(), qPrintable(m_prometheus->failure()));
        m_broker = SiteEngine::mosquitto();
        QVERIFY2(m_broker->start(), qPrintable(m_broker->failure()));
    }
    void cleanup()
    {
        // The next test's line is another; its old figures go with the file.
        QFile::remove(promFile());
    }
    void cleanupTestCase()
    {
        m_broker.reset();
        m_prometheus.reset();
        m_exporter.reset();
    }

    // The text as written reaches Prometheus whole: every board's values under
    // its address, a board without a sensor without that value, the histogram
    // as Prometheus reads histograms, and the collector finds no fault.
    void textReachesPrometheus()
    {
        std::vector<SiteBoard> boards(2);
        boards[0] = {1, true, 1735632000123, {value("temperature", "23.45", false), value("co2", "450", true)}};
        boards[1] = {7, true, 1735632000456, {value("temperature", "-5.2", false)}};
        LineRecord record;
        record.add(1, Outcome::Accepted, 0, 0.5, 0.7);
        record.add(1, Outcome::Accepted, 0, 1.5, 2.0);
        record.add(1, Outcome::Accepted, 0, 20, 30);
        record.add(7, Outcome::Checksum);
        QString error;
        QVERIFY2(writeFileAtomically(promFile(),
                                     QByteArray::fromStdString(promText("COM1", boards, record)), &error),
                 qPrintable(error));

        const ByAddress temperatures{{QStringLiteral("1"), 23.45}, {QStringLiteral("7"), -5.2}};
        QTRY_VERIFY_WITH_TIMEOUT(m_prometheus->byAddress(QStringLiteral("envpanel_test_temperature")) == temperatures,
                                 deadlineMs);
        QCOMPARE(m_prometheus->byAddress(QStringLiteral("envpanel_test_co2")),
                 (ByAddress{{QStringLiteral("1"), 450}}));
        QCOMPARE(m_prometheus->byAddress(QStringLiteral("envpanel_request_outcomes_total{outcome=\"checksum\"}")),
                 (ByAddress{{QStringLiteral("1"), 0}, {QStringLiteral("7"), 1}}));
        QCOMPARE(m_prometheus->byAddress(QStringLiteral("envpanel_response_seconds_count")),
                 (ByAddress{{QStringLiteral("1"), 3}, {QStringLiteral("7"), 0}}));
        // The median of 0.7, 2 and 30 ms lies in the bucket from 1.78 to 3.16 ms.
        const auto median = m_prometheus->byAddress(QStringLiteral("histogram_quantile(0.5, envpanel_response_seconds_bucket{address=\"1\"})"));
        QCOMPARE(median.size(), std::size_t(1));
        QVERIFY2(median.at(QStringLiteral("1")) > 0.00177 && median.at(QStringLiteral("1")) <= 0.00317,
                 qPrintable(QString::number(median.at(QStringLiteral("1")))));
        QCOMPARE(m_prometheus->byAddress(QStringLiteral("node_textfile_scrape_error")),
                 (ByAddress{{QString(), 0}}));
    }

    // Three boards at 1, 7 and 200, read in one run: each one's values reach
    // Prometheus and the broker under its address, and a sensor not fitted
    // is no value at all.
    void boardsReachPrometheusAndBroker()
    {
        Line line;
        QString why;
        QVERIFY2(line.start(fixedBoardArguments(), &why), qPrintable(why));

        // The subscriber first, so that no message goes by before it listens.
        const QString port = QString::number(m_broker->port());
        QProcess subscriber;
        // Line-buffered, so that its SUBACK is seen while it runs.
        subscriber.start(QStringLiteral("stdbuf"), {QStringLiteral("-oL"), QStringLiteral("mosquitto_sub"), QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
                                                          QStringLiteral("-p"), port, QStringLiteral("-t"),
                                                          QStringLiteral("site/envpanel"), QStringLiteral("-C"),
                                                          QStringLiteral("6"), QStringLiteral("-d")});
        QByteArray received;
        QTRY_VERIFY_WITH_TIMEOUT((received += subscriber.readAllStandardOutput()).contains("SUBACK"), deadlineMs);

        Watcher watcher;
        QProcess publisher;
        watcher.pipeTo(&publisher);
        publisher.start(QStringLiteral("mosquitto_pub"), {QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
                                                         QStringLiteral("-p"), port, QStringLiteral("-t"),
                                                         QStringLiteral("site/envpanel"), QStringLiteral("-l")});
        watcher.start({QStringLiteral("--port"), line.device(), QStringLiteral("read"), QStringLiteral("--address"),
                       QStringLiteral("1,7,200"), QStringLiteral("--count"), QStringLiteral("0"),
                       QStringLiteral("--interval"), QStringLiteral("500"), QStringLiteral("--format"),
                       QStringLiteral("json"), QStringLiteral("--prom-file"), promFile()});

        // Two rounds' lines, as the broker handed them on.
        QVERIFY2(subscriber.waitForFinished(deadlineMs), qPrintable(watcher.err()));
        received += subscriber.readAllStandardOutput();
        std::map<int, QJsonObject> lastByStation;
        int messages = 0;
        for (const QByteArray &text : received.split('\n')) {
            if (!text.startsWith('{'))
                continue;
            const QJsonObject o = QJsonDocument::fromJson(text).object();
            lastByStation[o.value(QStringLiteral("station")).toInt()] = o;
            ++messages;
        }
        QCOMPARE(messages, 6);
        QCOMPARE(lastByStation.size(), std::size_t(3));
        for (const FixedBoard &b : fixedBoards) {
            const QJsonObject o = lastByStation[b.address];
            QCOMPARE(o.value(QStringLiteral("temperature_c")).toDouble(), b.temperature);
            QCOMPARE(o.value(QStringLiteral("humidity_rh")).toDouble(), b.humidity);
            QCOMPARE(o.value(QStringLiteral("illuminance_lux")).toDouble(), b.illuminance);
            if (b.co2)
                QCOMPARE(o.value(QStringLiteral("co2_ppm")).toDouble(), *b.co2);
            else
                QVERIFY2(o.value(QStringLiteral("co2_ppm")).isNull(), qPrintable(QJsonDocument(o).toJson()));
        }

        // Prometheus, through the collector.
        const QString device = QStringLiteral("{port=\"%1\"}").arg(line.device());
        ByAddress temperatures, humidities, illuminances, co2;
        for (const FixedBoard &b : fixedBoards) {
            temperatures[QString::number(b.address)] = b.temperature;
            humidities[QString::number(b.address)] = b.humidity;
            illuminances[QString::number(b.address)] = b.illuminance;
            if (b.co2)
                co2[QString::number(b.address)] = *b.co2;
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_prometheus->byAddress("envpanel_temperature_celsius" + device), temperatures,
                                  deadlineMs);
        QCOMPARE(m_prometheus->byAddress("envpanel_humidity_percent" + device), humidities);
        QCOMPARE(m_prometheus->byAddress("envpanel_illuminance_lux" + device), illuminances);
        QCOMPARE(m_prometheus->byAddress("envpanel_co2_ppm" + device), co2);
        QCOMPARE(m_prometheus->byAddress("envpanel_up" + device),
                 (ByAddress{{QStringLiteral("1"), 1}, {QStringLiteral("7"), 1}, {QStringLiteral("200"), 1}}));
        verifyNoScrapeError();

        // Every file written is one promtool accepts: a few rounds' worth.
        QByteArray last;
        for (int files = 0; files < 3; ++files) {
            QByteArray text;
            QTRY_VERIFY_WITH_TIMEOUT((text = readFile(promFile())) != last && !text.isEmpty(), deadlineMs);
            const auto [status, said] = SiteEngine::promtoolCheck(text);
            QVERIFY2(status == 0, qPrintable(said + QStringLiteral("\n") + QString::fromUtf8(text)));
            last = text;
        }
        QCOMPARE(watcher.stop(), 0);
        publisher.waitForFinished(10000);
    }

    // A board that garbles every tenth reply: its checksum counter in
    // Prometheus is a tenth of its requests.
    void checksumCounterIsATenth()
    {
        Line line;
        QString why;
        QVERIFY2(line.start({{QStringLiteral("--address"), QStringLiteral("7"), QStringLiteral("--fault-every"),
                              QStringLiteral("10"), QStringLiteral("--bad-crc")}}, &why),
                 qPrintable(why));
        Watcher watcher;
        // Each request sent once: the record counts a request by how it ended.
        watcher.start({QStringLiteral("--port"), line.device(), QStringLiteral("--timeout"), QStringLiteral("50"),
                       QStringLiteral("--retries"), QStringLiteral("0"),
                       QStringLiteral("read"), QStringLiteral("--address"), QStringLiteral("7"),
                       QStringLiteral("--count"), QStringLiteral("0"), QStringLiteral("--interval"),
                       QStringLiteral("20"), QStringLiteral("--format"), QStringLiteral("influx"),
                       QStringLiteral("--prom-file"), promFile()});
        const QString selector = QStringLiteral("{port=\"%1\",address=\"7\"}").arg(line.device());
        QTRY_VERIFY_WITH_TIMEOUT(valueOf(m_prometheus->byAddress("envpanel_requests_total" + selector), QStringLiteral("7")) >= 60,
                                 deadlineMs);
        // Both figures from one scrape: the same instant, a second ago.
        const double at = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - 1.0;
        const double requests = m_prometheus->byAddress("envpanel_requests_total" + selector, at).at(QStringLiteral("7"));
        const ByAddress checksum = m_prometheus->byAddress(
            QStringLiteral("envpanel_request_outcomes_total{port=\"%1\",address=\"7\",outcome=\"checksum\"}").arg(line.device()),
            at);
        QCOMPARE(checksum.at(QStringLiteral("7")), std::floor(requests / 10));
        verifyNoScrapeError();
        // The influx lines carry the address as a tag.
        QVERIFY2(watcher.out().contains(QStringLiteral("envpanel,port=%1,address=7 temperature=").arg(line.device())),
                 qPrintable(watcher.out().left(500)));
        QCOMPARE(watcher.stop(), 0);
    }

    // A board taken off the line: within two rounds its silent counter rises
    // and its readiness falls, it is reported once, the others keep coming,
    // and its return is reported once.
    void silentBoardShowsWithinTwoRounds()
    {
        Line line;
        QString why;
        QVERIFY2(line.start(fixedBoardArguments(), &why), qPrintable(why));
        Watcher watcher;
        watcher.start({QStringLiteral("--port"), line.device(), QStringLiteral("--timeout"), QStringLiteral("50"),
                       QStringLiteral("--retries"), QStringLiteral("0"), QStringLiteral("read"),
                       QStringLiteral("--address"), QStringLiteral("1,7,200"), QStringLiteral("--count"),
                       QStringLiteral("0"), QStringLiteral("--interval"), QStringLiteral("1000"),
                       QStringLiteral("--prom-file"), promFile()});
        const QString port = QStringLiteral("port=\"%1\"").arg(line.device());
        const ByAddress allUp{{QStringLiteral("1"), 1}, {QStringLiteral("7"), 1}, {QStringLiteral("200"), 1}};
        QTRY_COMPARE_WITH_TIMEOUT(m_prometheus->byAddress("envpanel_up{" + port + "}"), allUp, deadlineMs);
        const QString silent = "envpanel_request_outcomes_total{" + port + ",outcome=\"silent\",address=\"200\"}";
        QCOMPARE(valueOf(m_prometheus->byAddress(silent), QStringLiteral("200")), 0.0);

        // Rounds are counted by board 1's lines.
        const auto roundsSoFar = [&watcher] { return int(watcher.out().count(QStringLiteral("address 1 "))); };
        QVERIFY(line.unplug(2));
        const int unplugged = roundsSoFar();
        QTRY_VERIFY_WITH_TIMEOUT(readFile(promFile()).contains(QStringLiteral("envpanel_up{%1,address=\"200\"} 0").arg(port).toUtf8()),
                                 deadlineMs);
        QVERIFY2(roundsSoFar() - unplugged <= 2, qPrintable(watcher.out()));
        QTRY_COMPARE_WITH_TIMEOUT(m_prometheus->byAddress("envpanel_up{" + port + "}"),
                                  (ByAddress{{QStringLiteral("1"), 1}, {QStringLiteral("7"), 1}, {QStringLiteral("200"), 0}}),
                                  deadlineMs);
        QVERIFY(valueOf(m_prometheus->byAddress(silent), QStringLiteral("200")) >= 1);
        // Its values are gone, the others' stay.
        QCOMPARE(m_prometheus->byAddress("envpanel_temperature_celsius{" + port + "}"),
                 (ByAddress{{QStringLiteral("1"), 23.45}, {QStringLiteral("7"), 21.00}}));

        // Two more rounds: the others keep coming, the silence is said once.
        const auto readingsOfSeven = [&watcher] { return int(watcher.out().count(QStringLiteral("address 7 "))); };
        const int before = roundsSoFar();
        const int beforeSeven = readingsOfSeven();
        QTRY_VERIFY_WITH_TIMEOUT(roundsSoFar() >= before + 2 && readingsOfSeven() >= beforeSeven + 2, deadlineMs);
        QCOMPARE(watcher.err().count(QStringLiteral("address 200")), 1);

        QVERIFY(line.plugIn(2));
        QTRY_COMPARE_WITH_TIMEOUT(m_prometheus->byAddress("envpanel_up{" + port + "}"), allUp, deadlineMs);
        QTRY_COMPARE_WITH_TIMEOUT(watcher.err().count(QStringLiteral("address 200")), 2, deadlineMs);
        QVERIFY2(watcher.err().contains(QStringLiteral("address 200: answers again")), qPrintable(watcher.err()));
        verifyNoScrapeError();
        QCOMPARE(watcher.stop(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSiteWatch)
#include "tst_sitewatch.moc"
