#pragma once

#include <QJsonArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace envpanel {

// One engine of a site's monitoring as a child of the test: on 127.0.0.1 on a
// free port, with a temporary folder of its own for data and configuration,
// ready once its log says it listens, stopped when this goes.
class SiteEngine
{
public:
    // node-exporter with only the textfile collector, reading textfileDir.
    static std::unique_ptr<SiteEngine> nodeExporter(const QString &textfileDir);
    // Prometheus scraping 127.0.0.1:targetPort every second.
    static std::unique_ptr<SiteEngine> prometheus(quint16 targetPort);
    // An MQTT broker open to anyone on 127.0.0.1.
    static std::unique_ptr<SiteEngine> mosquitto();

    ~SiteEngine();
    SiteEngine(const SiteEngine &) = delete;
    SiteEngine &operator=(const SiteEngine &) = delete;

    // Starts it and waits, up to a deadline, for its log to say it is ready.
    bool start();
    // Why start() failed: the program, its state and its log.
    QString failure() const;
    quint16 port() const { return m_port; }
    QString folder() const { return m_dir.path(); }

    // Prometheus only: the result vector of an instant query, at Unix time
    // atSeconds (0: now); nullopt when the query failed.
    std::optional<QJsonArray> query(const QString &expression, double atSeconds = 0) const;

    // Prometheus only: the instant values of a query by their address label
    // ("" for a series without one); empty when the query failed.
    std::map<QString, double> byAddress(const QString &expression, double atSeconds = 0) const;

    static quint16 freePort();
    // promtool check metrics on a text: its exit status and what it said.
    static std::pair<int, QString> promtoolCheck(const QByteArray &text);

private:
    SiteEngine(QString program, QString readyText);

    QString m_program;
    QString m_readyText;
    QStringList m_arguments;
    QTemporaryDir m_dir;
    quint16 m_port = 0;
    mutable QProcess m_process;
    QString m_log;
};

} // namespace envpanel
