/*
 * Turns a requested window of bars into the half-open index range a static chart draws, and words
 * the error for a range that holds none. A count from the end takes precedence over the date
 * bounds. The error path runs the same search again, so its message follows from the same indices.
 */
#include "runner/chart/ChartView.h"

#include "runner/text/Error.h"

#include <algorithm>

bool ApplyWindow(const std::vector<CBarRecord>& bars, const ChartWindow& window, ChartView& view)
{
    view.begin = 0;
    view.end = bars.size();
    if (window.last) {
        // Capping the count keeps the unsigned subtraction from wrapping: of 5 bars, a last of 2
        // begins at 3, a last of 8 at 0.
        view.begin = bars.size() - std::min(bars.size(), *window.last);
        return view.begin < view.end;
    }
    // The bars' times rise (the input's order is checked when read).
    const auto before = [](const CBarRecord& b, double t) { return b.m_dateTime < t; };
    const auto after = [](double t, const CBarRecord& b) { return t < b.m_dateTime; };
    if (window.from)
        view.begin = static_cast<std::size_t>(std::lower_bound(bars.begin(), bars.end(), *window.from, before) - bars.begin());
    if (window.to)
        view.end = static_cast<std::size_t>(std::upper_bound(bars.begin(), bars.end(), *window.to, after) - bars.begin());
    // Bounds given the wrong way round leave begin past end, which also counts as empty.
    return view.begin < view.end;
}

void ThrowEmptyWindow(const std::vector<CBarRecord>& bars, const ChartWindow& window)
{
    ChartView view;
    ApplyWindow(bars, window, view);
    if (window.from && view.begin == bars.size())
        throw UsageError("--from " + window.fromText + ": no bar at or after it, the chart would be empty");
    if (window.to && view.end == 0)
        throw UsageError("--to " + window.toText + ": no bar at or before it, the chart would be empty");
    if (window.from && window.to)
        throw UsageError("--from " + window.fromText + " --to " + window.toText +
                         ": no bar between them, the chart would be empty");
    throw UsageError("no bar to draw");
}
