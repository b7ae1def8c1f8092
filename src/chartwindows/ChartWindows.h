#pragma once

#include "diagnostics/DiagnosticsView.h"
#include "trend/TrendView.h"

class QWidget;

namespace envpanel {

class TrendHistory;

// The windows that draw on Qt Charts: the trend window and "通信诊断". They
// live in a library of their own, loaded the first time one of them opens, so
// that the main window starts without Qt Charts and the OpenGL libraries it
// pulls in.
class ChartWindows
{
public:
    virtual ~ChartWindows() = default;

    virtual TrendView *trendWindow(const TrendHistory &history, QWidget *parent) = 0;
    virtual DiagnosticsView *diagnosticsWindow(QWidget *parent) = 0;
};

// The library's one entry point, a plain C function of this name that
// returns the library's ChartWindows.
inline constexpr char chartWindowsEntry[] = "envpanel_chart_windows";
using ChartWindowsEntry = ChartWindows *(*)();

} // namespace envpanel
