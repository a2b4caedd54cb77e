#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

// A bar's time as the bar record holds it, a serial day number (days since
// 1899-12-30, the fraction the time of day), and as read, exact.
//
// The serial day is a double: near today its steps are 2^-37 days (0.63
// microseconds), so distinct microseconds stay distinct up to 2079, but
// times closer than that become one serial day. Each time is also kept
// exact (Instant), for the callers to refuse two such times rather than
// take them for one.
struct BarInstant {
    std::int64_t microseconds = 0; // since 1970-01-01 00:00, as read
    std::int32_t nanoseconds = 0;  // 0-999 more
    bool operator==(const BarInstant&) const = default;
};

// "2024-01-02 09:30:00.123456789".
std::string FormatInstant(const BarInstant& t);

// The error for two rows whose times differ by less than a serial day can
// hold: `now` on this row, `before` on line `beforeLine`.
std::string IndistinctTimes(const BarInstant& now, const BarInstant& before, std::size_t beforeLine);

// A time point as a serial day number: whole days, then the time of day to
// the nanosecond (0-999 past the microsecond), in one sum, so that times in
// order stay in order (a later time is never a smaller day).
double SerialDay(std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds> t, int nanoseconds = 0);

// A serial day number as a calendar date and time of day (UTC as read).
struct CalendarTime {
    int year;
    unsigned month; // 1-12
    unsigned day;   // 1-31
    int hour;
    int minute;
};
CalendarTime CalendarOf(double serialDay);

// A serial day number as microseconds since 1970-01-01 00:00 (UTC as read),
// the one time both charts draw from.
long long UnixMicroseconds(double serialDay);
