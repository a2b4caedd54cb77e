#pragma once

#include "runner/input/time/SerialDay.h"
#include "runner/input/time/TimeZone.h"
#include "runner/input/time/forms/TimeForms.h"

#include <chrono>
#include <cstdint>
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
// - Unix epoch time, its unit told by its digits: seconds (9 to 11),
//   milliseconds (12 to 14), microseconds (15 to 17), nanoseconds (18 or
//   more), as charting platforms, exchanges and data vendors export;
//   fractions allowed.
// Seconds may carry up to nine fractional digits. A Date and a Time column
// are joined with a space before reading. A format given with --date-format
// (strftime-style, as date::parse reads it) replaces all of these; a UTC
// offset (%z) and a 12-hour clock's %p that end it are read by our code, the
// same on every system; "%s" alone is epoch seconds.
// A year written with two digits ("1/2/24", "02-Jan-24", "240102") is no
// time here, in any of these forms nor where a given format's %Y reads it:
// its century is a guess. TwoDigitYearFormat then names the --date-format
// that reads it with %y (00-68 as 2000-2068, 69-99 as 1969-1999).
//
// The serial day is a double: see SerialDay.h; each time is also kept exact
// (Instant).
class BarTimeReader {
public:
    // `zone`: the zone that times written without an offset or a zone are
    // local times of (--timezone); without one they are taken as written.
    explicit BarTimeReader(std::string format = {}, DayMonth order = DayMonth::MonthFirst,
                           std::optional<TimeZone> zone = std::nullopt);

    // The serial day number, or nothing when the text is no time.
    std::optional<double> Read(std::string_view text);
    // Also read a spreadsheet's serial day, a number of five digits and
    // perhaps a fraction ("45293", "45293.395833": days since 1899-12-30,
    // the time of day to the nearest second), as a column named as the
    // dates holds it when a spreadsheet saved it unformatted. Not for
    // columns told by their values: a price of five digits reads so too.
    void ReadSerialDays() { m_serialDays = true; }
    // The last time read, exact.
    const BarInstant& Instant() const { return m_instant; }

    // After a Read that gave nothing: the format that reads the text's
    // two-digit year ("%m/%d/%y"), or empty when that was not the reason.
    const std::string& TwoDigitYearFormat() const { return m_twoDigitYear; }

    // After a Read that gave nothing: what is wrong with the text where it
    // is more than a form not known ("the date '2024-02-30' does not exist:
    // February 2024 has 29 days", a local time the clocks skipped, a zone
    // not known); empty otherwise.
    const std::string& Problem() const { return m_problem; }

    // What the last Read met that the user should be told of.
    enum class Event {
        None,
        LeapSecond, // 23:59:60, read as the last instant of its minute
        SecondPass, // a local time of an hour the clocks repeat, read as its later pass
        SerialDay,  // a spreadsheet's serial day number, read as its date (and time)
    };
    Event LastEvent() const { return m_event; }
    // Whether any Read met an hour the clocks repeat (its pass chosen by the
    // times read before it).
    bool MetRepeatedHour() const { return m_metRepeated; }
    // Whether the last time read gave its offset (or was an epoch number).
    bool LastHadOffset() const { return m_hadOffset; }

    // The form that read the last time (its --date-format), for messages:
    // "%d/%m/%Y %H:%M"; empty for built-in forms that are not strftime's
    // (epoch numbers, ISO 8601 with an offset).
    std::string LastFormat() const;

    // Which of the forms tried in turn (the last one first) read a time:
    // the one that read the first such time, nothing before any; and the
    // one tried first next. A reader that starts part-way through a file
    // tells by them whether it read as one reader from the start would.
    std::optional<std::size_t> FirstForm() const { return m_firstForm; }
    std::size_t LastForm() const { return m_last; }

private:
    using Microseconds = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;
    struct Exact {
        Microseconds t;
        int nanoseconds; // 0-999 past t
    };
    std::optional<Exact> ReadExact(std::string_view text);
    // A zone's name ending the text: taken off into `zone`; false (said in
    // m_problem) for a name of no zone known.
    bool TakeZoneName(std::string_view& text, std::optional<TimeZone>& zone);
    // A local time of `zone` as UTC; false (said in m_problem) for a time
    // the clocks skipped. An hour they repeat: the pass the rows' order tells.
    bool ToUtc(Exact& exact, const TimeZone& zone, std::string_view text);
    // The text as written: by --date-format's form, or by the built-in ones.
    std::optional<Exact> ReadLocal(std::string_view text);
    std::optional<Exact> ReadGivenForm(std::string_view text);
    std::optional<Exact> ReadBuiltIn(std::string_view text);
    // Nothing read: whether the text is a date of a known form whose day
    // its month does not have; if so, says so in m_problem.
    void LookForImpossibleDate(std::string_view text);
    std::optional<Microseconds> ReadWith(const std::string& form, std::string_view text);
    std::optional<Microseconds> ReadAnyForm(std::string_view text);
    // Whether `t`, read from `text` by `form`, has a year that the text
    // wrote in two digits; if so, keeps the format that reads it with %y.
    bool TwoDigitYear(const std::string& form, std::string_view text, Microseconds t, bool meridiem);
    // Nothing read: whether a form with %y in place of %Y reads the text.
    void LookForTwoDigitYear(std::string_view text, bool meridiem);

    std::vector<std::string> m_formats;
    std::size_t m_last = 0;
    std::optional<std::size_t> m_firstForm;
    std::string m_scratch;
    std::istringstream m_stream;
    bool m_offsetInFormat = false;
    bool m_meridiemInFormat = false;
    std::string m_given;        // --date-format as given
    std::string m_twoDigitYear; // see TwoDigitYearFormat
    bool m_epochSeconds = false; // --date-format %s
    bool m_serialDays = false;   // see ReadSerialDays
    BarInstant m_instant;
    std::optional<TimeZone> m_zone;
    std::string m_problem;
    Event m_event = Event::None;
    bool m_metRepeated = false;
    bool m_hadOffset = false;    // the last text gave its offset or was an epoch
    bool m_lastMeridiem = false; // the last text had AM or PM
    bool m_lastPlainIso = false;
    bool m_lastOffset = false;   // the last text's offset was read after its time
    // The last time read (UTC) and the way the times run (+1 later, -1
    // earlier, 0 not yet known), which choose the pass of a repeated hour.
    std::optional<std::int64_t> m_previous;
    int m_direction = 0;
};

