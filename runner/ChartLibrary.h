#pragma once

#include <string_view>

// TradingView Lightweight Charts' standalone script, embedded at build time
// from the file the CMake variable SAR_CHART_LIBRARY names (script/bootstrap
// fetches the pinned package and checks it). Empty when plugin-host was
// built without it.
std::string_view ChartLibraryScript();
