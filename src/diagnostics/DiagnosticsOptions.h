#pragma once

#include <QCommandLineOption>
#include <QList>

class QCommandLineParser;

namespace envpanel {

class DiagnosticsAttacher;

// The program's option for the diagnostics window: --diagnostics opens it at
// start-up.
struct DiagnosticsOptions {
    static QList<QCommandLineOption> options();
    static void apply(const QCommandLineParser &parser, DiagnosticsAttacher &attacher);
};

} // namespace envpanel
