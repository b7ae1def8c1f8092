/*
 * Defines the --commission switch and acts on it. options() supplies the entry for the parser;
 * apply() needs a parser that has already processed the arguments, and opens the window through
 * the attacher when the switch is set.
 */
#include "commissionwindow/CommissionOptions.h"

#include "commissionwindow/CommissionAttacher.h"

#include <QCommandLineParser>

namespace envpanel {

namespace {

const QString commissionName = QStringLiteral("commission");

} // namespace

QList<QCommandLineOption> CommissionOptions::options()
{
    return {QCommandLineOption(commissionName,
                               QStringLiteral("Open the production line's window (one board after another "
                                              "addressed, checked and recorded) at start-up."))};
}

void CommissionOptions::apply(const QCommandLineParser &parser, CommissionAttacher &attacher)
{
    if (parser.isSet(commissionName))
        attacher.showCommissionWindow();
}

} // namespace envpanel
