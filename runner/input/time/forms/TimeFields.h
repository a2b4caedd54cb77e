#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// The pieces of a time's text read by our own code rather than the date
// library's parser: the 12-hour clock's AM and PM, a UTC offset, a leap
// second, digits past the microsecond, epoch numbers, and the commonest ISO
// form read straight from its digits.
namespace timetext {

using Microseconds = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;

// 1970-01-01 00:00, where the system clock counts from.
inline constexpr Microseconds kUnixEpoch{};

// A 12-hour clock's "AM" or "PM" (any case) ending the text, read here
// rather than by the library's %p, whose names follow the C library's locale
// (and which some C libraries do not read at all): +1 PM, -1 AM, 0 none.
// Taken off the text with the spaces before it.
int TakeMeridiem(std::string_view& text, bool spaceRequired);

// The hour 1-12 read on a 12-hour clock as the hour of the day; nothing when
// it is not 1-12.
std::optional<Microseconds> OnTheDayClock(Microseconds t, int meridiem);

bool IsDigitChar(char c);
bool AllDigits(std::string_view s);

// "930", "0930", "93000" (a time of day as TradeStation and others write
// it, without a leading zero or colons) after a date, as "09:30", "09:30:00";
// nothing when the text does not end so.
std::optional<std::string> WithClock(std::string_view text);

// Where the "60" of a leap second stands ("23:59:60", "23:59:60.5Z"), or npos.
std::size_t LeapSecondAt(std::string_view text);

// Unix epoch time: digits, perhaps a fraction; the unit told by the number
// of digits (seconds, or with `seconds` always seconds). Eight digits are a
// date (20240102), not an epoch. At most nine digits below the second.
std::optional<std::pair<Microseconds, int>> ReadEpoch(std::string_view text, bool seconds);

// Seconds with more than six fractional digits ("09:30:05.123456789"):
// the digits past the microsecond taken out of `text` and returned as
// nanoseconds (0-999); nothing when there are more than nine.
std::optional<int> TakeNanoseconds(std::string& text);

// The commonest form, "2024-01-02" or "2024-01-02 09:30[:05]" (a T for
// the space), read straight from its digits; the calendar (and whether the
// day exists) is the library's. Anything else, fractions and offsets
// included, goes to date::parse.
std::optional<Microseconds> ReadPlainIso(std::string_view s);

// A UTC offset ("+01", "-0530", "+05:30", perhaps after a space) that ends a
// date-time: its minutes, and the text before it. Offsets are read here, not
// by the library, whose offset reader overflows on some malformed text.
std::optional<std::chrono::minutes> TrailingOffset(std::string_view& text);

// A spreadsheet's serial day: five digits, perhaps a fraction ("45293.395833"),
// days since 1899-12-30 (1927 to 2173), the time to the nearest second.
std::optional<Microseconds> ReadSerialDayNumber(std::string_view text);

} // namespace timetext
