#pragma once

#include <QCommandLineOption>
#include <QList>

class QCommandLineParser;

namespace envpanel {

class CommissionAttacher;

// The program's option for the window "批量设址": --commission opens it at
// start-up.
struct CommissionOptions {
    static QList<QCommandLineOption> options();
    static void apply(const QCommandLineParser &parser, CommissionAttacher &attacher);
};

} // namespace envpanel
