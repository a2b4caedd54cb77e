#pragma once

#include "runner/text/Error.h"

#include <string_view>

// TradingView Lightweight Charts' standalone script, embedded at build time
// from the file the CMake variable SAR_CHART_LIBRARY names (script/bootstrap
// fetches the pinned package and checks it). Empty when plugin-host was
// built without it.
std::string_view ChartLibraryScript();

// Throws a Failure saying so when plugin-host was built without the library.
inline void RequireChartLibrary()
{
    if (ChartLibraryScript().empty())
        throw Failure("this plugin-host was built without the chart library (TradingView Lightweight Charts), so "
                      "it cannot write --html; run script/bootstrap and build again");
}
