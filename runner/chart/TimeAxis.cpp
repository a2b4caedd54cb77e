#include "runner/chart/TimeAxis.h"

#include <date/date.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>

namespace {

constexpr long long kMicrosecondsPerDay = 86400LL * 1000000;

// One bar's time, broken down.
struct When {
    long long day;   // since 1970-01-01
    long long week;  // Monday-based, since the week of 1970-01-01
    long long month; // year * 12 + month - 1
    int year;
    unsigned monthOfYear; // 1-12
    unsigned dayOfMonth;  // 1-31
    long long sinceMidnight; // microseconds
};

long long FloorDiv(long long a, long long b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

When Broken(long long microseconds)
{
    When w{};
    w.day = FloorDiv(microseconds, kMicrosecondsPerDay);
    w.sinceMidnight = microseconds - w.day * kMicrosecondsPerDay;
    w.week = FloorDiv(w.day + 3, 7); // 1970-01-01 was a Thursday
    const date::year_month_day ymd{date::sys_days{date::days{w.day}}};
    w.year = static_cast<int>(ymd.year());
    w.monthOfYear = static_cast<unsigned>(ymd.month());
    w.dayOfMonth = static_cast<unsigned>(ymd.day());
    w.month = static_cast<long long>(w.year) * 12 + w.monthOfYear - 1;
    return w;
}

struct Level {
    TimeUnit unit;
    long long step;
};

constexpr long long UnitMicroseconds(TimeUnit unit)
{
    switch (unit) {
    case TimeUnit::Millisecond: return 1000;
    case TimeUnit::Second: return 1000000;
    case TimeUnit::Minute: return 60LL * 1000000;
    case TimeUnit::Hour: return 3600LL * 1000000;
    default: return kMicrosecondsPerDay;
    }
}

// Finest first; each step divides the unit above it, so its ticks fall on
// round times.
constexpr Level kLevels[] = {
    {TimeUnit::Millisecond, 1}, {TimeUnit::Millisecond, 2}, {TimeUnit::Millisecond, 5},
    {TimeUnit::Millisecond, 10}, {TimeUnit::Millisecond, 20}, {TimeUnit::Millisecond, 50},
    {TimeUnit::Millisecond, 100}, {TimeUnit::Millisecond, 200}, {TimeUnit::Millisecond, 500},
    {TimeUnit::Second, 1}, {TimeUnit::Second, 2}, {TimeUnit::Second, 5}, {TimeUnit::Second, 10},
    {TimeUnit::Second, 15}, {TimeUnit::Second, 30},
    {TimeUnit::Minute, 1}, {TimeUnit::Minute, 2}, {TimeUnit::Minute, 5}, {TimeUnit::Minute, 10},
    {TimeUnit::Minute, 15}, {TimeUnit::Minute, 30},
    {TimeUnit::Hour, 1}, {TimeUnit::Hour, 2}, {TimeUnit::Hour, 3}, {TimeUnit::Hour, 4}, {TimeUnit::Hour, 6},
    {TimeUnit::Hour, 12},
    {TimeUnit::Day, 1}, {TimeUnit::Week, 1}, {TimeUnit::Day, 15},
    {TimeUnit::Month, 1}, {TimeUnit::Month, 2}, {TimeUnit::Month, 3}, {TimeUnit::Month, 6},
    {TimeUnit::Year, 1}, {TimeUnit::Year, 2}, {TimeUnit::Year, 5}, {TimeUnit::Year, 10}, {TimeUnit::Year, 20},
    {TimeUnit::Year, 50}, {TimeUnit::Year, 100}, {TimeUnit::Year, 200}, {TimeUnit::Year, 500},
    {TimeUnit::Year, 1000}, {TimeUnit::Year, 10000},
};

// The largest unit that starts at `b` after `a`: a new year, month, week,
// day, or within the day the largest round unit crossed.
TimeUnit RankOf(const When& a, const When& b)
{
    if (a.year != b.year)
        return TimeUnit::Year;
    if (a.month != b.month)
        return TimeUnit::Month;
    if (a.week != b.week)
        return TimeUnit::Week;
    if (a.day != b.day)
        return TimeUnit::Day;
    for (TimeUnit u : {TimeUnit::Hour, TimeUnit::Minute, TimeUnit::Second})
        if (a.sinceMidnight / UnitMicroseconds(u) != b.sinceMidnight / UnitMicroseconds(u))
            return u;
    return TimeUnit::Millisecond;
}

// Whether a tick of `level` falls between bars a and b (b starts it).
bool Starts(const Level& level, const When& a, const When& b)
{
    switch (level.unit) {
    case TimeUnit::Year:
        return FloorDiv(a.year, level.step) != FloorDiv(b.year, level.step);
    case TimeUnit::Month:
        return a.year != b.year ||
               (a.monthOfYear - 1) / static_cast<unsigned>(level.step) !=
                   (b.monthOfYear - 1) / static_cast<unsigned>(level.step);
    case TimeUnit::Week:
        return a.week != b.week || a.month != b.month; // a month's start too
    case TimeUnit::Day:
        // Step 15: half months, the 1st and the 15th, where weeks crowd and
        // months alone would leave the axis bare.
        return level.step == 1 ? a.day != b.day
                               : a.month != b.month || (a.dayOfMonth >= 15) != (b.dayOfMonth >= 15);
    default: {
        const long long size = UnitMicroseconds(level.unit) * level.step;
        return a.day != b.day || a.sinceMidnight / size != b.sinceMidnight / size;
    }
    }
}

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string TimeOfDay(const When& w, TimeUnit level)
{
    const long long ms = w.sinceMidnight / 1000;
    const long long s = ms / 1000;
    char buffer[32];
    if (level == TimeUnit::Millisecond)
        std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld.%03lld", s / 3600, s / 60 % 60, s % 60, ms % 1000);
    else if (level == TimeUnit::Second)
        std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(buffer, sizeof buffer, "%02lld:%02lld", s / 3600, s / 60 % 60);
    return buffer;
}

std::string DayOf(const When& w)
{
    return std::string(kMonths[w.monthOfYear - 1]) + ' ' + std::to_string(w.dayOfMonth);
}

// A tick's label: the largest unit starting there, or within a day the
// time of day at the level's precision.
std::string Label(const When& w, TimeUnit rank, TimeUnit level)
{
    switch (rank) {
    case TimeUnit::Year: return std::to_string(w.year);
    case TimeUnit::Month: return kMonths[w.monthOfYear - 1];
    case TimeUnit::Week:
    case TimeUnit::Day: return DayOf(w);
    default: return TimeOfDay(w, level);
    }
}

// The first bar's label: its time with the context the axis gives nowhere
// else.
std::string FirstLabel(const When& w, TimeUnit level)
{
    switch (level) {
    case TimeUnit::Year: return std::to_string(w.year);
    case TimeUnit::Month: return std::string(kMonths[w.monthOfYear - 1]) + ' ' + std::to_string(w.year);
    case TimeUnit::Week:
    case TimeUnit::Day: return DayOf(w) + ", " + std::to_string(w.year);
    default: return DayOf(w) + ' ' + TimeOfDay(w, level);
    }
}

// A tick's label with the context the first label would have given, for
// the first tick kept when the first bar's label gave way.
std::string ContextLabel(const When& w, TimeUnit rank, TimeUnit level)
{
    if (rank == TimeUnit::Year)
        return Label(w, rank, level);
    if (level >= TimeUnit::Day)
        return rank == TimeUnit::Month ? FirstLabel(w, TimeUnit::Month) : DayOf(w) + ", " + std::to_string(w.year);
    return rank >= TimeUnit::Day ? DayOf(w) : FirstLabel(w, level);
}

// The coarsest unit every time is a whole one of, as the input writes its
// times, refined by one more time `t`: bars all at midnight are days, all on
// the 1st months, all on Jan 1 years; within a day hours, minutes, seconds,
// else milliseconds. No axis counts finer than that.
TimeUnit Refined(TimeUnit unit, long long t)
{
    if (unit == TimeUnit::Millisecond)
        return unit;
    const long long sinceMidnight = t - FloorDiv(t, kMicrosecondsPerDay) * kMicrosecondsPerDay;
    if (sinceMidnight != 0) {
        // Mostly the unit already found: one remainder a bar.
        if (unit <= TimeUnit::Hour && sinceMidnight % UnitMicroseconds(unit) == 0)
            return unit;
        TimeUnit u = TimeUnit::Millisecond;
        for (TimeUnit c : {TimeUnit::Hour, TimeUnit::Minute, TimeUnit::Second})
            if (sinceMidnight % UnitMicroseconds(c) == 0) {
                u = c;
                break;
            }
        return std::min(unit, u);
    }
    if (unit <= TimeUnit::Day)
        return unit;
    const When w = Broken(t);
    if (w.dayOfMonth != 1)
        return TimeUnit::Day;
    if (w.monthOfYear != 1)
        return std::min(unit, TimeUnit::Month);
    return unit;
}

} // namespace

std::string FirstTimeLabel(const std::vector<long long>& times)
{
    if (times.empty())
        return {};
    TimeUnit written = TimeUnit::Year;
    for (long long t : times)
        written = Refined(written, t);
    return FirstLabel(Broken(times[0]), std::max(written, TimeUnit::Second));
}

double AxisLabelWidth(const std::string& label)
{
    return 7.5 * static_cast<double>(label.size());
}

void AxisTimes::Add(long long time)
{
    if (m_bars == 0)
        m_first = time;
    if (m_bars % m_perColumn == 0)
        m_last.push_back(time);
    else
        m_last.back() = time;
    m_written = Refined(m_written, time);
    ++m_bars;
}

std::vector<AxisTick> TimeAxisTicks(const std::vector<long long>& times, std::size_t perColumn, double slot)
{
    AxisTimes gathered(perColumn);
    for (long long t : times)
        gathered.Add(t);
    return TimeAxisTicks(gathered, slot, [&](std::size_t column, std::vector<long long>& out) {
        const std::size_t first = column * gathered.PerColumn();
        const std::size_t end = std::min(times.size(), first + gathered.PerColumn());
        out.assign(times.begin() + static_cast<std::ptrdiff_t>(first == 0 ? 0 : first - 1),
                   times.begin() + static_cast<std::ptrdiff_t>(end));
    });
}

std::vector<AxisTick> TimeAxisTicks(const AxisTimes& times, double slot, const ColumnTimes& columnTimes)
{
    const std::size_t n = times.Bars();
    if (n == 0)
        return {};
    const std::size_t columns = times.Columns();
    const auto room = static_cast<std::size_t>(std::max(1.0, std::floor(slot * static_cast<double>(columns) /
                                                                         kAxisLabelSpacing)));
    // Each column's ends: a unit starts in a column when it starts between
    // the time before the column and its last.
    std::vector<When> before, last;
    before.reserve(columns);
    last.reserve(columns);
    for (std::size_t c = 0; c < columns; ++c) {
        before.push_back(Broken(times.Before(c)));
        last.push_back(Broken(times.Last(c)));
    }

    // The finest level, no finer than the times are written, whose starts,
    // one to a column, fit the room.
    const TimeUnit written = times.Written();
    const Level* chosen = &kLevels[std::size(kLevels) - 1];
    for (const Level& level : kLevels) {
        if (level.unit < written)
            continue;
        std::size_t columnsWithStarts = 0;
        for (std::size_t c = 0; c < columns && columnsWithStarts <= room; ++c)
            columnsWithStarts += Starts(level, before[c], last[c]) ? 1u : 0u;
        if (columnsWithStarts <= room) {
            chosen = &level;
            break;
        }
    }

    // One tick a column: of the starts in it, the largest unit's (a day's
    // start beside the session's last bar).
    std::vector<AxisTick> candidates;
    std::vector<When> whenOf = {Broken(times.First())};
    candidates.push_back({0, FirstLabel(whenOf[0], chosen->unit), TimeUnit::Millisecond, true});
    std::vector<long long> columnBars;
    for (std::size_t c = 0; c < columns; ++c) {
        if (!Starts(*chosen, before[c], last[c]))
            continue;
        columnTimes(c, columnBars);
        std::optional<AxisTick> best;
        When bestWhen{};
        When a = columnBars.empty() ? When{} : Broken(columnBars[0]);
        for (std::size_t i = 1; i < columnBars.size(); ++i) {
            const When b = Broken(columnBars[i]);
            if (Starts(*chosen, a, b)) {
                TimeUnit rank = RankOf(a, b);
                // Among half months a week's start is no landmark: a 15th
                // that falls on a Monday ranks as any other 15th.
                if (chosen->unit == TimeUnit::Day && chosen->step > 1 && rank == TimeUnit::Week)
                    rank = TimeUnit::Day;
                if (!best || rank > best->rank) {
                    best = AxisTick{c, Label(b, rank, chosen->unit), rank, false};
                    bestWhen = b;
                }
            }
            a = b;
        }
        if (best) {
            candidates.push_back(std::move(*best));
            whenOf.push_back(bestWhen);
        }
    }
    // Kept by rank, larger units first (the first bar's label last), each
    // only where it leaves room from those kept.
    std::vector<std::size_t> order(candidates.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const auto key = [&](std::size_t k) { return candidates[k].first ? -1 : static_cast<int>(candidates[k].rank); };
        return key(a) > key(b);
    });
    const auto extent = [&](const AxisTick& t) {
        const double x = slot * (static_cast<double>(t.column) + 0.5);
        const double w = AxisLabelWidth(t.label);
        return t.first ? std::array<double, 3>{x, x, x + w} : std::array<double, 3>{x, x - w / 2, x + w / 2};
    };
    std::vector<bool> kept(candidates.size(), false);
    const auto fits = [&](const AxisTick& t, std::size_t self) {
        const auto a = extent(t);
        for (std::size_t j = 0; j < candidates.size(); ++j) {
            if (!kept[j] || j == self)
                continue;
            const auto b = extent(candidates[j]);
            const double gap = std::max(a[1], b[1]) - std::min(a[2], b[2]);
            if (std::fabs(a[0] - b[0]) < kAxisLabelSpacing || gap < 8.0)
                return false;
        }
        return true;
    };
    for (std::size_t k : order)
        kept[k] = fits(candidates[k], k);
    // Where the first bar's label gave way, the first label kept names the
    // context instead, if it has the room.
    if (!kept[0]) {
        const auto k = static_cast<std::size_t>(std::find(kept.begin(), kept.end(), true) - kept.begin());
        if (k < candidates.size()) {
            AxisTick t = candidates[k];
            t.label = ContextLabel(whenOf[k], t.rank, chosen->unit);
            if (fits(t, k))
                candidates[k] = std::move(t);
        }
    }
    std::vector<AxisTick> ticks;
    for (std::size_t k = 0; k < candidates.size(); ++k)
        if (kept[k])
            ticks.push_back(std::move(candidates[k]));
    return ticks;
}
