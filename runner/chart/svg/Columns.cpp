/*
 * Reduces a run of bars to chart columns in one pass, taking each bar's range, time and stop side
 * as it goes by. The side last seen carries over from column to column, so a turn is counted in
 * the column where the new side first appears. `perColumn` divides, so it must be at least 1.
 */
#include "runner/chart/svg/Columns.h"

#include <algorithm>

GatheredColumns GatherColumns(const ChartInput& input, const PlotSeries* stops, std::size_t begin, std::size_t end,
                std::size_t perColumn)
{
    GatheredColumns g;
    g.times = AxisTimes(perColumn);
    // Rounded up for a last, partly filled column: 10 bars by 4 give (10 + 3) / 4 = 3.
    g.columns.reserve((end - begin + perColumn - 1) / perColumn);
    const std::vector<CBarRecord>& bars = input.bars;
    // The side before the window: a turn on its first bar is a turn.
    int previousSide = 0;
    // Looks back from the nearest bar, at most `perColumn` bars, and stops at the first with a
    // side.
    for (std::size_t b = begin; b-- > 0 && previousSide == 0 && begin - b <= perColumn;)
        previousSide = StopSideOf(input, stops, b);
    ChartClock clock;
    for (std::size_t b = begin; b < end; ++b) {
        const CBarRecord& bar = bars[b];
        if ((b - begin) % perColumn == 0) {
            ChartColumn c;
            c.open = bar.m_open;
            c.high = bar.m_high;
            c.low = bar.m_low;
            g.columns.push_back(c);
        }
        ChartColumn& c = g.columns.back();
        const bool firstOfColumn = (b - begin) % perColumn == 0;
        c.high = std::max(c.high, bar.m_high);
        c.low = std::min(c.low, bar.m_low);
        c.close = bar.m_close;
        if (input.timed)
            g.times.Add(clock.Next(bar.m_dateTime));
        const int side = StopSideOf(input, stops, b);
        if (firstOfColumn)
            c.firstSide = static_cast<signed char>(side);
        c.lastSide = static_cast<signed char>(side);
        // Leaves previousSide alone, so long, no stop, short still counts as one turn.
        if (side == 0)
            continue;
        g.anyStop = true;
        const double stop = stops->values[b];
        ChartColumn::Side& s = c.sides[SideIndex(side)];
        if (!s.has) {
            s.has = true;
            s.lo = s.hi = s.first = stop;
        }
        s.lo = std::min(s.lo, stop);
        s.hi = std::max(s.hi, stop);
        s.last = stop;
        if (previousSide != 0 && side != previousSide) {
            ++c.turns;
            c.turnedTo = static_cast<signed char>(side);
        }
        previousSide = side;
    }
    for (ChartColumn& c : g.columns) {
        // An Open or Close outside High-Low (warned about when read) is
        // drawn at the range's edge, inside the plot.
        c.open = std::clamp(c.open, c.low, c.high);
        c.close = std::clamp(c.close, c.low, c.high);
    }
    return g;
}
