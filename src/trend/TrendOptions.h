#pragma once

#include <QCommandLineOption>
#include <QList>

class QCommandLineParser;

namespace envpanel {

class TrendAttacher;

// The program's options for the trend window and the log: --trend opens the
// window at start-up, --log FILE starts the log ("-": standard output).
class TrendOptions
{
public:
    static QList<QCommandLineOption> options();
    // Applies what the parsed command line asks for; false when the log could
    // not be started (the attacher has said why).
    static bool apply(const QCommandLineParser &parser, TrendAttacher &attacher);
};

} // namespace envpanel
