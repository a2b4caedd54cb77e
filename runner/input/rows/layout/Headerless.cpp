/*
 * Reads a layout out of the values of a row of data, for when names cannot give one.
 * UsualTimeFields tests a whole row against the usual headerless shape, and RoleNames then turns a
 * role-to-column map into header names. ExampleHeader builds the text that an error message
 * suggests. TimeColumnByContent works on a layout already made from names and fills in its Date
 * column, and where it can its Time column, by trying the unclaimed fields of one row as times.
 */
#include "runner/input/rows/layout/Headerless.h"

#include "runner/input/rows/fields/Columns.h"
#include "runner/input/rows/fields/Numbers.h"
#include "runner/input/rows/MessageParts.h"
#include "runner/input/time/BarTime.h"
#include "runner/text/Text.h"

std::optional<std::size_t> UsualTimeFields(const std::vector<std::string_view>& fields, const PriceTableOptions& options,
                                           char delimiter)
{
    // A field index past the end of the row counts as no number, so a short row fails the price
    // checks below instead of being read out of bounds.
    BarTimeReader times(options.dateFormat);
    std::string scratch;
    NumberReader numbers(options.decimalComma, delimiter, scratch);
    const auto number = [&](std::size_t i) {
        double v = 0.0;
        return i < fields.size() && numbers.Read(fields[i], v) == Reading::Finite;
    };
    std::size_t timeFields = 0;
    // Two fields are tried before one, as a date alone could read as a time and leave its time of
    // day to be checked as the open. A second field that is a number is taken for the open price
    // and never joined.
    if (fields.size() >= 2 && !number(1) &&
        times.Read(std::string(Trim(fields[0])) + " " + std::string(Trim(fields[1]))))
        timeFields = 2;
    else if (!fields.empty() && times.Read(Trim(fields[0])))
        timeFields = 1;
    else
        return std::nullopt;
    // Open, high, low and close must follow at once: with two time fields, the fields at indexes 2
    // to 5 must all be finite numbers.
    for (std::size_t k = 0; k < 4; ++k)
        if (!number(timeFields + k))
            return std::nullopt;
    return timeFields;
}

std::vector<std::string> RoleNames(const std::array<std::optional<std::size_t>, kColumnCount>& columns, std::size_t n)
{
    std::vector<std::string> names(n);
    for (std::size_t i = 0; i < n; ++i)
        names[i] = "Column" + std::to_string(i + 1);
    // Roles overwrite the numbered names, so where two roles share a column the later role's name
    // stands. A position beyond the row is skipped.
    for (std::size_t role = 0; role < kColumnCount; ++role)
        if (columns[role] && *columns[role] < n)
            names[*columns[role]] = ColumnName(static_cast<Column>(role));
    return names;
}

std::string ExampleHeader(std::size_t n, bool timed)
{
    std::vector<std::string> names;
    if (timed && n > 0) {
        names.push_back("Date");
        --n;
    }
    // Indexed by how many columns remain after the date. For 7 timed columns, 6 remain, so the
    // five names with Volume follow Date and the loop below adds Column7.
    static const std::vector<std::vector<std::string>> usual = {
        {}, {"Close"}, {"High", "Low"}, {"High", "Low", "Close"}, {"Open", "High", "Low", "Close"}};
    const std::vector<std::string>& more =
        n < usual.size() ? usual[n] : std::vector<std::string>{"Open", "High", "Low", "Close", "Volume"};
    names.insert(names.end(), more.begin(), more.end());
    for (std::size_t i = names.size(); i < n + (timed ? 1 : 0); ++i)
        names.push_back("Column" + std::to_string(i + 1));
    return Joined(names);
}

namespace {

// Epoch numbers read as times from 1990 to 2100 only, where no name says a
// column holds times: a count or an id of nine digits or more is no time.
constexpr long long kFirstEpochMicroseconds = 631152000LL * 1000000;  // 1990-01-01
constexpr long long kLastEpochMicroseconds = 4102444800LL * 1000000;  // 2100-01-01

bool AllDigitsOrPoint(std::string_view s)
{
    return !s.empty() && s.find_first_not_of("0123456789.") == std::string_view::npos;
}

} // namespace

void TimeColumnByContent(PriceLayout& t, const std::vector<std::string_view>& fields, const PriceTableOptions& options)
{
    // A column of times of day alone ("tm" beside "dt"), its values no whole
    // times: the dates are looked for by their values, to join them.
    const auto& given = t.columns[static_cast<std::size_t>(Column::Time)];
    // A Time column without a Date counts as a clock only if this row reaches it.
    const bool clockAlone = given && !t.Has(Column::Date) && *given < fields.size();
    // A --column for the date always wins over the values. One for the time does so too, unless it
    // gave the lone clock, which still needs its dates. A row whose field count differs from the
    // header's cannot be matched to names by index.
    if ((t.timed && !clockAlone) || options.named[static_cast<std::size_t>(Column::Date)] ||
        (!clockAlone && options.named[static_cast<std::size_t>(Column::Time)]) || fields.size() != t.header.size())
        return;
    std::vector<bool> taken(fields.size(), false);
    for (const auto& column : t.columns)
        if (column && *column < taken.size())
            taken[*column] = true;
    BarTimeReader times(options.dateFormat, DayMonth::Either);
    const auto readsAsTime = [&](std::string_view field) {
        // The instant belongs to the last successful Read, so it is fetched right after it.
        if (field.empty() || !times.Read(field))
            return false;
        const long long at = times.Instant().microseconds;
        // Only fields of bare digits and points are held to the range: an instant of
        // 1704067200000000 microseconds passes, one of 1000000 does not.
        return !AllDigitsOrPoint(field) || (at >= kFirstEpochMicroseconds && at < kLastEpochMicroseconds);
    };
    // The given column already holds whole times, so there are no dates to look for.
    if (clockAlone && times.Read(Trim(fields[*given])))
        return;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string_view field = Trim(fields[i]);
        if (taken[i] || !readsAsTime(field))
            continue;
        std::optional<std::size_t> clock;
        if (clockAlone) {
            // A date column counts only if it joins with the clock already given; otherwise the
            // search goes on to the next column.
            if (!times.Read(std::string(field) + " " + std::string(Trim(fields[*given]))))
                continue;
            clock = *given;
        }
        // Skipped when the clock is already known, and ended by the first column that fits. A
        // column that reads as a time by itself is passed over, being no mere time of day.
        for (std::size_t j = 0; j < fields.size() && !clock; ++j) {
            const std::string_view other = Trim(fields[j]);
            if (j == i || taken[j] || other.empty() || readsAsTime(other))
                continue;
            if (other.find(':') == std::string_view::npos && Lower(t.header[j]).find("time") == std::string::npos)
                continue;
            if (times.Read(std::string(field) + " " + std::string(other)))
                clock = j;
        }
        // The layout is changed only here, once a column has been settled on; if none fits, it
        // stays as it came.
        t.columns[static_cast<std::size_t>(Column::Date)] = i;
        if (clock)
            t.columns[static_cast<std::size_t>(Column::Time)] = *clock;
        t.timed = true;
        t.timeByContent = true;
        const auto named = [&](std::size_t k) {
            return "column " + std::to_string(k + 1) + " (" + Shown(t.header[k]) + ")";
        };
        // Indexes count from 0 but --column positions from 1, so index 2 is told to the user as
        // date=3.
        t.notes.push_back(t.source + ": no column is named as the bars' time; " + named(i) + " reads as times (" +
                          Shown(field) + " in the first row)" +
                          (clock ? ", with " + named(*clock) + " as their times of day," : std::string()) +
                          " and is taken as them, as --column date=" + std::to_string(i + 1) +
                          " takes it; another column is taken by its position the same way");
        return;
    }
}
