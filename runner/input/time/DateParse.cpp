#include "runner/input/time/DateParse.h"

// The compiler sees the library's unset seconds (below) too, wherever the
// parser is inlined in this file; the guard keeps the parse from using it.
#if defined(__GNUC__) && !defined(__clang__)
#    pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <date/date.h>

#include <string_view>
#include <vector>

namespace {

// Where each %S of a form begins (past its modifiers and width), so that
// "%%S" is a percent sign and an S, not seconds.
std::vector<std::size_t> SecondsFields(const std::string& form)
{
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < form.size(); ++i) {
        if (form[i] != '%')
            continue;
        const std::size_t start = i++;
        while (i < form.size() && (form[i] == 'E' || form[i] == 'O' || (form[i] >= '0' && form[i] <= '9')))
            ++i;
        if (i < form.size() && form[i] == 'S')
            at.push_back(start);
    }
    return at;
}

// When a %S meets no digit, date::parse rounds a seconds value it never read
// before it reports the failure: undefined behaviour inside the library
// (found by fuzzing). So each %S is first reached on its own, by the form's
// text before it, and the parse goes on only where a digit stands there.
bool SecondsHaveDigits(std::istringstream& in, const std::string& form, std::string_view text)
{
    for (const std::size_t at : SecondsFields(form)) {
        std::size_t pos = 0;
        if (at > 0) {
            in.clear();
            in.str(std::string(text));
            date::fields<std::chrono::microseconds> fields;
            date::from_stream(in, form.substr(0, at).c_str(), fields);
            if (in.fail())
                return false;
            const std::streampos p = in.tellg();
            pos = p < 0 ? text.size() : static_cast<std::size_t>(p);
        }
        if (pos >= text.size() || (text[pos] < '0' || text[pos] > '9'))
            return false;
    }
    return true;
}

} // namespace

bool ParseWithDateLibrary(std::istringstream& in, const std::string& form, std::string_view text,
                          std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>& t)
{
    if (!SecondsHaveDigits(in, form, text))
        return false;
    in.clear();
    in.str(std::string(text));
    in >> date::parse(form, t);
    return !in.fail() && in.peek() == std::char_traits<char>::eof();
}

bool ParseCalendarFields(std::istringstream& in, const std::string& form, std::string_view text, int& year,
                         unsigned& month, unsigned& day)
{
    if (!SecondsHaveDigits(in, form, text))
        return false;
    in.clear();
    in.str(std::string(text));
    date::fields<std::chrono::microseconds> fields;
    date::from_stream(in, form.c_str(), fields);
    if (in.fail() || in.peek() != std::char_traits<char>::eof())
        return false;
    if (!fields.ymd.year().ok() || !fields.ymd.month().ok() || !fields.ymd.day().ok())
        return false;
    year = static_cast<int>(fields.ymd.year());
    month = static_cast<unsigned>(fields.ymd.month());
    day = static_cast<unsigned>(fields.ymd.day());
    return true;
}
