#pragma once

#include <QByteArray>
#include <optional>

class QProcess;

namespace envpanel {

// What the tests' child processes (the simulated board, ser2net, pymodbus)
// share.

// The first line the child prints, once it has printed it whole; nothing when
// it ends or timeoutMs pass first.
std::optional<QByteArray> firstLine(QProcess &process, int timeoutMs);
// SIGTERM, then waits; kills it if it does not go.
void stopChild(QProcess &process);

} // namespace envpanel
