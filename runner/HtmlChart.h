#pragma once

#include "runner/HostSession.h"
#include "host/ZelBaseData.h"

#include <ostream>
#include <string>
#include <vector>

// An interactive chart in one self-contained HTML file, drawn by TradingView
// Lightweight Charts (its script embedded): candles, the stops as dots below
// and above the price, the turns marked, the latest stop labelled, zoom and
// pan, and a crosshair that reads out a bar's prices and its stop. Opens
// offline. Throws a Failure when plugin-host was built without the library.
void WriteHtmlChart(std::ostream& out, const std::vector<CBarRecord>& bars, const std::vector<PlotSeries>& plots,
                    bool timed, const std::string& title);
