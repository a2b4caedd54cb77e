/*
 * Turns exact times into serial day numbers and back, and words times for messages. SerialDay
 * splits a time into whole days and a fraction; the way back goes through TimePointOf, which
 * bounds the number and rounds it to a microsecond, so CalendarOf and UnixMicroseconds work from
 * the same instant. FormatInstant prints the exact integers instead, so two times that share one
 * double still read differently.
 */
#include "runner/input/time/SerialDay.h"
#include "runner/input/time/forms/TimeFields.h"

// The library's parser trips GCC's flow analysis (a variable it fills
// before use); the warning says nothing about our code.
#if defined(__GNUC__) && !defined(__clang__)
#  pragma GCC diagnostic push
#  pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <date/date.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

using timetext::Microseconds;

namespace {

constexpr auto kSerialEpoch = date::sys_days{date::year{1899} / 12 / 30};

// The days the calendar here covers: 0001-01-01 to 9999-12-31.
constexpr double kFirstSerialDay = -693593.0;
constexpr double kLastSerialDay = 2958465.0;

// A serial day as a time point, held within the calendar's years (every
// time read lies there; this keeps the arithmetic sound for any double).
Microseconds TimePointOf(double serialDay)
{
    // NaN and both infinities become the first day, as llround has no defined result for them. The
    // upper bound ends at 23:59:59.136 on the last day (0.99999 of 86400 seconds), short of the
    // year 10000.
    const double day = std::isfinite(serialDay) ? std::clamp(serialDay, kFirstSerialDay, kLastSerialDay + 0.99999)
                                                : kFirstSerialDay;
    return kSerialEpoch + std::chrono::microseconds(std::llround(day * 86400.0 * 1e6));
}

} // namespace

double SerialDay(Microseconds t, int nanoseconds)
{
    const auto since = t - kSerialEpoch;
    // Floor keeps the time of day non-negative before the epoch: 1899-12-29 18:00 is -0.25 days,
    // split into -1 and 0.75.
    const auto days = std::chrono::floor<date::days>(since);
    const auto within = std::chrono::duration_cast<std::chrono::microseconds>(since - days).count();
    // At most 8.64e13, which a double holds exactly, so only the division and the final sum round.
    const double ns = static_cast<double>(within) * 1000.0 + nanoseconds;
    return static_cast<double>(days.count()) + ns / 86400e9;
}

std::string FormatInstant(const BarInstant& t)
{
    const Microseconds us{std::chrono::microseconds{t.microseconds}};
    // Floored so that the fraction is never negative: one microsecond before 1970 prints as
    // 23:59:59.999999000.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(us);
    char below[16];
    std::snprintf(below, sizeof below, ".%06lld%03d", static_cast<long long>((us - seconds).count()),
                  static_cast<int>(t.nanoseconds));
    return date::format("%Y-%m-%d %H:%M:%S", seconds) + below;
}

std::string IndistinctTimes(const BarInstant& now, const BarInstant& before, std::size_t beforeLine)
{
    return "the time " + FormatInstant(now) + " and " + FormatInstant(before) + " on line " +
           std::to_string(beforeLine) +
           " are too close for a bar's time, a serial day number (a double; steps of about 0.6 microseconds in this "
           "century), to tell apart; plugin-host will not take them for one bar";
}

CalendarTime CalendarOf(double serialDay)
{
    const auto t = std::chrono::floor<std::chrono::minutes>(TimePointOf(serialDay));
    const auto day = std::chrono::floor<date::days>(t);
    const date::year_month_day ymd{day};
    const auto minutes = (t - day).count();
    return {static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
            static_cast<int>(minutes / 60), static_cast<int>(minutes % 60)};
}

long long UnixMicroseconds(double serialDay)
{
    return TimePointOf(serialDay).time_since_epoch().count();
}

#if defined(__GNUC__) && !defined(__clang__)
#  pragma GCC diagnostic pop
#endif
