#include "runner/input/time/BarTime.h"
#include "runner/input/time/DateParse.h"
#include "runner/input/time/forms/TimeFields.h"

// The library's parser trips GCC's flow analysis (a variable it fills
// before use); the warning says nothing about our code.
#if defined(__GNUC__) && !defined(__clang__)
#  pragma GCC diagnostic push
#  pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <date/date.h>

#include <string>
#include <utility>

using namespace timetext;

namespace {

// Years below 100: a two-digit year read by %Y, unless written with four.
constexpr auto kYear100 = date::sys_days{date::year{100} / 1 / 1};

constexpr const char* kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};

} // namespace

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
    // An offset after the time ("+01:00", "GMT+0100") was read apart: a form
    // given must read it too, and %z at its end does.
    if (m_lastOffset)
        form += " %z";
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

#if defined(__GNUC__) && !defined(__clang__)
#  pragma GCC diagnostic pop
#endif
