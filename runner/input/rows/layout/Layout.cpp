#include "runner/input/rows/layout/Layout.h"

#include "runner/input/csv/Csv.h"
#include "runner/input/rows/fields/Columns.h"
#include "runner/input/rows/MessageParts.h"
#include "runner/input/rows/fields/Numbers.h"
#include "runner/input/time/BarTime.h"
#include "runner/text/Error.h"
#include "runner/text/Text.h"

#include <algorithm>
#include <utility>

namespace {

std::string DelimiterName(char d)
{
    return d == '\t' ? std::string("tab") : "'" + std::string(1, d) + "'";
}

// "found columns 'a', 'b' (read with delimiter ','; the line also holds ';')".
std::string FoundColumns(const std::vector<std::string>& header, std::string_view headerLine, char delimiter)
{
    std::string found = "found ";
    found += header.size() == 1 ? "one column: " : std::to_string(header.size()) + " columns: ";
    found += ShownFields(header);
    found += " (read with delimiter " + DelimiterName(delimiter);
    for (char other : {',', ';', '\t', '|'})
        if (other != delimiter && headerLine.find(other) != std::string_view::npos) {
            found += "; the header also holds " + DelimiterName(other) + ": try --delimiter " +
                     (other == '\t' ? std::string("tab") : "'" + std::string(1, other) + "'");
            break;
        }
    return found + ")";
}

// The edit distance between two keys, in bytes.
std::size_t Distance(const std::string& a, const std::string& b)
{
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// "--column high=NAME --column low=NAME" for the High and Low the header
// lacks: each the free column whose name is nearest one of the role's known
// names (a name that holds one counts as nearest), the leftmost on a tie.
std::string LikeliestColumns(const PriceLayout& t, const std::vector<bool>& usable, std::vector<bool> taken)
{
    std::string given;
    for (Column role : {Column::High, Column::Low}) {
        if (t.Has(role))
            continue;
        const std::vector<std::string> names = KnownNames(role);
        std::optional<std::size_t> best;
        std::size_t bestScore = 0;
        for (std::size_t i = 0; i < t.header.size(); ++i) {
            // A column another role is known by is no candidate (a Close
            // left over is no High).
            if (!usable[i] || taken[i] || RoleOfHeader(t.header[i]) || IsCloseAlias(t.header[i]))
                continue;
            const std::string key = NameKey(t.header[i]);
            std::size_t score = std::string::npos;
            for (const std::string& name : names)
                score = std::min(score, key.find(name) != std::string::npos ? 0 : Distance(key, name));
            if (!best || score < bestScore) {
                best = i;
                bestScore = score;
            }
        }
        const std::string option = RoleOption(static_cast<std::size_t>(role));
        if (!best)
            return {};
        taken[*best] = true;
        const std::string& name = t.header[*best];
        const bool plain = !name.empty() && name.find_first_of(" '\"$`\\!*?&|;<>()[]{}#~=") == std::string::npos;
        given += (given.empty() ? "" : " ") + option + (plain ? name : std::to_string(*best + 1));
    }
    return given;
}

// "; name the columns: plugin-host --column high=... FILE" where each
// missing role has a candidate and no other delimiter in the header says
// the columns were split wrong; empty otherwise.
std::string NameThem(const PriceLayout& t, const std::vector<bool>& usable, const std::vector<bool>& taken,
                     std::string_view headerLine)
{
    for (char other : {',', ';', '\t', '|'})
        if (other != t.delimiter && headerLine.find(other) != std::string_view::npos)
            return {};
    const std::string given = LikeliestColumns(t, usable, taken);
    return given.empty() ? std::string() : "; name the columns: " + Command(t.source, given);
}

// The header names (or, headerless, the names given to the columns), each
// recognised, or as --column named or placed them. `tickers`, when given,
// is the ticker of each column (yfinance's second header row): columns of
// other tickers than the one chosen are not read.
PriceLayout LayoutOfHeader(std::vector<std::string> header, std::size_t line, std::string_view headerText,
                           const std::string& source, char delimiter, const PriceTableOptions& options,
                           const std::vector<std::string>* tickers = nullptr)
{
    PriceLayout t;
    t.source = source;
    t.delimiter = delimiter;
    t.decimalComma = options.decimalComma;
    t.header = std::move(header);
    const std::size_t n = t.header.size();

    std::vector<bool> usable(n, true);
    if (tickers != nullptr) {
        std::vector<std::string> distinct;
        for (const std::string& ticker : *tickers)
            if (!Trim(ticker).empty() &&
                std::find(distinct.begin(), distinct.end(), std::string(Trim(ticker))) == distinct.end())
                distinct.emplace_back(Trim(ticker));
        if (distinct.empty())
            throw InputError(source, line + 1, "the Ticker row of the header names no ticker");
        std::string chosen = distinct[0];
        if (options.symbol) {
            const auto it = std::find_if(distinct.begin(), distinct.end(),
                                         [&](const std::string& d) { return SameIgnoringCase(d, *options.symbol); });
            if (it == distinct.end())
                throw InputError(source, line + 1,
                                 "no column of the ticker '" + *options.symbol + "' (--symbol); the header names " +
                                     Joined(distinct, ", "));
            chosen = *it;
        } else if (distinct.size() > 1) {
            throw InputError(source, line + 1,
                             "the header names " + std::to_string(distinct.size()) + " tickers (" +
                                 Joined(distinct, ", ") + "), each with its own columns; choose one: " +
                                 Command(source, "--symbol " + ShellWord(distinct[0])));
        }
        for (std::size_t i = 0; i < n; ++i)
            usable[i] = Trim((*tickers)[i]).empty() || (*tickers)[i] == chosen;
        t.ticker = chosen;
    }

    // Columns named outright win; the rest are recognised by their names.
    std::vector<bool> taken(n, false);
    for (std::size_t role = 0; role < kColumnCount; ++role) {
        if (!options.named[role])
            continue;
        const std::string given(Trim(*options.named[role]));
        if (const auto position = Position(given)) {
            if (*position == 0 || *position > n)
                throw InputError(source, line,
                                 RoleOption(role) + given + ": there is no column " + given + "; the file has " +
                                     std::to_string(n) + (n == 1 ? " column" : " columns"));
            t.columns[role] = *position - 1;
            taken[*position - 1] = true;
            continue;
        }
        // The name as written; failing that, as recognition reads names
        // ("HIGH" for "<HIGH>").
        std::vector<std::size_t> matches;
        for (std::size_t i = 0; i < n; ++i)
            if (usable[i] && SameIgnoringCase(Trim(t.header[i]), given))
                matches.push_back(i);
        if (matches.empty())
            for (std::size_t i = 0; i < n; ++i)
                if (usable[i] && NormalisedHeader(t.header[i]) == NormalisedHeader(given))
                    matches.push_back(i);
        if (matches.size() > 1)
            throw InputError(source, line,
                             "more than one column is named '" + given + "' (columns " +
                                 std::to_string(matches[0] + 1) + " and " + std::to_string(matches[1] + 1) +
                                 "); take one by its position: " + RoleOption(role) + std::to_string(matches[0] + 1));
        if (matches.empty())
            throw InputError(source, line,
                             std::string("no column named '") + given + "' for " +
                                 ColumnName(static_cast<Column>(role)) + "; " +
                                 FoundColumns(t.header, headerText, t.delimiter));
        t.columns[role] = matches[0];
        taken[matches[0]] = true;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const auto role = RoleOfHeader(t.header[i]);
        if (!role || !usable[i] || taken[i])
            continue;
        const auto r = static_cast<std::size_t>(*role);
        if (options.named[r])
            continue;
        if (t.columns[r])
            throw InputError(source, line,
                             std::string("duplicate ") + ColumnName(*role) + " column: '" + t.header[*t.columns[r]] +
                                 "' (column " + std::to_string(*t.columns[r] + 1) + ") and '" + t.header[i] +
                                 "' (column " + std::to_string(i + 1) + "); take one by its position: " +
                                 RoleOption(r) + std::to_string(*t.columns[r] + 1));
        t.columns[r] = i;
        taken[i] = true;
    }
    // O, H, L, C: letters name the prices only together.
    std::vector<std::optional<Column>> letters(n);
    bool high = false, low = false;
    for (std::size_t i = 0; i < n; ++i) {
        letters[i] = usable[i] && !taken[i] ? RoleOfLetter(t.header[i]) : std::nullopt;
        high = high || letters[i] == Column::High;
        low = low || letters[i] == Column::Low;
    }
    if (high && low && !t.Has(Column::High) && !t.Has(Column::Low))
        for (std::size_t i = 0; i < n; ++i)
            if (const auto role = letters[i]; role && !t.columns[static_cast<std::size_t>(*role)] &&
                                              !options.named[static_cast<std::size_t>(*role)]) {
                t.columns[static_cast<std::size_t>(*role)] = i;
                taken[i] = true;
            }
    if (!t.Has(Column::Close)) {
        std::vector<std::size_t> aliases;
        for (std::size_t i = 0; i < n; ++i)
            if (usable[i] && !taken[i] && IsCloseAlias(t.header[i]))
                aliases.push_back(i);
        const auto close = static_cast<std::size_t>(Column::Close);
        if (aliases.size() > 1)
            throw InputError(source, line,
                             "no Close column, and both '" + t.header[aliases[0]] + "' and '" + t.header[aliases[1]] +
                                 "' could be the close; take one by its position: " + RoleOption(close) +
                                 std::to_string(aliases[0] + 1));
        if (aliases.size() == 1) {
            t.columns[close] = aliases[0];
            t.notes.push_back(source + ": no Close column; '" + t.header[aliases[0]] + "' is taken as the close");
        }
    }
    for (Column required : {Column::High, Column::Low})
        if (!t.Has(required)) {
            std::string message = std::string("no ") + ColumnName(required) + " column in the header; " +
                                  FoundColumns(t.header, headerText, t.delimiter);
            // Columns split as meant, none of them named so: the command
            // with the likeliest free columns, or else the option that
            // names them, for every price the study lacks.
            if (const std::string command = NameThem(t, usable, taken, headerText); !command.empty()) {
                message += command;
            } else if (n > 1) {
                std::string named;
                std::size_t lacking = 0;
                for (Column role : {Column::High, Column::Low})
                    if (!t.Has(role))
                        named += (lacking++ ? " " : "") + RoleOption(static_cast<std::size_t>(role)) + "NAME";
                message += lacking == 1
                               ? "; name the column that holds it: " + named + " (a name above, or its position from 1)"
                               : "; name the columns that hold them: " + named + " (names above, or positions from 1)";
            }
            throw InputError(source, line, message);
        }
    t.timed = t.Has(Column::Date) || t.Has(Column::Time);
    return t;
}

// Whether a field of the first row names a column, as recognition or a
// --column NAME reads it.
bool NamesAColumn(const std::vector<std::string_view>& fields, const PriceTableOptions& options)
{
    for (std::string_view f : fields) {
        if (RoleOfHeader(f) || IsCloseAlias(f))
            return true;
        for (const auto& named : options.named)
            if (named && !Position(*named) &&
                (SameIgnoringCase(Trim(f), Trim(*named)) || NormalisedHeader(f) == NormalisedHeader(*named)))
                return true;
    }
    return false;
}

// The headerless layout every source of files without a header row shares:
// the time (one field, or a date and a time), then open, high, low, close,
// then volume. The number of time fields, or nothing when the row is not of
// that shape.
std::optional<std::size_t> UsualTimeFields(const std::vector<std::string_view>& fields, const PriceTableOptions& options,
                                           char delimiter)
{
    BarTimeReader times(options.dateFormat);
    std::string scratch;
    NumberReader numbers(options.decimalComma, delimiter, scratch);
    const auto number = [&](std::size_t i) {
        double v = 0.0;
        return i < fields.size() && numbers.Read(fields[i], v) == Reading::Finite;
    };
    std::size_t timeFields = 0;
    if (fields.size() >= 2 && !number(1) &&
        times.Read(std::string(Trim(fields[0])) + " " + std::string(Trim(fields[1]))))
        timeFields = 2;
    else if (!fields.empty() && times.Read(Trim(fields[0])))
        timeFields = 1;
    else
        return std::nullopt;
    for (std::size_t k = 0; k < 4; ++k)
        if (!number(timeFields + k))
            return std::nullopt;
    return timeFields;
}

// Names for the columns of a headerless file: each role's where it lies,
// "Column N" elsewhere.
std::vector<std::string> RoleNames(const std::array<std::optional<std::size_t>, kColumnCount>& columns, std::size_t n)
{
    std::vector<std::string> names(n);
    for (std::size_t i = 0; i < n; ++i)
        names[i] = "Column" + std::to_string(i + 1);
    for (std::size_t role = 0; role < kColumnCount; ++role)
        if (columns[role] && *columns[role] < n)
            names[*columns[role]] = ColumnName(static_cast<Column>(role));
    return names;
}

// An example --header for a file of `n` columns, in the order most exports
// use: a date first when the first field reads as one.
std::string ExampleHeader(std::size_t n, bool timed)
{
    std::vector<std::string> names;
    if (timed && n > 0) {
        names.push_back("Date");
        --n;
    }
    static const std::vector<std::vector<std::string>> usual = {
        {}, {"Close"}, {"High", "Low"}, {"High", "Low", "Close"}, {"Open", "High", "Low", "Close"}};
    const std::vector<std::string>& more =
        n < usual.size() ? usual[n] : std::vector<std::string>{"Open", "High", "Low", "Close", "Volume"};
    names.insert(names.end(), more.begin(), more.end());
    for (std::size_t i = names.size(); i < n + (timed ? 1 : 0); ++i)
        names.push_back("Column" + std::to_string(i + 1));
    return Joined(names);
}

// Epoch numbers read as times from 1990 to 2100 only, where no name says a
// column holds times: a count or an id of nine digits or more is no time.
constexpr long long kFirstEpochMicroseconds = 631152000LL * 1000000;  // 1990-01-01
constexpr long long kLastEpochMicroseconds = 4102444800LL * 1000000;  // 2100-01-01

bool AllDigitsOrPoint(std::string_view s)
{
    return !s.empty() && s.find_first_not_of("0123456789.") == std::string_view::npos;
}

// No column is named as the bars' time: the first column no role took whose
// value in the first row of data (`fields`) reads as a time is taken as it,
// with a note; with a column of times of day beside it (a ':' in its value,
// or "time" in its name), the two joined as a Date and a Time are. Every row
// is then read by it, so a value that is no time is an error, not a guess.
void TimeColumnByContent(PriceLayout& t, const std::vector<std::string_view>& fields, const PriceTableOptions& options)
{
    if (t.timed || options.named[static_cast<std::size_t>(Column::Date)] ||
        options.named[static_cast<std::size_t>(Column::Time)] || fields.size() != t.header.size())
        return;
    std::vector<bool> taken(fields.size(), false);
    for (const auto& column : t.columns)
        if (column && *column < taken.size())
            taken[*column] = true;
    BarTimeReader times(options.dateFormat, DayMonth::Either);
    const auto readsAsTime = [&](std::string_view field) {
        if (field.empty() || !times.Read(field))
            return false;
        const long long at = times.Instant().microseconds;
        return !AllDigitsOrPoint(field) || (at >= kFirstEpochMicroseconds && at < kLastEpochMicroseconds);
    };
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string_view field = Trim(fields[i]);
        if (taken[i] || !readsAsTime(field))
            continue;
        std::optional<std::size_t> clock;
        for (std::size_t j = 0; j < fields.size() && !clock; ++j) {
            const std::string_view other = Trim(fields[j]);
            if (j == i || taken[j] || other.empty() || readsAsTime(other))
                continue;
            if (other.find(':') == std::string_view::npos && Lower(t.header[j]).find("time") == std::string::npos)
                continue;
            if (times.Read(std::string(field) + " " + std::string(other)))
                clock = j;
        }
        t.columns[static_cast<std::size_t>(Column::Date)] = i;
        if (clock)
            t.columns[static_cast<std::size_t>(Column::Time)] = *clock;
        t.timed = true;
        t.timeByContent = true;
        const auto named = [&](std::size_t k) {
            return "column " + std::to_string(k + 1) + " (" + Shown(t.header[k]) + ")";
        };
        t.notes.push_back(t.source + ": no column is named as the bars' time; " + named(i) + " reads as times (" +
                          Shown(field) + " in the first row)" +
                          (clock ? ", with " + named(*clock) + " as their times of day," : std::string()) +
                          " and is taken as them, as --column date=" + std::to_string(i + 1) +
                          " takes it; another column is taken by its position the same way");
        return;
    }
}

} // namespace

PriceLayout ReadLayout(const NextRecord& next, CsvRecord& record, bool& firstRowIsData, const std::string& source,
                       char delimiter, const PriceTableOptions& options)
{
    firstRowIsData = false;
    std::string_view text;
    if (!next(record, text))
        throw InputError(source, 0, "the file is empty");
    const std::size_t line = record.line;
    const auto finish = [&](PriceLayout t, std::size_t headerRows) {
        t.headerRows = headerRows;
        t.writeHeader = headerRows > 0 || options.outputHeader;
        return t;
    };
    const auto numbers = [&](const std::vector<std::string_view>& fields) {
        std::string scratch;
        NumberReader reader(options.decimalComma, delimiter, scratch);
        std::size_t count = 0;
        for (std::string_view f : fields) {
            double v = 0.0;
            count += reader.Read(f, v) == Reading::Finite ? 1u : 0u;
        }
        return count;
    };

    // Names given: the first row is data.
    if (!options.header.empty()) {
        if (NamesAColumn(record.fields, options) && numbers(record.fields) < 2)
            throw InputError(source, line,
                             "the first row names columns (" + ShownFields(record.fields) +
                                 "): the file has a header row; --header is for files without one");
        if (options.header.size() != record.fields.size())
            throw InputError(source, line,
                             "--header gives " + std::to_string(options.header.size()) + " names; the first row has " +
                                 std::to_string(record.fields.size()) + " fields");
        PriceLayout t = LayoutOfHeader(options.header, line, text, source, delimiter, options);
        t.notes.push_back(source + ": no header row; the columns as --header names them");
        firstRowIsData = true;
        return finish(std::move(t), 0);
    }

    // yfinance: "Price,Close,High,..." / "Ticker,EURUSD=X,..." / "Date,,,...".
    const auto hasTime = [](const std::vector<std::string_view>& fields) {
        for (std::string_view f : fields)
            if (const auto role = RoleOfHeader(f); role == Column::Date || role == Column::Time)
                return true;
        return false;
    };
    if (record.fields.size() >= 2 && NormalisedHeader(record.fields[0]) == "price" && !hasTime(record.fields)) {
        std::vector<std::string> first = record.Strings();
        const std::string firstText(text);
        const bool more = next(record, text);
        if (!more || NormalisedHeader(record.fields[0]) != "ticker") {
            // One header row after all; what came next (if anything) is data.
            firstRowIsData = more;
            PriceLayout t = LayoutOfHeader(std::move(first), line, firstText, source, delimiter, options);
            if (more)
                TimeColumnByContent(t, record.fields, options);
            return finish(std::move(t), 1);
        }
        std::vector<std::string> tickers = record.Strings();
        if (tickers.size() != first.size())
            throw InputError(source, record.line,
                             "the Ticker row has " + std::to_string(tickers.size()) + " fields where the header has " +
                                 std::to_string(first.size()));
        if (!next(record, text))
            throw InputError(source, line, "the header's Price and Ticker rows are not followed by its Date row");
        std::vector<std::string> third = record.Strings();
        bool dateRow = third.size() == first.size() && RoleOfHeader(third[0]) == Column::Date;
        for (std::size_t i = 1; dateRow && i < third.size(); ++i)
            dateRow = Trim(third[i]).empty();
        if (!dateRow)
            throw InputError(source, record.line,
                             "the header's Price and Ticker rows are followed by " + ShownFields(third) +
                                 ", not by its Date row (the name of the date column, the other fields empty)");
        std::vector<std::string> names = first;
        names[0] = third[0];
        std::vector<std::string> columnTickers = tickers;
        columnTickers[0].clear();
        PriceLayout t = LayoutOfHeader(std::move(names), line, firstText, source, delimiter, options, &columnTickers);
        t.notes.push_back(source + ": a header of three rows (Price, Ticker, Date, as yfinance writes it): the ticker " +
                          t.ticker);
        t.moreHeaderRows = {std::move(first), std::move(tickers), std::move(third)};
        return finish(std::move(t), 3);
    }

    // A header row; where no name says which column holds the bars' time,
    // the first row of data is read with it to tell.
    const auto header = [&]() {
        PriceLayout t = LayoutOfHeader(record.Strings(), line, text, source, delimiter, options);
        if (!t.timed && !options.named[static_cast<std::size_t>(Column::Date)] &&
            !options.named[static_cast<std::size_t>(Column::Time)] && next(record, text)) {
            firstRowIsData = true;
            TimeColumnByContent(t, record.fields, options);
        }
        return finish(std::move(t), 1);
    };
    if (NamesAColumn(record.fields, options))
        return header();

    // No field names a column. High and Low given by position, their fields
    // numbers: a headerless file read as --column places its columns.
    const auto high = options.named[static_cast<std::size_t>(Column::High)];
    const auto low = options.named[static_cast<std::size_t>(Column::Low)];
    const auto positioned = [&](const std::optional<std::string>& given) {
        double v = 0.0;
        std::string scratch;
        const auto p = given ? Position(*given) : std::nullopt;
        return p && *p >= 1 && *p <= record.fields.size() &&
               NumberReader(options.decimalComma, delimiter, scratch).Read(record.fields[*p - 1], v) == Reading::Finite;
    };
    if (positioned(high) && positioned(low)) {
        std::array<std::optional<std::size_t>, kColumnCount> columns{};
        for (std::size_t role = 0; role < kColumnCount; ++role)
            if (const auto p = options.named[role] ? Position(*options.named[role]) : std::nullopt; p && *p >= 1)
                columns[role] = *p - 1;
        PriceLayout t = LayoutOfHeader(RoleNames(columns, record.fields.size()), line, text, source, delimiter, options);
        t.notes.push_back(source + ": no header row; the columns as --column places them");
        firstRowIsData = true;
        return finish(std::move(t), 0);
    }

    // A row of data in the usual order: time, open, high, low, close, ...
    bool anyNamed = false;
    for (const auto& named : options.named)
        anyNamed = anyNamed || named.has_value();
    if (const auto timeFields = anyNamed ? std::nullopt : UsualTimeFields(record.fields, options, delimiter)) {
        const std::size_t n = record.fields.size();
        std::array<std::optional<std::size_t>, kColumnCount> columns{};
        columns[static_cast<std::size_t>(Column::Date)] = 0;
        if (*timeFields == 2)
            columns[static_cast<std::size_t>(Column::Time)] = 1;
        for (std::size_t k = 0; k < 4; ++k)
            columns[static_cast<std::size_t>(kPrices[k])] = *timeFields + k;
        if (n > *timeFields + 4)
            columns[static_cast<std::size_t>(Column::Volume)] = *timeFields + 4;
        std::vector<std::string> names = RoleNames(columns, n);
        PriceLayout t;
        t.source = source;
        t.delimiter = delimiter;
        t.decimalComma = options.decimalComma;
        t.header = names;
        t.columns = columns;
        t.timed = true;
        t.assumedOrder = true;
        const std::size_t read = *timeFields + (n > *timeFields + 4 ? 5 : 4);
        names.resize(read);
        t.notes.push_back(source + ": no header row; the columns are taken in the usual order of such files, " +
                          Joined(names, ", ") +
                          (n > read ? " (and " + std::to_string(n - read) + " more, not read)" : std::string()) +
                          ", and every row is checked against it; if they are otherwise, name them with --header");
        firstRowIsData = true;
        return finish(std::move(t), 0);
    }

    // Data, but not in that order (or not read as it): say what to type.
    const bool startsWithTime =
        !record.fields.empty() && BarTimeReader(options.dateFormat).Read(record.fields[0]).has_value();
    if (numbers(record.fields) >= 2 || startsWithTime)
        throw InputError(source, line,
                         "the file seems to have no header row: its first row (" + ShownFields(record.fields) +
                             ") names no column and holds data, but not as time, open, high, low, close; name "
                             "the columns in their order: " +
                             Command(source, "--header " + ExampleHeader(record.fields.size(), startsWithTime)) +
                             " (or take High and Low by their positions: --column high=N --column low=N)");
    return header();
}

std::string UntimedWarning(const PriceLayout& layout, const PriceTableOptions& options,
                           const std::vector<std::string_view>& fields)
{
    if (layout.timed)
        return {};
    std::vector<bool> taken(fields.size(), false);
    for (const auto& column : layout.columns)
        if (column && *column < taken.size())
            taken[*column] = true;
    BarTimeReader times(options.dateFormat);
    for (std::size_t i = 0; i < fields.size() && i < layout.header.size(); ++i) {
        const std::string_view field = Trim(fields[i]);
        if (taken[i] || field.empty() || !times.Read(field))
            continue;
        std::string name = layout.header[i];
        const bool plain = !name.empty() && name.find_first_of(" '\"") == std::string::npos;
        return layout.source + ": no Date or Time column: the bars are taken in the order of the rows, oldest " +
               "first, and numbered; column " + std::to_string(i + 1) + " ('" + name + "') reads as times (" +
               Shown(field) + " in the first row): to take them as the bars' times, give --column date=" +
               (plain ? name : std::to_string(i + 1));
    }
    return {};
}
