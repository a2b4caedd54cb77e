/*
 * Builds and inspects the format strings that dates are read with. BuiltInFormats crosses a list
 * of day forms with four time endings, using SwappedDayMonth where day and month may trade places.
 * TwoWayFields works on a date's text instead, returning its two leading numbers without deciding
 * which is the month. The other functions adapt a form to short years and 12-hour clocks, or check
 * where its offset stands.
 */
#include "runner/input/time/forms/TimeForms.h"
#include "runner/input/time/forms/TimeFields.h"

#include "runner/text/Text.h"

#include <string_view>

using timetext::IsDigitChar;

std::string ShortYearForm(const std::string& form, bool meridiem)
{
    std::string s;
    for (std::size_t i = 0; i < form.size(); ++i) {
        if (form[i] == '%' && i + 1 < form.size()) {
            // A specifier is taken whole, so the Y in "%%Y" stays literal text. With meridiem,
            // "%m/%d/%Y %H:%M" becomes "%m/%d/%y %I:%M %p".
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

namespace {

// A date form whose first two fields are a day and a month in either order.
bool TwoWayForm(std::string_view form)
{
    return form == "%m/%d/%Y" || form == "%m.%d.%Y" || form == "%m-%d-%Y";
}

} // namespace

std::vector<std::string> BuiltInFormats(DayMonth order)
{
    std::vector<std::string> formats;
    const auto add = [&](const std::string& day) {
        for (const char* time : {"", " %H:%M", " %H:%M:%S", " %H%M%S"})
            formats.push_back(day + time);
    };
    for (const char* day : {"%Y-%m-%d", "%m/%d/%Y", "%Y.%m.%d", "%Y%m%d", "%b %d, %Y", "%d %b %Y", "%d-%b-%Y",
                            "%m.%d.%Y", "%m-%d-%Y", "%Y/%m/%d", "%a %b %d %Y"})
        add(order == DayMonth::DayFirst && TwoWayForm(day) ? SwappedDayMonth(day) : std::string(day));
    // Both orders are then in the list, month first ahead of day first, and "01/02/2024" fits
    // either. These three forms must match those in TwoWayForm.
    if (order == DayMonth::Either)
        for (const char* day : {"%m/%d/%Y", "%m.%d.%Y", "%m-%d-%Y"})
            add(SwappedDayMonth(day));
    return formats;
}

std::optional<TwoWayDate> TwoWayFields(std::string_view text)
{
    text = Trim(text);
    TwoWayDate d;
    std::size_t i = 0;
    const auto number = [&](unsigned& value) {
        const std::size_t from = i;
        value = 0;
        // Up to three digits are read so that a third can be seen and refused: "2024-01-02" stops
        // at 202.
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
    // The numbers are not range-checked; "25/12/2024" gives 25 and 12.
    return d;
}

std::string SwappedDayMonth(std::string form)
{
    // Both places are found before either is changed; otherwise the new "%d" could be mistaken for
    // the old one. A form lacking either, such as "%d %b %Y", comes back as it was.
    const std::size_t m = form.find("%m");
    const std::size_t d = form.find("%d");
    if (m != std::string::npos && d != std::string::npos) {
        form[m + 1] = 'd';
        form[d + 1] = 'm';
    }
    return form;
}

bool DateFormatIsReadable(const std::string& format)
{
    std::string rest = format;
    // One offset is allowed, and only at the very end: "%H:%M %z" passes, "%z %H:%M" does not.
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
