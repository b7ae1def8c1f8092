// The watcher's figures in the real engines on 127.0.0.1: node-exporter's
// textfile collector reads the file, Prometheus scrapes it every second, and
// its HTTP API gives each board's values back under the board's address.
#include "SiteEngine.h"

#include "site/AtomicFile.h"
#include "site/PromText.h"

#include <QJsonObject>
#include <QTest>

using namespace envpanel;

namespace {

constexpr int scrapedMs = 20000; // a few scrapes at one a second, on a busy machine

// The instant values of a query by the address label.
std::map<QString, double> byAddress(const SiteEngine &prometheus, const QString &expression)
{
    std::map<QString, double> out;
    const std::optional<QJsonArray> result = prometheus.query(expression);
    if (!result)
        return out;
    for (const QJsonValue &series : *result) {
        const QJsonObject o = series.toObject();
        const QString address = o.value(QStringLiteral("metric")).toObject().value(QStringLiteral("address")).toString();
        out[address] = o.value(QStringLiteral("value")).toArray().at(1).toString().toDouble();
    }
    return out;
}

SiteValue value(const char *field, const char *text, bool integer)
{
    const std::string f(field);
    return SiteValue{f, "envpanel_test_" + f, f, text, integer};
}

} // namespace

class TestSiteEngines : public QObject
{
    Q_OBJECT

    QTemporaryDir m_textfiles;
    std::unique_ptr<SiteEngine> m_exporter;
    std::unique_ptr<SiteEngine> m_prometheus;

private slots:
    void initTestCase()
    {
        QVERIFY(m_textfiles.isValid());
        // The collector runs as a user of its own in a real site.
        QFile::setPermissions(m_textfiles.path(), QFile::permissions(m_textfiles.path()) | QFile::ReadOther | QFile::ExeOther);
        m_exporter = SiteEngine::nodeExporter(m_textfiles.path());
        QVERIFY2(m_exporter->start(), qPrintable(m_exporter->failure()));
        m_prometheus = SiteEngine::prometheus(m_exporter->port());
        QVERIFY2(m_prometheus->start(), qPrintable(m_prometheus->failure()));
    }
    void cleanupTestCase()
    {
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
        QVERIFY2(writeFileAtomically(m_textfiles.filePath(QStringLiteral("line.prom")),
                                     QByteArray::fromStdString(promText("COM1", boards, record)), &error),
                 qPrintable(error));

        const std::map<QString, double> temperatures{{QStringLiteral("1"), 23.45}, {QStringLiteral("7"), -5.2}};
        QTRY_VERIFY_WITH_TIMEOUT(byAddress(*m_prometheus, QStringLiteral("envpanel_test_temperature")) == temperatures,
                                 scrapedMs);
        QCOMPARE(byAddress(*m_prometheus, QStringLiteral("envpanel_test_co2")),
                 (std::map<QString, double>{{QStringLiteral("1"), 450}}));
        QCOMPARE(byAddress(*m_prometheus, QStringLiteral("envpanel_request_outcomes_total{outcome=\"checksum\"}")),
                 (std::map<QString, double>{{QStringLiteral("1"), 0}, {QStringLiteral("7"), 1}}));
        QCOMPARE(byAddress(*m_prometheus, QStringLiteral("envpanel_response_seconds_count")),
                 (std::map<QString, double>{{QStringLiteral("1"), 3}, {QStringLiteral("7"), 0}}));
        // The median of 0.7, 2 and 30 ms lies in the bucket from 1.78 to 3.16 ms.
        const auto median = byAddress(*m_prometheus, QStringLiteral("histogram_quantile(0.5, envpanel_response_seconds_bucket{address=\"1\"})"));
        QCOMPARE(median.size(), std::size_t(1));
        QVERIFY2(median.at(QStringLiteral("1")) > 0.00177 && median.at(QStringLiteral("1")) <= 0.00317,
                 qPrintable(QString::number(median.at(QStringLiteral("1")))));
        QCOMPARE(byAddress(*m_prometheus, QStringLiteral("node_textfile_scrape_error")),
                 (std::map<QString, double>{{QString(), 0}}));
    }
};

QTEST_GUILESS_MAIN(TestSiteEngines)
#include "tst_siteengines.moc"
