#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The forms a bar's time is read in: the built-in ones, tried in turn, and
// what a --date-format given in their place may hold.

// How a date that reads two ways ("01/02/2024", "1.2.2024", "01-02-2024":
// 2 January or 1 February) is read: month first, day first, or (to tell
// whether a text is a time at all) either, month first tried first.
enum class DayMonth { MonthFirst, DayFirst, Either };

// The two numbers of such a date and its separator; nothing for a text of
// another form (a year first, a month's name).
struct TwoWayDate {
    unsigned first = 0;
    unsigned second = 0;
    char separator = '/';
};
std::optional<TwoWayDate> TwoWayFields(std::string_view text);

// A form with its day and month swapped ("%m/%d/%Y" -> "%d/%m/%Y").
std::string SwappedDayMonth(std::string form);

// The built-in forms, each date form with each time of day, for dates that
// read two ways read as `order` says.
std::vector<std::string> BuiltInFormats(DayMonth order);

// A form with %y for each %Y; with `meridiem`, its 24-hour clock written as
// the 12-hour one the text has (%I, ending in %p), as --date-format takes it.
std::string ShortYearForm(const std::string& form, bool meridiem);

// Whether a --date-format can be read: a UTC offset (%z) only at its end.
bool DateFormatIsReadable(const std::string& format);
