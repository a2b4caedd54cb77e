/*
 * Reads each two-way date of a column with two BarTimeReaders, one month first and one day first,
 * and compares how the two readings move through time. Take needs the values in row order and
 * collects the evidence until it returns false. Order, Format and Note then work only from what
 * Take stored, and a value that told the order outranks the time-order evidence.
 */
#include "runner/input/time/DayMonthOrder.h"

#include <optional>

namespace {

// Whether `now` keeps the way the times run (`way`: set by the first step);
// a repeated time keeps it too, as its rule is the row rules' to tell.
bool Keeps(double before, double now, int& way)
{
    if (now == before)
        return true;
    const int step = now > before ? 1 : -1;
    // The first change sets the direction, so a break needs at least three times in a series.
    if (way == 0)
        way = step;
    return step == way;
}

} // namespace

std::string DateFormatOption(const std::string& format)
{
    return "--date-format " + (format.find(' ') == std::string::npos ? format : "\"" + format + "\"");
}

bool DayMonthOrder::Take(std::string_view text, std::size_t line, std::string_view series)
{
    const auto f = TwoWayFields(text);
    if (!f) {
        if (m_seen == 0)
            m_otherForm = true;
        return !m_otherForm;
    }
    const auto month = m_monthFirst.Read(text);
    const auto day = m_dayFirst.Read(text);
    if (m_seen++ == 0) {
        m_firstText.assign(text);
        m_firstLine = line;
        // Kept month first whichever reader succeeded, and set before the return below, so that
        // Note has a format even when the first value tells.
        m_monthFormat = month ? m_monthFirst.LastFormat() : day ? SwappedDayMonth(m_dayFirst.LastFormat()) : "";
    }
    if (m_monthFormat.empty() && (month || day))
        m_monthFormat = month ? m_monthFirst.LastFormat() : SwappedDayMonth(m_dayFirst.LastFormat());
    // Exactly one number above 12 tells: "01/13/2024" gives month first. With both above, as in
    // "13/14/2024", nothing is told.
    if ((f->first > 12) != (f->second > 12)) {
        m_told = f->first > 12 ? DayMonth::DayFirst : DayMonth::MonthFirst;
        m_toldLine = line;
        m_toldText.assign(text);
        return false;
    }
    if (!month || !day)
        return true; // read by neither, or a day past its month: the rows' reader says so
    // Times and directions are kept per series, as another symbol's rows may start again at an
    // earlier date; the break lines are shared.
    Series& s = m_series[std::string(series)];
    if (s.started) {
        if (m_monthBreaks == 0 && !Keeps(s.month, *month, s.monthWay))
            m_monthBreaks = line;
        if (m_dayBreaks == 0 && !Keeps(s.day, *day, s.dayWay))
            m_dayBreaks = line;
    }
    s.month = *month;
    s.day = *day;
    s.started = true;
    return true;
}

DayMonth DayMonthOrder::Order() const
{
    if (Told())
        return m_told;
    // "12/01/2024", "01/02/2024", "02/02/2024" run back then forward month first, but only forward
    // day first, so day first is taken.
    return m_seen > 0 && m_monthBreaks != 0 && m_dayBreaks == 0 ? DayMonth::DayFirst : DayMonth::MonthFirst;
}

std::string DayMonthOrder::Format(DayMonth order) const
{
    return order == DayMonth::DayFirst ? SwappedDayMonth(m_monthFormat) : m_monthFormat;
}

std::string DayMonthOrder::Note(const std::string& source) const
{
    if (m_seen == 0 || m_monthFormat.empty())
        return {};
    const std::string dayFirst = DateFormatOption(Format(DayMonth::DayFirst));
    if (Told())
        return m_told == DayMonth::DayFirst ? source + ": the dates are read day first, as line " +
                                                  std::to_string(m_toldLine) + "'s '" + m_toldText +
                                                  "' can only be (" + dayFirst + ")"
                                            : std::string();
    if (Order() == DayMonth::DayFirst)
        return source + ": the dates read two ways, month first or day first, and only day first keeps the rows in " +
               "time order (month first, line " + std::to_string(m_monthBreaks) +
               " would step back): read day first (" + dayFirst + ")";
    if (m_monthBreaks != 0)
        return {}; // neither keeps the order: the rows' own rule says where
    return source + ": the dates read two ways, month first or day first ('" + m_firstText + "' on line " +
           std::to_string(m_firstLine) + "), and the rows are in time order either way: read month first; if the "
           "day comes first, give " + dayFirst;
}
