#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The units of a time axis, smallest first.
enum class TimeUnit { Millisecond, Second, Minute, Hour, Day, Week, Month, Year };

struct AxisTick {
    std::size_t column = 0; // where it lies: the column of its bar
    std::string label;
    TimeUnit rank = TimeUnit::Millisecond; // the largest unit that starts here
    bool first = false; // the first bar: its label runs right from the tick
};

// About one label per this many pixels, at the most.
inline constexpr double kAxisLabelSpacing = 90.0;

// The labelled ticks of a time axis for bars at `times` (microseconds since
// 1970, rising), drawn `perColumn` bars to a column of `slot` pixels. The
// unit is the smallest, from a millisecond to centuries, whose starts fit
// one per kAxisLabelSpacing: minutes and hours within a day, then days,
// weeks, half months (the 1st and the 15th), months and years, the same for
// bars of any length. A label names
// the largest unit that starts there (a day's start its day, a year's start
// its year), the first bar's label names its context; where two labels
// would crowd each other the larger unit's stays. In time order, never
// closer than kAxisLabelSpacing, never overlapping.
std::vector<AxisTick> TimeAxisTicks(const std::vector<long long>& times, std::size_t perColumn, double slot);

// The first bar's label as the page's axis shows it: its time with its
// context (`Feb 2023`, `Jan 2, 2024`, `Jan 2 09:30`), as finely as the times
// are written but no finer than seconds. Empty for no bars.
std::string FirstTimeLabel(const std::vector<long long>& times);

// A label's width in pixels at the charts' 12-pixel sans-serif (generous).
double AxisLabelWidth(const std::string& label);
