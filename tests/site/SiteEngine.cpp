/*
 * Runs monitoring programs as child processes for tests and reads values back from Prometheus. A
 * factory builds the object, whose constructor has already resolved the program and picked the
 * port, then writes any configuration into the temporary folder and fills the arguments. Nothing
 * is launched before start(), which gathers the child's output until the ready text appears;
 * query() and byAddress() need that to have succeeded. failure() reports from the same log, and
 * the destructor stops the child. promtoolCheck() stands apart: it runs one short-lived process of
 * its own.
 */
#include "SiteEngine.h"

#include "support/SystemProgram.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTest>

namespace envpanel {

namespace {

// Spent up to twice in start(): once for the launch, once for the ready text.
constexpr int readyMs = 30000;
constexpr int queryMs = 10000;

// A short write counts as failure too, since write() returns the bytes it took, or -1.
bool writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

} // namespace

SiteEngine::SiteEngine(QString program, QString readyText)
    : m_program(std::move(program)), m_readyText(std::move(readyText)), m_port(freePort())
{
    // With an empty result the bare name stays, and QProcess looks it up along PATH.
    const QString found = systemProgram(m_program);
    if (!found.isEmpty())
        m_program = found;
    // Merged, so that start() finds the ready text whichever stream the program logs to.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

SiteEngine::~SiteEngine()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Asks first and kills only after 10 s. This runs before the members are destroyed, so the
    // child is stopped before m_dir deletes the folder it works in.
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

// Binding to port 0 lets the system choose a number. The probe closes on return, which lets the
// engine bind that number itself. 0 means none was found, and start() refuses it.
quint16 SiteEngine::freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

std::unique_ptr<SiteEngine> SiteEngine::nodeExporter(const QString &textfileDir)
{
    // The constructor is private and out of reach for std::make_unique, hence the plain new.
    std::unique_ptr<SiteEngine> e(new SiteEngine(QStringLiteral("prometheus-node-exporter"),
                                                 QStringLiteral("msg=\"Listening on\"")));
    e->m_arguments = {QStringLiteral("--collector.disable-defaults"), QStringLiteral("--collector.textfile"),
                      QStringLiteral("--collector.textfile.directory"), textfileDir,
                      QStringLiteral("--web.listen-address"), QStringLiteral("127.0.0.1:%1").arg(e->m_port)};
    return e;
}

std::unique_ptr<SiteEngine> SiteEngine::prometheus(quint16 targetPort)
{
    std::unique_ptr<SiteEngine> e(new SiteEngine(QStringLiteral("prometheus"),
                                                 QStringLiteral("Server is ready to receive web requests.")));
    // Configuration and database both lie in the object's own folder, so each instance starts with
    // no earlier samples.
    const QString config = e->m_dir.filePath(QStringLiteral("prometheus.yml"));
    writeText(config, QStringLiteral("global:\n"
                                     "  scrape_interval: 1s\n"
                                     "  evaluation_interval: 1s\n"
                                     "scrape_configs:\n"
                                     "  - job_name: site\n"
                                     "    static_configs:\n"
                                     "      - targets: ['127.0.0.1:%1']\n")
                          .arg(targetPort).toUtf8());
    e->m_arguments = {QStringLiteral("--config.file"), config,
                      QStringLiteral("--storage.tsdb.path"), e->m_dir.filePath(QStringLiteral("data")),
                      QStringLiteral("--web.listen-address"), QStringLiteral("127.0.0.1:%1").arg(e->m_port)};
    return e;
}

std::unique_ptr<SiteEngine> SiteEngine::mosquitto()
{
    std::unique_ptr<SiteEngine> e(new SiteEngine(QStringLiteral("mosquitto"), QStringLiteral(" running")));
    const QString config = e->m_dir.filePath(QStringLiteral("mosquitto.conf"));
    // log_dest stderr is needed by start(), which looks for the ready text in the child's output.
    writeText(config, QStringLiteral("listener %1 127.0.0.1\n"
                                     "allow_anonymous true\n"
                                     "persistence false\n"
                                     "log_dest stderr\n")
                          .arg(e->m_port).toUtf8());
    // Started as root, it runs as its own user, which must read the file.
    QFile::setPermissions(e->m_dir.path(), QFile::permissions(e->m_dir.path()) | QFile::ReadOther | QFile::ExeOther);
    // QTemporaryDir makes its folder for the owner alone. The execute bit set above lets another
    // user enter it, the read bit here lets that user open the file.
    QFile::setPermissions(config, QFile::permissions(config) | QFile::ReadOther);
    e->m_arguments = {QStringLiteral("-c"), config};
    return e;
}

bool SiteEngine::start()
{
    if (!m_dir.isValid() || m_port == 0) {
        m_log = QStringLiteral("no temporary folder or no free port");
        return false;
    }
    m_process.start(m_program, m_arguments);
    if (!m_process.waitForStarted(readyMs))
        return false;
    // An early exit also ends the wait, so a program that rejects its arguments fails at once and
    // not after 30 s; the state check at the end turns that case into false.
    return QTest::qWaitFor([this] {
        // Appended, because the ready text may arrive split over two reads.
        m_log += QString::fromUtf8(m_process.readAll());
        return m_log.contains(m_readyText) || m_process.state() == QProcess::NotRunning;
    }, readyMs) && m_process.state() == QProcess::Running;
}

QString SiteEngine::failure() const
{
    // The log goes in last, so a percent sign in it is not taken for a marker. readAll() drains
    // the output: a second call no longer shows that tail.
    return QStringLiteral("%1 %2: %3, port %4\n%5%6")
        .arg(m_program, m_arguments.join(QLatin1Char(' ')), m_process.errorString())
        .arg(m_port)
        .arg(m_log, QString::fromUtf8(m_process.readAll()));
}

// An empty array means the query worked and matched nothing; nullopt means no usable answer came.
std::optional<QJsonArray> SiteEngine::query(const QString &expression, double atSeconds) const
{
    QNetworkAccessManager network;
    // Encoded whole: QUrlQuery would leave a "+" that the server reads as a space.
    QByteArray form = "query=" + QUrl::toPercentEncoding(expression);
    if (atSeconds > 0)
        form += "&time=" + QByteArray::number(atSeconds, 'f', 3);
    // The port is filled in first: the encoded form holds sequences such as %22, which a later
    // arg() could take for markers.
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/api/v1/query?%2").arg(m_port).arg(QString::fromLatin1(form)));
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(url)));
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, queryMs) || reply->error() != QNetworkReply::NoError)
        return std::nullopt;
    // A body that is not JSON gives an empty object, which the status check then rejects.
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    if (answer.value(QStringLiteral("status")).toString() != QLatin1String("success"))
        return std::nullopt;
    return answer.value(QStringLiteral("data")).toObject().value(QStringLiteral("result")).toArray();
}

} // namespace envpanel

namespace envpanel {

std::map<QString, double> SiteEngine::byAddress(const QString &expression, double atSeconds) const
{
    std::map<QString, double> out;
    const std::optional<QJsonArray> result = query(expression, atSeconds);
    if (!result)
        return out;
    for (const QJsonValue &series : *result) {
        const QJsonObject o = series.toObject();
        const QString address = o.value(QStringLiteral("metric")).toObject().value(QStringLiteral("address")).toString();
        // A sample is a pair of time and text: [1735632000, "-5.2"] under address 7 gives out["7"]
        // = -5.2. Of several series with one address the last stays, so the expression should
        // leave one per address.
        out[address] = o.value(QStringLiteral("value")).toArray().at(1).toString().toDouble();
    }
    return out;
}

std::pair<int, QString> SiteEngine::promtoolCheck(const QByteArray &text)
{
    QProcess promtool;
    promtool.start(systemProgram(QStringLiteral("promtool")), {QStringLiteral("check"), QStringLiteral("metrics")});
    promtool.write(text);
    // promtool reads its input to the end, so without the close it would go on waiting.
    promtool.closeWriteChannel();
    // -1 stands for a promtool that did not start or did not finish within 30 s, apart from its
    // own exit codes.
    if (!promtool.waitForFinished(30000))
        return {-1, QStringLiteral("promtool did not run (package prometheus): ") + promtool.errorString()};
    return {promtool.exitCode(), QString::fromUtf8(promtool.readAllStandardOutput() + promtool.readAllStandardError())};
}

} // namespace envpanel
