#pragma once

#include "runner/HostSession.h"

#include <ostream>
#include <string>
#include <vector>

// Draws the price bars (high-low with open and close ticks) and each plotted
// series as dots: green where it lies below the price (long), red above it
// (short). Bars narrower than two pixels are gathered into one column per
// two pixels, so the chart reads the same from 50 to 1,000,000 bars.
// `timed`: the bars carry their times, which label the time axis; else the
// axis counts bars.
void WriteSvgChart(std::ostream& out, const std::vector<CBarRecord>& bars, const std::vector<PlotSeries>& plots,
                   bool timed, const std::string& title);
