#pragma once

#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

// Reads the time of a bar as a serial day number (days since 1899-12-30,
// the fraction the time of day), the form of the bar record's date-time.
// Accepted, tried in turn (the form that read the last bar is tried first):
// - ISO 8601 dates and date-times: "2024-01-02", "2024-01-02T09:30",
//   "2024-01-02 09:30:05.25", with a "Z" or an offset ("+01:00", "-0500")
//   taken into account (the time is then in UTC); without one, the time is
//   taken as written;
// - US "1/2/2024", "1/2/2024 9:30", "1/2/2024 9:30:00 AM";
// - "2024.01.02" and "20240102", each with an optional time "09:30[:05]" or
//   "093005";
// - "Jan 2, 2024", "2 Jan 2024", "02-Jan-2024";
// - Unix epoch seconds (9 digits or more; fractions allowed) or
//   milliseconds (12 digits or more), as charting platforms export.
// A Date and a Time column are joined with a space before reading. A format
// given with --date-format (strftime-style, as date::parse reads it) replaces
// all of these.
class BarTimeReader {
public:
    explicit BarTimeReader(std::string format = {});

    // The serial day number, or nothing when the text is no time.
    std::optional<double> Read(std::string_view text);

private:
    using Microseconds = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;
    std::optional<Microseconds> ReadWith(std::size_t form, std::string_view text);
    std::optional<Microseconds> ReadAnyForm(std::string_view text);

    std::vector<std::string> m_formats;
    std::size_t m_last = 0;
    std::string m_scratch;
    std::istringstream m_stream;
    bool m_offsetInFormat = false;
};

// Whether a --date-format can be read: a UTC offset (%z) only at its end.
bool DateFormatIsReadable(const std::string& format);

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

// A serial day number as text, to the second by default ("2024-01-02
// 09:30:00"); `format` as date::format takes it.
std::string FormatBarTime(double serialDay, const char* format = "%Y-%m-%d %H:%M:%S");
