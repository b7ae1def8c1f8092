/*
 * Creates the chart windows behind the ChartWindows interface, so that a caller needs only the C
 * entry point.
 */
#include "chartwindows/ChartWindowsPlugin.h"

#include "diagnostics/DiagnosticsWindow.h"
#include "trend/TrendWindow.h"

namespace envpanel {

TrendView *ChartWindowsPlugin::trendWindow(const TrendHistory &history, QWidget *parent)
{
    return new TrendWindow(history, parent);
}

DiagnosticsView *ChartWindowsPlugin::diagnosticsWindow(QWidget *parent)
{
    return new DiagnosticsWindow(parent);
}

} // namespace envpanel

extern "C" Q_DECL_EXPORT envpanel::ChartWindows *envpanel_chart_windows()
{
    // Built on the first call and shared by later ones; callers must not delete it.
    static envpanel::ChartWindowsPlugin plugin;
    return &plugin;
}
