#include "runner/input/time/BarTime.h"
#include "runner/input/time/DateParse.h"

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
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <utility>

namespace {

using Microseconds = date::sys_time<std::chrono::microseconds>;

constexpr auto kSerialEpoch = date::sys_days{date::year{1899} / 12 / 30};

// Years below 100: a two-digit year read by %Y, unless written with four.
constexpr auto kYear100 = date::sys_days{date::year{100} / 1 / 1};

// A form with %y for each %Y; with `meridiem`, its 24-hour clock written as
// the 12-hour one the text has (%I, ending in %p), as --date-format takes it.
std::string ShortYearForm(const std::string& form, bool meridiem)
{
    std::string s;
    for (std::size_t i = 0; i < form.size(); ++i) {
        if (form[i] == '%' && i + 1 < form.size()) {
            const char c = form[++i];
            s += '%';
            s += c == 'Y' ? 'y' : (meridiem && c == 'H' ? 'I' : c);
            continue;
        }
        s += form[i];
    }
    if (meridiem)
        s += " %p";
    return s;
}

// A 12-hour clock's "AM" or "PM" (any case) ending the text, read here
// rather than by the library's %p, whose names follow the C library's locale
// (and which some C libraries do not read at all): +1 PM, -1 AM, 0 none.
// Taken off the text with the spaces before it.
int TakeMeridiem(std::string_view& text, bool spaceRequired)
{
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

// The hour 1-12 read on a 12-hour clock as the hour of the day; nothing when
// it is not 1-12.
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

// The days the calendar here covers: 0001-01-01 to 9999-12-31.
constexpr double kFirstSerialDay = -693593.0;
constexpr double kLastSerialDay = 2958465.0;

// A serial day as a time point, held within the calendar's years (every
// time read lies there; this keeps the arithmetic sound for any double).
Microseconds TimePointOf(double serialDay)
{
    const double day = std::isfinite(serialDay) ? std::clamp(serialDay, kFirstSerialDay, kLastSerialDay + 0.99999)
                                                : kFirstSerialDay;
    return kSerialEpoch + std::chrono::microseconds(std::llround(day * 86400.0 * 1e6));
}

// Whole days, then the time of day to the nanosecond: one sum, so that
// times in order stay in order (a later time is never a smaller day).
double SerialDay(Microseconds t, int nanoseconds = 0)
{
    const auto since = t - kSerialEpoch;
    const auto days = std::chrono::floor<date::days>(since);
    const auto within = std::chrono::duration_cast<std::chrono::microseconds>(since - days).count();
    const double ns = static_cast<double>(within) * 1000.0 + nanoseconds;
    return static_cast<double>(days.count()) + ns / 86400e9;
}

// A date form whose first two fields are a day and a month in either order.
bool TwoWayForm(std::string_view form)
{
    return form == "%m/%d/%Y" || form == "%m.%d.%Y" || form == "%m-%d-%Y";
}

std::vector<std::string> BuiltInFormats(DayMonth order)
{
    std::vector<std::string> formats;
    const auto add = [&](const std::string& day) {
        for (const char* time : {"", " %H:%M", " %H:%M:%S", " %H%M%S"})
            formats.push_back(day + time);
    };
    for (const char* day : {"%Y-%m-%d", "%m/%d/%Y", "%Y.%m.%d", "%Y%m%d", "%b %d, %Y", "%d %b %Y", "%d-%b-%Y",
                            "%m.%d.%Y", "%m-%d-%Y"})
        add(order == DayMonth::DayFirst && TwoWayForm(day) ? SwappedDayMonth(day) : std::string(day));
    if (order == DayMonth::Either)
        for (const char* day : {"%m/%d/%Y", "%m.%d.%Y", "%m-%d-%Y"})
            add(SwappedDayMonth(day));
    return formats;
}

bool IsDigitChar(char c)
{
    return c >= '0' && c <= '9';
}

// "930", "0930", "93000" (a time of day as TradeStation and others write
// it, without a leading zero or colons) after a date, as "09:30", "09:30:00";
// nothing when the text does not end so.
std::optional<std::string> WithClock(std::string_view text)
{
    const std::size_t space = text.rfind(' ');
    if (space == std::string_view::npos || space == 0)
        return std::nullopt;
    std::string clock(text.substr(space + 1));
    if (clock.size() < 3 || clock.size() > 5 || !std::all_of(clock.begin(), clock.end(), IsDigitChar))
        return std::nullopt;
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

// Where the "60" of a leap second stands ("23:59:60", "23:59:60.5Z"), or npos.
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

constexpr const char* kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};

bool AllDigits(std::string_view s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

constexpr auto kUnixEpoch = date::sys_days{date::year{1970} / 1 / 1};

// Unix epoch time: digits, perhaps a fraction; the unit told by the number
// of digits (seconds, or with `seconds` always seconds). Eight digits are a
// date (20240102), not an epoch. At most nine digits below the second.
std::optional<std::pair<Microseconds, int>> ReadEpoch(std::string_view text, bool seconds)
{
    const std::size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    if (!AllDigits(whole) || (dot != std::string_view::npos && !AllDigits(fraction)) || (!seconds && whole.size() < 9))
        return std::nullopt;
    const std::size_t scale = seconds || whole.size() < 12 ? 0 : whole.size() < 15 ? 3 : whole.size() < 18 ? 6 : 9;
    const std::string_view secondsText = whole.substr(0, whole.size() - scale);
    std::string below(whole.substr(whole.size() - scale));
    below += fraction;
    while (below.size() > 9 && below.back() == '0')
        below.pop_back();
    // Past the year 9999 (12 digits of seconds) is no time a bar has.
    if (below.size() > 9 || secondsText.size() > 12)
        return std::nullopt;
    below.resize(9, '0');
    std::int64_t s = 0;
    std::int64_t ns = 0;
    std::from_chars(secondsText.data(), secondsText.data() + secondsText.size(), s);
    std::from_chars(below.data(), below.data() + below.size(), ns);
    if (s > 253402300799) // 9999-12-31 23:59:59
        return std::nullopt;
    const Microseconds t = Microseconds{kUnixEpoch} + std::chrono::seconds{s} + std::chrono::microseconds{ns / 1000};
    return std::pair{t, static_cast<int>(ns % 1000)};
}

// Seconds with more than six fractional digits ("09:30:05.123456789"):
// the digits past the microsecond taken out of `text` and returned as
// nanoseconds (0-999); nothing when there are more than nine.
std::optional<int> TakeNanoseconds(std::string& text)
{
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    for (std::size_t i = text.find('.'); i != std::string::npos; i = text.find('.', i + 1)) {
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
        std::string more = text.substr(i + 7, run - 6);
        more.resize(3, '0');
        text.erase(i + 7, run - 6);
        return (more[0] - '0') * 100 + (more[1] - '0') * 10 + (more[2] - '0');
    }
    return 0;
}

// The commonest form, "2024-01-02" or "2024-01-02 09:30[:05]" (a T for
// the space), read straight from its digits; the calendar (and whether the
// day exists) is the library's. Anything else, fractions and offsets
// included, goes to date::parse.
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
    if (!day.ok())
        return std::nullopt;
    // Through the same time point as date::parse gives, so that one time in
    // two forms is one serial day.
    return Microseconds{date::sys_days{day}} + std::chrono::seconds{hh * 3600 + mm * 60 + ss};
}

// A UTC offset ("+01", "-0530", "+05:30", perhaps after a space) that ends a
// date-time: its minutes, and the text before it. Offsets are read here, not
// by the library, whose offset reader overflows on some malformed text.
std::optional<std::chrono::minutes> TrailingOffset(std::string_view& text)
{
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    for (const std::size_t n : {std::size_t{6}, std::size_t{5}, std::size_t{3}}) {
        if (text.size() <= n)
            continue;
        const std::string_view o = text.substr(text.size() - n);
        if ((o[0] != '+' && o[0] != '-') || !digit(o[1]) || !digit(o[2]))
            continue;
        if (!(n == 3 || (n == 5 && digit(o[3]) && digit(o[4])) || (n == 6 && o[3] == ':' && digit(o[4]) && digit(o[5]))))
            continue;
        std::string_view rest = text.substr(0, text.size() - n);
        // Only after a time of day: "2024-01-02" ends in "-02", a day.
        const std::size_t colon = rest.rfind(':');
        if (colon == std::string_view::npos || rest.find_first_not_of("0123456789:. ", colon) != std::string_view::npos)
            continue;
        while (!rest.empty() && rest.back() == ' ')
            rest.remove_suffix(1);
        const int hours = (o[1] - '0') * 10 + (o[2] - '0');
        const int minutes = n == 3 ? 0 : (o[n - 2] - '0') * 10 + (o[n - 1] - '0');
        if (hours > 18 || minutes > 59)
            return std::nullopt;
        text = rest;
        const std::chrono::minutes offset{hours * 60 + minutes};
        return o[0] == '-' ? -offset : offset;
    }
    return std::nullopt;
}

} // namespace

std::optional<TwoWayDate> TwoWayFields(std::string_view text)
{
    text = Trim(text);
    TwoWayDate d;
    std::size_t i = 0;
    const auto number = [&](unsigned& value) {
        const std::size_t from = i;
        value = 0;
        while (i < text.size() && IsDigitChar(text[i]) && i - from < 3)
            value = value * 10 + static_cast<unsigned>(text[i++] - '0');
        return i - from >= 1 && i - from <= 2;
    };
    if (!number(d.first) || i >= text.size() || (text[i] != '/' && text[i] != '.' && text[i] != '-'))
        return std::nullopt;
    d.separator = text[i++];
    if (!number(d.second) || i >= text.size() || text[i] != d.separator)
        return std::nullopt;
    ++i;
    std::size_t year = 0;
    while (i < text.size() && IsDigitChar(text[i])) {
        ++i;
        ++year;
    }
    if ((year != 2 && year != 4) || (i < text.size() && text[i] != ' ' && text[i] != 'T'))
        return std::nullopt;
    return d;
}

std::string SwappedDayMonth(std::string form)
{
    const std::size_t m = form.find("%m");
    const std::size_t d = form.find("%d");
    if (m != std::string::npos && d != std::string::npos) {
        form[m + 1] = 'd';
        form[d + 1] = 'm';
    }
    return form;
}

BarTimeReader::BarTimeReader(std::string format, DayMonth order, std::optional<TimeZone> zone)
    : m_given(format), m_zone(std::move(zone))
{
    if (format.empty()) {
        m_formats = BuiltInFormats(order);
        return;
    }
    if (format == "%s") {
        m_epochSeconds = true;
        m_formats.push_back(format);
        return;
    }
    // An offset at the end of a given form is read here (see TrailingOffset).
    for (const char* z : {"%Ez", "%Oz", "%z"}) {
        const std::string_view end(z);
        if (format.size() >= end.size() && format.compare(format.size() - end.size(), end.size(), end) == 0) {
            format.erase(format.size() - end.size());
            while (!format.empty() && format.back() == ' ')
                format.pop_back();
            m_offsetInFormat = true;
            break;
        }
    }
    // So is a 12-hour clock's %p (see TakeMeridiem); %I is then read as %H.
    if (format.size() >= 2 && format.compare(format.size() - 2, 2, "%p") == 0) {
        format.erase(format.size() - 2);
        while (!format.empty() && format.back() == ' ')
            format.pop_back();
        for (std::size_t at = format.find("%I"); at != std::string::npos; at = format.find("%I", at + 2))
            format[at + 1] = 'H';
        m_meridiemInFormat = true;
    }
    m_formats.push_back(std::move(format));
}

bool DateFormatIsReadable(const std::string& format)
{
    std::string rest = format;
    for (const char* z : {"%Ez", "%Oz", "%z"}) {
        const std::string_view end(z);
        if (rest.size() >= end.size() && rest.compare(rest.size() - end.size(), end.size(), end) == 0) {
            rest.erase(rest.size() - end.size());
            break;
        }
    }
    return rest.find("%z") == std::string::npos && rest.find("%Ez") == std::string::npos &&
           rest.find("%Oz") == std::string::npos;
}

std::optional<Microseconds> BarTimeReader::ReadWith(const std::string& form, std::string_view text)
{
    Microseconds t{};
    if (!ParseWithDateLibrary(m_stream, form, text, t))
        return std::nullopt;
    return t;
}

std::optional<Microseconds> BarTimeReader::ReadAnyForm(std::string_view text)
{
    if (auto t = ReadWith(m_formats[m_last], text)) {
        if (!m_firstForm)
            m_firstForm = m_last;
        return t;
    }
    for (std::size_t i = 0; i < m_formats.size(); ++i) {
        if (i == m_last)
            continue;
        if (auto t = ReadWith(m_formats[i], text)) {
            m_last = i;
            if (!m_firstForm)
                m_firstForm = i;
            return t;
        }
    }
    return std::nullopt;
}

bool BarTimeReader::TwoDigitYear(const std::string& form, std::string_view text, Microseconds t, bool meridiem)
{
    // %Y takes one to four digits: "24" is the year 24. The same text read
    // with %y tells two digits from "0024".
    if (t >= kYear100 || form.find("%Y") == std::string::npos)
        return false;
    if (!ReadWith(ShortYearForm(form, false), text))
        return false;
    m_twoDigitYear = m_formats.size() > 1 ? ShortYearForm(form, meridiem) : ShortYearForm(m_given, false);
    return true;
}

void BarTimeReader::LookForTwoDigitYear(std::string_view text, bool meridiem)
{
    // Forms whose %Y cannot stop after two digits ("%Y%m%d" on "240102").
    for (const std::string& form : m_formats) {
        if (form.find("%Y") == std::string::npos || !ReadWith(ShortYearForm(form, false), text))
            continue;
        m_twoDigitYear = m_formats.size() > 1 ? ShortYearForm(form, meridiem) : ShortYearForm(m_given, false);
        return;
    }
}

std::optional<double> BarTimeReader::Read(std::string_view text)
{
    m_problem.clear();
    m_event = Event::None;
    const auto exact = ReadExact(text);
    if (!exact)
        return std::nullopt;
    m_instant.microseconds = (exact->t - Microseconds{kUnixEpoch}).count();
    m_instant.nanoseconds = exact->nanoseconds;
    if (m_previous && m_direction == 0 && m_instant.microseconds != *m_previous)
        m_direction = m_instant.microseconds > *m_previous ? 1 : -1;
    m_previous = m_instant.microseconds;
    return SerialDay(exact->t, exact->nanoseconds);
}

std::string BarTimeReader::LastFormat() const
{
    if (m_formats.size() == 1)
        return m_given;
    if (m_lastPlainIso)
        return m_formats[0];
    std::string form = m_formats[m_last];
    if (m_lastMeridiem) {
        for (std::size_t at = form.find("%H"); at != std::string::npos; at = form.find("%H", at + 2))
            form[at + 1] = 'I';
        form += " %p";
    }
    return form;
}

void BarTimeReader::LookForImpossibleDate(std::string_view text)
{
    std::string s(text);
    if (s.size() > 11 && s[10] == 'T')
        s[10] = ' ';
    if (!s.empty() && s.back() == 'Z')
        s.pop_back();
    if (!TakeNanoseconds(s))
        return;
    std::string_view rest = s;
    TrailingOffset(rest);
    TakeMeridiem(rest, true);
    const std::string plain(rest);
    for (const std::string& form : m_formats) {
        int y = 0;
        unsigned m = 0, d = 0;
        if (!ParseCalendarFields(m_stream, form, plain, y, m, d))
            continue;
        const date::year_month_day day{date::year{y}, date::month{m}, date::day{d}};
        if (day.ok() || m < 1 || m > 12)
            continue;
        const unsigned last = static_cast<unsigned>(date::year_month_day_last{date::year{y} / date::month{m} / date::last}.day());
        m_problem = "the date '" + std::string(text) + "' does not exist: " + kMonthNames[m - 1] + " " +
                    std::to_string(y) + " has " + std::to_string(last) + " days";
        return;
    }
}

std::optional<BarTimeReader::Exact> BarTimeReader::ReadExact(std::string_view text)
{
    text = Trim(text);
    const bool builtIn = m_formats.size() > 1;
    // A zone's name ending the time ("09:30:00 US/Eastern", "9:30 AM EST").
    std::optional<TimeZone> textZone;
    if (const std::size_t space = text.rfind(' '); builtIn && space != std::string_view::npos) {
        const std::string_view last = text.substr(space + 1);
        const std::string_view before = Trim(text.substr(0, space));
        if (TimeZone::LooksLikeZone(last) && !SameIgnoringCase(last, "AM") && !SameIgnoringCase(last, "PM") &&
            !before.empty() && before.find(':') != std::string_view::npos) {
            textZone = TimeZone::Find(last, m_problem);
            if (!textZone)
                return std::nullopt;
            text = before;
        }
    }
    // A leap second is read as the last instant of its minute.
    std::string leapText;
    const std::size_t leap = LeapSecondAt(text);
    if (leap != std::string_view::npos) {
        leapText.assign(text);
        leapText.replace(leap, 2, "59");
        std::size_t end = leap + 2;
        if (end < leapText.size() && leapText[end] == '.') {
            std::size_t digits = end + 1;
            while (digits < leapText.size() && IsDigitChar(leapText[digits]))
                ++digits;
            leapText.erase(end, digits - end);
        }
        text = leapText;
    }
    auto exact = ReadLocal(text);
    if (!exact && builtIn && m_twoDigitYear.empty())
        if (const auto clock = WithClock(text))
            exact = ReadLocal(*clock);
    if (!exact) {
        if (m_problem.empty() && m_twoDigitYear.empty())
            LookForImpossibleDate(text);
        return std::nullopt;
    }
    if (leap != std::string_view::npos) {
        exact->t = std::chrono::floor<std::chrono::seconds>(exact->t) + std::chrono::microseconds{999999};
        exact->nanoseconds = 999;
        m_event = Event::LeapSecond;
    }
    const TimeZone* zone = textZone ? &*textZone : m_zone ? &*m_zone : nullptr;
    if (zone == nullptr || m_hadOffset)
        return exact;
    const TimeZone::Utc utc = zone->ToUtc((exact->t - Microseconds{kUnixEpoch}).count());
    std::int64_t at = utc.earliest;
    switch (utc.kind) {
    case TimeZone::Utc::Kind::Unique:
        break;
    case TimeZone::Utc::Kind::Missing:
        m_problem = "the time '" + std::string(text) + "' does not exist in " + zone->Name() + ": " + utc.skipped;
        return std::nullopt;
    case TimeZone::Utc::Kind::Repeated:
        // The clocks went back: the hour comes twice. The rows' order tells
        // which pass a time is: the one that follows the time before it.
        m_metRepeated = true;
        if (m_previous) {
            const std::int64_t previous = *m_previous;
            if (m_direction > 0 || (m_direction == 0 && utc.latest > previous))
                at = utc.earliest > previous ? utc.earliest : utc.latest > previous ? utc.latest : utc.earliest;
            else
                at = utc.latest < previous ? utc.latest : utc.earliest < previous ? utc.earliest : utc.latest;
        }
        if (at == utc.latest && m_event == Event::None)
            m_event = Event::SecondPass;
        break;
    }
    exact->t = Microseconds{kUnixEpoch} + std::chrono::microseconds{at};
    return exact;
}

std::optional<BarTimeReader::Exact> BarTimeReader::ReadLocal(std::string_view text)
{
    if (!m_twoDigitYear.empty())
        m_twoDigitYear.clear();
    m_hadOffset = true; // epoch numbers and offsets count in UTC
    m_lastMeridiem = false;
    m_lastPlainIso = false;
    text = Trim(text);
    if (text.empty())
        return std::nullopt;
    if (m_epochSeconds) {
        const auto epoch = ReadEpoch(text, true);
        return epoch ? std::optional<Exact>(Exact{epoch->first, epoch->second}) : std::nullopt;
    }
    const bool builtIn = m_formats.size() > 1;
    if (!builtIn) {
        // Past the microsecond, the library's time point holds nothing:
        // those digits are kept apart.
        m_scratch.assign(text);
        const auto ns = TakeNanoseconds(m_scratch);
        if (!ns)
            return std::nullopt;
        text = m_scratch;
        std::chrono::minutes offset{0};
        if (m_offsetInFormat) {
            const auto o = TrailingOffset(text);
            if (!o)
                return std::nullopt;
            offset = *o;
        }
        m_hadOffset = m_offsetInFormat;
        const int meridiem = m_meridiemInFormat ? TakeMeridiem(text, false) : 0;
        if (m_meridiemInFormat && meridiem == 0)
            return std::nullopt;
        auto t = ReadAnyForm(text);
        if (!t) {
            LookForTwoDigitYear(text, false);
            return std::nullopt;
        }
        if (TwoDigitYear(m_formats[0], text, *t, false))
            return std::nullopt;
        if (meridiem != 0)
            t = OnTheDayClock(*t, meridiem);
        return t ? std::optional<Exact>(Exact{*t - offset, *ns}) : std::nullopt;
    }
    if (auto plain = ReadPlainIso(text)) {
        m_hadOffset = false;
        m_lastPlainIso = true;
        return Exact{*plain, 0};
    }
    if (auto epoch = ReadEpoch(text, false))
        return Exact{epoch->first, epoch->second};
    // ISO 8601's "T" between date and time, and its "Z" for UTC or an offset
    // (the time then counts in UTC).
    m_scratch.assign(text);
    if (m_scratch.size() > 11 && m_scratch[10] == 'T')
        m_scratch[10] = ' ';
    bool utc = false;
    if (m_scratch.size() > 11 && m_scratch.back() == 'Z') {
        m_scratch.pop_back();
        utc = true;
    }
    const auto ns = TakeNanoseconds(m_scratch);
    if (!ns)
        return std::nullopt;
    text = m_scratch;
    const auto given = TrailingOffset(text);
    const auto offset = given.value_or(std::chrono::minutes{0});
    m_hadOffset = utc || given.has_value();
    if (offset != std::chrono::minutes{0} || text.size() != m_scratch.size()) {
        if (auto plain = ReadPlainIso(text))
            return Exact{*plain - offset, *ns};
    }

    // A 12-hour clock ("9:30:00 AM").
    const int meridiem = TakeMeridiem(text, true);
    m_lastMeridiem = meridiem != 0;
    auto t = ReadAnyForm(text);
    if (!t) {
        LookForTwoDigitYear(text, meridiem != 0);
        return std::nullopt;
    }
    if (TwoDigitYear(m_formats[m_last], text, *t, meridiem != 0))
        return std::nullopt;
    if (meridiem != 0)
        t = text.find(':') != std::string_view::npos ? OnTheDayClock(*t, meridiem) : std::nullopt;
    return t ? std::optional<Exact>(Exact{*t - offset, *ns}) : std::nullopt;
}

std::string FormatInstant(const BarInstant& t)
{
    const Microseconds us{std::chrono::microseconds{t.microseconds}};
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
