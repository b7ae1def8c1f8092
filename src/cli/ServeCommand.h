#pragma once

#include "cli/CliOptions.h"
#include "cli/CliPort.h"
#include "cli/PromFile.h"
#include "link/BoardMaster.h"
#include "modbustcp/LineService.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <memory>

namespace envpanel {

// serve: the line behind a Modbus TCP server until SIGINT or SIGTERM, with the
// line's Prometheus text beside it. done() gives the exit status: 0 stopped,
// 3 the address cannot be listened on (or the network library cannot be
// loaded), 4 the Prometheus file cannot be written.
class ServeCommand : public QObject
{
    Q_OBJECT

public:
    // The Prometheus file is written at most this often.
    static constexpr int promIntervalMs = 1000;

    ServeCommand(const CliOptions &options, CliPort &port, QObject *parent = nullptr);

    void start();

public slots:
    void stop();

signals:
    void done(int status);

private slots:
    void onExchangeEnded();
    void onPortLost();
    void onServerMessage(const QString &text);
    void onPromDue();

private:
    void writePromFile();
    void message(const QString &text);

    const CliOptions &m_options;
    CliPort &m_port;
    BoardMaster m_master;
    // From the network library; none when it cannot be loaded.
    std::unique_ptr<LineService> m_server;
    QString m_serverMissing;
    QTimer m_promDue;
    PromFile m_promFile;
    bool m_stopped = false;
};

} // namespace envpanel
