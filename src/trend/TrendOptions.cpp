/*
 * Defines the two command-line options and, once the line is parsed, turns them into calls on the
 * attacher, with the same name constants serving both steps.
 */
#include "trend/TrendOptions.h"

#include "trend/TrendAttacher.h"

#include <QCommandLineParser>

namespace envpanel {

namespace {

const QString trendName = QStringLiteral("trend");
const QString logName = QStringLiteral("log");

} // namespace

QList<QCommandLineOption> TrendOptions::options()
{
    return {
        QCommandLineOption(trendName, QStringLiteral("Open the trend window at start-up.")),
        QCommandLineOption(logName,
                           QStringLiteral("Log every accepted reading to FILE as CSV, appending to an existing "
                                          "file; - writes the rows to standard output."),
                           QStringLiteral("FILE")),
    };
}

bool TrendOptions::apply(const QCommandLineParser &parser, TrendAttacher &attacher)
{
    bool ok = true;
    // A log that fails to start does not keep the window from opening. The result speaks for the
    // log alone, so it stays true when no log was asked for.
    if (parser.isSet(logName))
        ok = attacher.startLog(parser.value(logName));
    if (parser.isSet(trendName))
        attacher.showTrendWindow();
    return ok;
}

} // namespace envpanel
