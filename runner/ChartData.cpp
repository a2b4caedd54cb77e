/*
 * Picks the stop series and gives each stop a side by comparing it with its bar's middle.
 */
#include "runner/ChartData.h"

#include <cmath>
#include <numeric>

const PlotSeries* StopSeries(const std::vector<PlotSeries>& plots)
{
    return plots.empty() ? nullptr : &plots.front();
}

std::vector<signed char> StopSides(const std::vector<CBarRecord>& bars, const PlotSeries* stops)
{
    std::vector<signed char> sides(bars.size(), 0);
    if (stops == nullptr)
        return sides;
    // The two lengths may differ; bars beyond the last plotted value keep side 0.
    for (std::size_t b = 0; b < bars.size() && b < stops->values.size(); ++b) {
        const double v = stops->values[b];
        if (!stops->plotted[b] || !std::isfinite(v))
            continue;
        sides[b] = v <= std::midpoint(bars[b].m_low, bars[b].m_high) ? 1 : -1;
    }
    return sides;
}
