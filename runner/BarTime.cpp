/*
 * Turns the text of a bar's time into a serial day number, and such a number back into text. With
 * the built-in forms, Read tries an epoch number first, evens out ISO text, then parses with the
 * form that succeeded last before going through the others in list order. The index of that form
 * is kept from call to call, so a file in one form costs about one parse a bar. A format given by
 * the caller stands alone: neither the epoch nor the ISO step applies to it.
 */
#include "runner/BarTime.h"

#include "runner/Text.h"

// The library's parser trips GCC's flow analysis (a variable it fills
// before use); the warning says nothing about our code.
#if defined(__GNUC__) && !defined(__clang__)
#  pragma GCC diagnostic push
#  pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <date/date.h>

#include <chrono>
#include <cmath>
#include <sstream>

namespace {

using Microseconds = date::sys_time<std::chrono::microseconds>;

constexpr auto kSerialEpoch = date::sys_days{date::year{1899} / 12 / 30};

// The whole part counts days and the fraction is the time of day: 2024-01-02 12:00 gives 45293.5.
double SerialDay(Microseconds t)
{
    return std::chrono::duration<double, date::days::period>(t - kSerialEpoch).count();
}

std::vector<std::string> BuiltInFormats()
{
    std::vector<std::string> formats;
    for (const char* day : {"%Y-%m-%d", "%m/%d/%Y", "%Y.%m.%d", "%Y%m%d", "%b %d, %Y", "%d %b %Y", "%d-%b-%Y"}) {
        for (const char* time : {"", " %H:%M", " %H:%M:%S", " %H%M%S", " %I:%M %p", " %I:%M:%S %p"}) {
            for (const char* offset : {"", "%Ez", " %Ez"}) {
                // Only full ISO date-times carry an offset.
                if (offset[0] != '\0' && (std::string(day) != "%Y-%m-%d" || time[0] == '\0'))
                    continue;
                formats.push_back(std::string(day) + time + offset);
            }
        }
    }
    return formats;
}

bool AllDigits(std::string_view s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Unix epoch seconds or milliseconds: digits, perhaps a fraction. Eight
// digits are a date (20240102), not an epoch.
std::optional<double> ReadEpoch(std::string_view text)
{
    // Without a dot, find gives npos and the whole text is taken as the integer part. With one,
    // digits must follow it, so "1704187800." is refused.
    const std::size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    if (!AllDigits(whole) || whole.size() < 9 ||
        (dot != std::string_view::npos && !AllDigits(text.substr(dot + 1))))
        return std::nullopt;
    double value = 0.0;
    if (ParseFinite(text, value) != NumberText::Finite)
        return std::nullopt;
    // The digit count picks the unit: 1704187800000 has 13 digits, is divided down to 1704187800
    // seconds and falls on 2024-01-02 09:30.
    const double seconds = whole.size() >= 12 ? value / 1000.0 : value;
    // Day 25569 is 1970-01-01.
    return 25569.0 + seconds / 86400.0;
}

} // namespace

BarTimeReader::BarTimeReader(std::string format)
{
    if (format.empty())
        m_formats = BuiltInFormats();
    else
        m_formats.push_back(std::move(format));
}

std::optional<double> BarTimeReader::ReadWith(std::size_t form, std::string_view text)
{
    std::istringstream in{std::string(text)};
    Microseconds t{};
    std::chrono::minutes offset{0};
    in >> date::parse(m_formats[form], t, offset);
    // All the text must be used up, or the date-only form would read "2024-01-02 09:30" as
    // midnight. The fail bit is tested first because peek on a stream already at its end sets it.
    if (in.fail() || in.peek() != std::char_traits<char>::eof())
        return std::nullopt;
    return SerialDay(t);
}

std::optional<double> BarTimeReader::Read(std::string_view text)
{
    text = Trim(text);
    if (text.empty())
        return std::nullopt;
    const bool builtIn = m_formats.size() > 1;
    if (builtIn) {
        if (auto epoch = ReadEpoch(text))
            return epoch;
        // ISO 8601's "T" between date and time, and its "Z" for UTC.
        m_scratch.assign(text);
        // Index 10 is the place right after a ten-character date such as 2024-01-02.
        if (m_scratch.size() > 11 && m_scratch[10] == 'T')
            m_scratch[10] = ' ';
        // The mark can simply be dropped, since a time without an offset is already read as UTC.
        if (m_scratch.size() > 11 && m_scratch.back() == 'Z')
            m_scratch.pop_back();
        text = m_scratch;
    }
    if (auto t = ReadWith(m_last, text))
        return t;
    for (std::size_t i = 0; i < m_formats.size(); ++i) {
        if (i == m_last)
            continue;
        if (auto t = ReadWith(i, text)) {
            m_last = i;
            return t;
        }
    }
    return std::nullopt;
}

std::string FormatBarTime(double serialDay)
{
    // A day fraction is seldom exact in binary, so the count is rounded, not cut: a value just
    // short of 09:30:00 could otherwise show as 09:29:59.
    const auto micros = std::llround(serialDay * 86400.0 * 1e6);
    const Microseconds t = kSerialEpoch + std::chrono::microseconds(micros);
    return date::format("%F %T", std::chrono::floor<std::chrono::seconds>(t));
}

#if defined(__GNUC__) && !defined(__clang__)
#  pragma GCC diagnostic pop
#endif
