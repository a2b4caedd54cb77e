#pragma once

#include "runner/chart/ChartData.h"
#include "runner/chart/ChartView.h"

#include <ostream>

// Draws the chart of the view's bars at its size, readable at any length.
// Where each bar has three pixels or more: candles (or high-low bars where
// the input has no Open and Close) and one dot a bar for each stop, below
// the price while long and above it while short. Where bars are narrower:
// each column's range as a band, and each trend leg a thin line of its
// side's colour, broken at every turn. Turns are marked where their marks
// fit without touching; the latest stop and close are tagged at the right
// edge. With times, the time axis is a calendar (see TimeAxisTicks); else it
// counts bars. Built in one pass over the bars, keeping only its columns.
void WriteSvgChart(std::ostream& out, const ChartInput& input, const ChartView& view = {});
