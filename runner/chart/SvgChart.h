#pragma once

#include "runner/chart/ChartData.h"

#include <ostream>

// Draws the price bars (candles, or high-low bars where the input has no
// Open and Close) and the stops as dots below the price (long) and diamonds
// above it (short), the turns marked, the latest stop and close tagged at
// the right edge. Bars narrower than three pixels are gathered into
// columns, so the chart reads the same from 50 to 1,000,000 bars. With
// times, the time axis is a calendar (see TimeAxisTicks); else it counts
// bars.
void WriteSvgChart(std::ostream& out, const ChartInput& input);
