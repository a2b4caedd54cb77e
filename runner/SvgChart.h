#pragma once

#include "runner/HostSession.h"
#include "runner/PriceTable.h"

#include <ostream>
#include <string>

// Draws the price bars (high-low with open and close ticks) and each plotted
// series as dots: green where it lies below the price (long), red above it
// (short). Bars narrower than two pixels are gathered into one column per
// two pixels, so the chart reads the same from 50 to 1,000,000 bars.
void WriteSvgChart(std::ostream& out, const PriceTable& table, const RunResult& result, const std::string& title);
