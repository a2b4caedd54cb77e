#pragma once

#include "runner/HostSession.h"
#include "host/ZelBaseData.h"

#include <vector>

// What the charts show of the study: its stops are the first series the
// plug-in plotted, and a stop at or below the middle of its bar is a long
// one (below the price), else a short one.
const PlotSeries* StopSeries(const std::vector<PlotSeries>& plots);

// The side of each bar's stop: +1 long, -1 short, 0 where nothing (or
// nothing finite) was plotted.
std::vector<signed char> StopSides(const std::vector<CBarRecord>& bars, const PlotSeries* stops);
