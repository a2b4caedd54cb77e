#include "runner/input/time/BarTime.h"
#include "runner/input/time/forms/TimeFields.h"

#include "runner/text/Text.h"

#include <chrono>
#include <cstdint>
#include <string>

// The reading of one time's text: as written (ReadLocal), then a zone's
// local time taken to UTC (ReadExact).

using namespace timetext;

namespace {

// A leap second ("23:59:60") is read as the last instant of its minute:
// the text with :59 in its place and no fraction, in `leapText`, and where
// the 60 stood; npos (the text as it is) for none.
std::size_t TakeLeapSecond(std::string_view& text, std::string& leapText)
{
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
    return leap;
}

} // namespace

bool BarTimeReader::TakeZoneName(std::string_view& text, std::optional<TimeZone>& zone)
{
    const std::size_t space = text.rfind(' ');
    if (space == std::string_view::npos)
        return true;
    const std::string_view last = text.substr(space + 1);
    const std::string_view before = Trim(text.substr(0, space));
    // "GMT+0100" is an offset, read as one (TrailingOffset), not a zone's name.
    const bool offset = last.size() > 4 && (SameIgnoringCase(last.substr(0, 3), "GMT") || SameIgnoringCase(last.substr(0, 3), "UTC")) &&
                        (last[3] == '+' || last[3] == '-') && IsDigitChar(last[4]);
    if (!offset && TimeZone::LooksLikeZone(last) && !SameIgnoringCase(last, "AM") && !SameIgnoringCase(last, "PM") &&
        !before.empty() && before.find(':') != std::string_view::npos) {
        zone = TimeZone::Find(last, m_problem);
        if (!zone)
            return false;
        text = before;
    }
    return true;
}

bool BarTimeReader::ToUtc(Exact& exact, const TimeZone& zone, std::string_view text)
{
    const TimeZone::Utc utc = zone.ToUtc((exact.t - Microseconds{kUnixEpoch}).count());
    std::int64_t at = utc.earliest;
    switch (utc.kind) {
    case TimeZone::Utc::Kind::Unique:
        break;
    case TimeZone::Utc::Kind::Missing:
        m_problem = "the time '" + std::string(text) + "' does not exist in " + zone.Name() + ": " + utc.skipped;
        return false;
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
    exact.t = Microseconds{kUnixEpoch} + std::chrono::microseconds{at};
    return true;
}

std::optional<BarTimeReader::Exact> BarTimeReader::ReadExact(std::string_view text)
{
    text = Trim(text);
    const bool builtIn = m_formats.size() > 1;
    // A zone's name ending the time ("09:30:00 US/Eastern", "9:30 AM EST").
    std::optional<TimeZone> textZone;
    if (builtIn && !TakeZoneName(text, textZone))
        return std::nullopt;
    std::string leapText;
    const std::size_t leap = TakeLeapSecond(text, leapText);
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
    if (!ToUtc(*exact, *zone, text))
        return std::nullopt;
    return exact;
}

std::optional<BarTimeReader::Exact> BarTimeReader::ReadLocal(std::string_view text)
{
    if (!m_twoDigitYear.empty())
        m_twoDigitYear.clear();
    m_hadOffset = true; // epoch numbers and offsets count in UTC
    m_lastMeridiem = false;
    m_lastPlainIso = false;
    m_lastOffset = false;
    text = Trim(text);
    if (text.empty())
        return std::nullopt;
    if (m_epochSeconds) {
        const auto epoch = ReadEpoch(text, true);
        return epoch ? std::optional<Exact>(Exact{epoch->first, epoch->second}) : std::nullopt;
    }
    const bool builtIn = m_formats.size() > 1;
    return builtIn ? ReadBuiltIn(text) : ReadGivenForm(text);
}

std::optional<BarTimeReader::Exact> BarTimeReader::ReadGivenForm(std::string_view text)
{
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

std::optional<BarTimeReader::Exact> BarTimeReader::ReadBuiltIn(std::string_view text)
{
    if (auto plain = ReadPlainIso(text)) {
        m_hadOffset = false;
        m_lastPlainIso = true;
        return Exact{*plain, 0};
    }
    if (auto epoch = ReadEpoch(text, false))
        return Exact{epoch->first, epoch->second};
    if (m_serialDays)
        if (const auto day = ReadSerialDayNumber(text)) {
            m_event = Event::SerialDay;
            m_hadOffset = false; // a spreadsheet's time, as written
            return Exact{*day, 0};
        }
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
    m_lastOffset = given.has_value();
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
    if (TwoDigitYear(m_formats[m_last], text, *t, meridiem != 0)) {
        if (m_lastOffset)
            m_twoDigitYear += " %z"; // the offset after the time, as the form given reads it
        return std::nullopt;
    }
    if (meridiem != 0)
        t = text.find(':') != std::string_view::npos ? OnTheDayClock(*t, meridiem) : std::nullopt;
    return t ? std::optional<Exact>(Exact{*t - offset, *ns}) : std::nullopt;
}
