#pragma once

#include "chartwindows/ChartWindows.h"

namespace envpanel {

// The chart library's windows, as the window's program sees them through
// ChartWindows.
class ChartWindowsPlugin : public ChartWindows
{
public:
    TrendView *trendWindow(const TrendHistory &history, QWidget *parent) override;
    DiagnosticsView *diagnosticsWindow(QWidget *parent) override;
};

} // namespace envpanel
