/*
 * Declares the switch for the diagnostics window and, once the command line is parsed, opens the
 * window through the attacher if it was given.
 */
#include "diagnostics/DiagnosticsOptions.h"

#include "diagnostics/DiagnosticsAttacher.h"

#include <QCommandLineParser>

namespace envpanel {

namespace {

// Shared by options() and apply(), since isSet() finds an option by its name.
const QString diagnosticsName = QStringLiteral("diagnostics");

} // namespace

QList<QCommandLineOption> DiagnosticsOptions::options()
{
    return {QCommandLineOption(diagnosticsName,
                               QStringLiteral("Open the diagnostics window (the line's counts and response "
                                              "times) at start-up."))};
}

void DiagnosticsOptions::apply(const QCommandLineParser &parser, DiagnosticsAttacher &attacher)
{
    if (parser.isSet(diagnosticsName))
        attacher.showDiagnosticsWindow();
}

} // namespace envpanel
