#pragma once

#include <cstddef>
#include <functional>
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

// The times an axis is drawn from, gathered as the bars pass: each column's
// last time and how finely the times are written, never every bar's time.
// The units' starts rise with time, so whether a column holds the start of
// a unit is told by the time before it and its last.
class AxisTimes {
public:
    explicit AxisTimes(std::size_t perColumn) : m_perColumn(perColumn == 0 ? 1 : perColumn) {}
    // The next bar's time (microseconds since 1970, rising).
    void Add(long long time);

    std::size_t Bars() const { return m_bars; }
    std::size_t PerColumn() const { return m_perColumn; }
    std::size_t Columns() const { return m_last.size(); }
    long long First() const { return m_first; }
    // The time of the bar before the column's first (the first bar's, for
    // the first column), and of its last.
    long long Before(std::size_t column) const { return column == 0 ? m_first : m_last[column - 1]; }
    long long Last(std::size_t column) const { return m_last[column]; }
    // The coarsest unit every time is a whole one of (see TimeAxisTicks).
    TimeUnit Written() const { return m_written; }

private:
    std::size_t m_perColumn;
    std::size_t m_bars = 0;
    long long m_first = 0;
    std::vector<long long> m_last;
    TimeUnit m_written = TimeUnit::Year;
};

// The times of one column's bars, the bar before it first (none before the
// first column), for the few columns whose labels are chosen.
using ColumnTimes = std::function<void(std::size_t column, std::vector<long long>& times)>;

// TimeAxisTicks from the columns' times alone, each column's bars read only
// where a label may fall.
std::vector<AxisTick> TimeAxisTicks(const AxisTimes& times, double slot, const ColumnTimes& columnTimes);

// The first bar's label as the page's axis shows it: its time with its
// context (`Feb 2023`, `Jan 2, 2024`, `Jan 2 09:30`), as finely as the times
// are written but no finer than seconds. Empty for no bars.
std::string FirstTimeLabel(const std::vector<long long>& times);

// A label's width in pixels at the charts' 12-pixel sans-serif (generous).
double AxisLabelWidth(const std::string& label);
