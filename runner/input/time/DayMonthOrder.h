#pragma once

#include "runner/input/time/BarTime.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

// Whether a column of dates that read two ways ("01/02/2024": 2 January or
// 1 February; likewise with '.' and '-') puts the month or the day first,
// told by the column, not by its first value: a first number above 12 can
// only be a day, a second above 12 only a day too (the month then first).
// Where no value tells, the reading that keeps each series' rows in time
// order is taken; where both do, month first, and the user is told how to
// read it the other way.
class DayMonthOrder {
public:
    // One value of the column (its date and time joined, as the rows are
    // read) on `line`, of the series `series` (empty without symbols).
    // False once the rest need not be seen: a value told the order, or the
    // column's first value is of another form.
    bool Take(std::string_view text, std::size_t line, std::string_view series);

    DayMonth Order() const;
    // Whether any date that reads two ways was taken.
    bool Seen() const { return m_seen > 0; }
    // Whether one value told the order, and which.
    bool Told() const { return m_toldLine != 0; }
    std::size_t ToldLine() const { return m_toldLine; }
    const std::string& ToldText() const { return m_toldText; }
    // The --date-format that reads the column in `order`, its time of day
    // included ("%d/%m/%Y %H:%M"); empty before any two-way date.
    std::string Format(DayMonth order) const;
    // What the user should be told of the reading taken; empty for nothing.
    std::string Note(const std::string& source) const;

private:
    struct Series {
        double month = 0.0, day = 0.0; // the last time in each reading
        int monthWay = 0, dayWay = 0;  // +1 later, -1 earlier, 0 not yet
        bool started = false;
    };
    bool m_otherForm = false;
    std::size_t m_seen = 0;
    std::string m_firstText;
    std::size_t m_firstLine = 0;
    std::string m_monthFormat; // of the first two-way date, month first
    std::size_t m_toldLine = 0;
    std::string m_toldText;
    DayMonth m_told = DayMonth::MonthFirst;
    // The first line where a reading steps against the order (0: none).
    std::size_t m_monthBreaks = 0, m_dayBreaks = 0;
    std::unordered_map<std::string, Series> m_series;
    BarTimeReader m_monthFirst{{}, DayMonth::MonthFirst};
    BarTimeReader m_dayFirst{{}, DayMonth::DayFirst};
};

// A --date-format as it is typed: in double quotes when it holds a space.
std::string DateFormatOption(const std::string& format);
