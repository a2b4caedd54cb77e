#pragma once

#include "runner/chart/ChartData.h"
#include "runner/chart/TimeAxis.h"

#include <cstddef>
#include <vector>

// One column of the static chart: a bar, or where bars do not fit, the bars
// of a pixel or so, with their range and each side's stops in it. Its open
// is its first bar's, its close its last bar's, its high and low the
// highest and lowest of its bars (an open or close outside them clamped to
// them).
struct ChartColumn {
    double open = 0.0, high = 0.0, low = 0.0, close = 0.0;
    struct Side {
        bool has = false;
        double lo = 0.0, hi = 0.0, first = 0.0, last = 0.0;
    };
    Side sides[2]; // long, short
    // The sides of its first and last bars' stops (0: none plotted there).
    signed char firstSide = 0, lastSide = 0;
    int turns = 0; // changes of side from the stop before, inside it
    signed char turnedTo = 0; // the side of its last turn
};

// The index into ChartColumn::sides of a side (+1 long, -1 short).
inline int SideIndex(int side) { return side > 0 ? 0 : 1; }

// The chart's columns, gathered as the bars pass: nothing is kept of a bar
// but what its column shows, and its time only in the axis's columns.
struct GatheredColumns {
    std::vector<ChartColumn> columns;
    AxisTimes times{1};
    bool anyStop = false;
};

// The columns of the bars [begin, end) of `input`, `perColumn` bars each
// (the last may hold fewer), with the stops of `stops` (none: null).
GatheredColumns GatherColumns(const ChartInput& input, const PlotSeries* stops, std::size_t begin, std::size_t end,
                std::size_t perColumn);
