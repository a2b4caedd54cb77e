/*
 * Reads single pieces of a time's text by hand, with no locale involved. Some functions take a
 * piece off the end or out of the middle and leave the rest for another reader (TakeMeridiem,
 * TrailingOffset, TakeNanoseconds); they change the text only when they succeed. Others rewrite or
 * locate a piece, or read a whole text as an epoch, an ISO time or a serial day. None keeps state,
 * and text that does not fit gives an empty result, zero or npos rather than an exception.
 */
#include "runner/input/time/forms/TimeFields.h"

#include "runner/text/Text.h"

// The library's parser trips GCC's flow analysis (a variable it fills
// before use); the warning says nothing about our code.
#if defined(__GNUC__) && !defined(__clang__)
#  pragma GCC diagnostic push
#  pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <date/date.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>

namespace timetext {

int TakeMeridiem(std::string_view& text, bool spaceRequired)
{
    // Three characters at least, so that `rest` is not empty when its last character is read
    // below.
    if (text.size() < 3 || (text.back() != 'M' && text.back() != 'm'))
        return 0;
    const char c = text[text.size() - 2];
    const int meridiem = c == 'P' || c == 'p' ? 1 : (c == 'A' || c == 'a' ? -1 : 0);
    std::string_view rest = text.substr(0, text.size() - 2);
    if (meridiem == 0 || (spaceRequired && rest.back() != ' '))
        return 0;
    while (!rest.empty() && rest.back() == ' ')
        rest.remove_suffix(1);
    text = rest;
    return meridiem;
}

// Needs the hour as written, before any shift. 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes
// 13; hour 0 or 13 is refused, as no 12-hour clock shows it. The date never changes. With meridiem
// 0 the range is still checked but nothing moves.
std::optional<Microseconds> OnTheDayClock(Microseconds t, int meridiem)
{
    using std::chrono::hours;
    const auto hour = std::chrono::floor<hours>(t - std::chrono::floor<date::days>(t)).count();
    if (hour < 1 || hour > 12)
        return std::nullopt;
    if (meridiem > 0 && hour != 12)
        t += hours(12);
    if (meridiem < 0 && hour == 12)
        t -= hours(12);
    return t;
}

bool IsDigitChar(char c)
{
    return c >= '0' && c <= '9';
}

// Only the last word is examined; what stands before the space is copied unchecked, so the caller
// must know it to be a date. "01/02/2024 930" becomes "01/02/2024 09:30". Six digits are not
// taken.
std::optional<std::string> WithClock(std::string_view text)
{
    const std::size_t space = text.rfind(' ');
    if (space == std::string_view::npos || space == 0)
        return std::nullopt;
    std::string clock(text.substr(space + 1));
    if (clock.size() < 3 || clock.size() > 5 || !std::all_of(clock.begin(), clock.end(), IsDigitChar))
        return std::nullopt;
    // An odd count means the hour lost its leading zero: "930" is 0930 and "93000" is 093000. From
    // here the length is 4 or 6, which two() relies on.
    if (clock.size() % 2 == 1)
        clock.insert(clock.begin(), '0');
    const auto two = [&](std::size_t at) { return (clock[at] - '0') * 10 + (clock[at + 1] - '0'); };
    if (two(0) > 23 || two(2) > 59 || (clock.size() == 6 && two(4) > 59))
        return std::nullopt;
    std::string s(text.substr(0, space));
    s += ' ';
    s += clock.substr(0, 2) + ":" + clock.substr(2, 2);
    if (clock.size() == 6)
        s += ":" + clock.substr(4, 2);
    return s;
}

// The hour may be any two digits, since a leap second falls at other hours outside UTC. For
// "23:59:60" the match starts at 2 and the result is 6.
std::size_t LeapSecondAt(std::string_view text)
{
    for (std::size_t at = text.find(":59:60"); at != std::string_view::npos; at = text.find(":59:60", at + 1)) {
        const std::size_t end = at + 6;
        if (at < 2 || !IsDigitChar(text[at - 1]) || !IsDigitChar(text[at - 2]))
            continue;
        if (end == text.size() || text[end] == '.' || text[end] == ' ' || text[end] == 'Z' || text[end] == '+' ||
            text[end] == '-')
            return at + 4;
    }
    return std::string_view::npos;
}

bool AllDigits(std::string_view s)
{
    // Empty is not a number, which is how the readers below refuse a bare trailing dot such as
    // "45293.".
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

std::optional<std::pair<Microseconds, int>> ReadEpoch(std::string_view text, bool seconds)
{
    const std::size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    if (!AllDigits(whole) || (dot != std::string_view::npos && !AllDigits(fraction)) || (!seconds && whole.size() < 9))
        return std::nullopt;
    // Unless `seconds` is set, up to 11 digits are seconds, 12 to 14 milliseconds, 15 to 17
    // microseconds and 18 or more nanoseconds. The scale is how many trailing digits lie below the
    // second: 1704187800123 splits into 1704187800 and "123".
    const std::size_t scale = seconds || whole.size() < 12 ? 0 : whole.size() < 15 ? 3 : whole.size() < 18 ? 6 : 9;
    const std::string_view secondsText = whole.substr(0, whole.size() - scale);
    std::string below(whole.substr(whole.size() - scale));
    below += fraction;
    // Zeros past the ninth digit carry no value and are dropped; any other digit there is finer
    // than a nanosecond, and the number is refused.
    while (below.size() > 9 && below.back() == '0')
        below.pop_back();
    // Past the year 9999 (12 digits of seconds) is no time a bar has.
    if (below.size() > 9 || secondsText.size() > 12)
        return std::nullopt;
    // Padding on the right makes the digits nanoseconds: "123" becomes 123000000.
    below.resize(9, '0');
    std::int64_t s = 0;
    std::int64_t ns = 0;
    // The results need no check: both texts are digits only, and short enough for 64 bits.
    std::from_chars(secondsText.data(), secondsText.data() + secondsText.size(), s);
    std::from_chars(below.data(), below.data() + below.size(), ns);
    if (s > 253402300799) // 9999-12-31 23:59:59
        return std::nullopt;
    const Microseconds t = Microseconds{kUnixEpoch} + std::chrono::seconds{s} + std::chrono::microseconds{ns / 1000};
    return std::pair{t, static_cast<int>(ns % 1000)};
}

std::optional<int> TakeNanoseconds(std::string& text)
{
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    for (std::size_t i = text.find('.'); i != std::string::npos; i = text.find('.', i + 1)) {
        // Only a dot after a colon and two digits starts a fraction, so the dots of "02.01.2024"
        // are passed over.
        if (i < 3 || text[i - 3] != ':' || !digit(text[i - 2]) || !digit(text[i - 1]))
            continue;
        std::size_t end = i + 1;
        while (end < text.size() && digit(text[end]))
            ++end;
        const std::size_t run = end - i - 1;
        if (run <= 6)
            return 0;
        if (run > 9)
            return std::nullopt;
        // The first six digits stay in the text. The rest are padded on the right, so ".1234567"
        // leaves ".123456" and returns 700, not 7.
        std::string more = text.substr(i + 7, run - 6);
        more.resize(3, '0');
        text.erase(i + 7, run - 6);
        return (more[0] - '0') * 100 + (more[1] - '0') * 10 + (more[2] - '0');
    }
    return 0;
}

std::optional<Microseconds> ReadPlainIso(std::string_view s)
{
    const auto digits = [&](std::size_t at, std::size_t n, int& value) {
        value = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (s[i] < '0' || s[i] > '9')
                return false;
            value = value * 10 + (s[i] - '0');
        }
        return true;
    };
    // The exact length is settled first, since every index below relies on it. Parts that a
    // shorter form lacks stay 0, so a date alone is midnight.
    if (s.size() != 10 && s.size() != 16 && s.size() != 19)
        return std::nullopt;
    int y = 0, m = 0, d = 0, hh = 0, mm = 0, ss = 0;
    if (!digits(0, 4, y) || s[4] != '-' || !digits(5, 2, m) || s[7] != '-' || !digits(8, 2, d))
        return std::nullopt;
    if (s.size() > 10 && ((s[10] != ' ' && s[10] != 'T') || !digits(11, 2, hh) || s[13] != ':' || !digits(14, 2, mm) ||
                          hh > 23 || mm > 59))
        return std::nullopt;
    if (s.size() == 19 && (s[16] != ':' || !digits(17, 2, ss) || ss > 59))
        return std::nullopt;
    const date::year_month_day day{date::year{y}, date::month{static_cast<unsigned>(m)},
                                   date::day{static_cast<unsigned>(d)}};
    // Refuses days the calendar lacks, such as 2024-02-30, which would otherwise pass the digit
    // checks.
    if (!day.ok())
        return std::nullopt;
    // Through the same time point as date::parse gives, so that one time in
    // two forms is one serial day.
    return Microseconds{date::sys_days{day}} + std::chrono::seconds{hh * 3600 + mm * 60 + ss};
}

std::optional<std::chrono::minutes> TrailingOffset(std::string_view& text)
{
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // The three lengths are "+05:30", "-0530" and "+01". One that fails a test moves on to the
    // next.
    for (const std::size_t n : {std::size_t{6}, std::size_t{5}, std::size_t{3}}) {
        if (text.size() <= n)
            continue;
        const std::string_view o = text.substr(text.size() - n);
        if ((o[0] != '+' && o[0] != '-') || !digit(o[1]) || !digit(o[2]))
            continue;
        if (!(n == 3 || (n == 5 && digit(o[3]) && digit(o[4])) || (n == 6 && o[3] == ':' && digit(o[4]) && digit(o[5]))))
            continue;
        std::string_view rest = text.substr(0, text.size() - n);
        // "GMT+0100", "UTC-05:00": the offset as JavaScript and some vendors write it.
        if (rest.size() > 3 && (SameIgnoringCase(rest.substr(rest.size() - 3), "GMT") ||
                                SameIgnoringCase(rest.substr(rest.size() - 3), "UTC")))
            rest.remove_suffix(3);
        while (!rest.empty() && rest.back() == ' ')
            rest.remove_suffix(1);
        // Only after a time of day: "2024-01-02" ends in "-02", a day.
        const std::size_t colon = rest.rfind(':');
        // The colon must belong to the last part of what remains: in "09:30 2024-01-02" the "-"
        // after it shows that a date follows the time, so "-02" is no offset.
        if (colon == std::string_view::npos || rest.find_first_not_of("0123456789:. ", colon) != std::string_view::npos)
            continue;
        while (!rest.empty() && rest.back() == ' ')
            rest.remove_suffix(1);
        const int hours = (o[1] - '0') * 10 + (o[2] - '0');
        const int minutes = n == 3 ? 0 : (o[n - 2] - '0') * 10 + (o[n - 1] - '0');
        // Out of range gives the same empty result as no offset at all, but the text keeps its
        // ending.
        if (hours > 18 || minutes > 59)
            return std::nullopt;
        text = rest;
        const std::chrono::minutes offset{hours * 60 + minutes};
        // The sign covers hours and minutes together: "-0530" is -330 minutes.
        return o[0] == '-' ? -offset : offset;
    }
    return std::nullopt;
}

std::optional<Microseconds> ReadSerialDayNumber(std::string_view text)
{
    const std::size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    // Twelve fractional digits at most keep part * 86400 below 8.64e16, well inside 64 bits.
    if (whole.size() != 5 || !AllDigits(whole) || (dot != std::string_view::npos && !AllDigits(fraction)) ||
        fraction.size() > 12)
        return std::nullopt;
    std::int64_t days = 0;
    std::from_chars(whole.data(), whole.data() + whole.size(), days);
    std::int64_t part = 0;
    std::int64_t scale = 1;
    for (char c : fraction) {
        part = part * 10 + (c - '0');
        scale *= 10;
    }
    // Half the scale is added to round to the nearest second. For 45293.395833, 395833 * 86400 /
    // 1000000 is 34199.97, which becomes 34200, or 09:30:00; truncation would give 09:29:59. A
    // fraction that rounds up to 86400 carries into the next day.
    const std::int64_t seconds = (part * 86400 + scale / 2) / scale;
    constexpr date::sys_days kDayZero = date::sys_days{date::year{1899} / 12 / 30};
    return Microseconds{kDayZero} + std::chrono::days{days} + std::chrono::seconds{seconds};
}

} // namespace timetext

#if defined(__GNUC__) && !defined(__clang__)
#  pragma GCC diagnostic pop
#endif
