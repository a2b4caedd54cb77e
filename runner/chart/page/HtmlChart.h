#pragma once

#include "runner/chart/ChartData.h"

#include <ostream>

// An interactive chart in one self-contained HTML file, drawn by TradingView
// Lightweight Charts (its script embedded): candles (or high-low bars where
// the input has no Open and Close), the stops as dots below and above the
// price, the turns marked, the latest stop labelled, zoom and pan, and a
// crosshair that reads out a bar's time as the data has it (to the
// fraction of a second), its prices as the input wrote them, and its stop.
// Prices on the axis at the data's own precision. Opens offline. Throws a
// Failure when plugin-host was built without the library.
void WriteHtmlChart(std::ostream& out, const ChartInput& input);
