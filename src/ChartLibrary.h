#pragma once

#include "chartwindows/ChartWindows.h"

#include <QString>

namespace envpanel {

// The chart library (envpanel-charts), loaded the first time the trend window
// or "通信诊断" opens and kept for the life of the program: the window starts
// without Qt Charts.
class ChartLibrary
{
public:
    // Null when the library cannot be loaded; why then says what was missing.
    static ChartWindows *windows(QString *why);
};

} // namespace envpanel
