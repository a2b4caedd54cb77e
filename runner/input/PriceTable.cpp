#include "runner/input/PriceTable.h"

#include "runner/input/BarTime.h"
#include "runner/input/Csv.h"
#include "runner/system/Cores.h"
#include "runner/text/Error.h"
#include "runner/text/Progress.h"
#include "runner/text/Text.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <numeric>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

namespace {

constexpr std::array<const char*, kColumnCount> kNames = {"date",  "time",  "open",   "high",
                                                          "low",   "close", "volume", "symbol"};
constexpr Column kPrices[] = {Column::Open, Column::High, Column::Low, Column::Close};

// "AAPL.High" -> "high", "<HIGH>" -> "high", " Date " -> "date".
std::string NormalisedHeader(std::string_view name)
{
    name = Trim(name);
    if (name.size() >= 2 && name.front() == '<' && name.back() == '>')
        name = Trim(name.substr(1, name.size() - 2));
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos)
        name = name.substr(dot + 1);
    return Lower(name);
}

std::optional<Column> RoleOfHeader(std::string_view name)
{
    const std::string n = NormalisedHeader(name);
    // Vendors' names for the bar's time: Polygon's window_start, Binance's
    // open_time (its documents' "Open time"), forex histories' "Gmt time",
    // a bare t.
    if (n == "datetime" || n == "date time" || n == "timestamp" || n == "window_start" || n == "open_time" ||
        n == "open time" || n == "gmt time" || n == "t")
        return Column::Date;
    if (n == "ticker")
        return Column::Symbol;
    return ParseColumnName(n);
}

// Names the close has where a file has no Close column (Investing.com's
// Price, a quote's Last).
bool IsCloseAlias(std::string_view name)
{
    const std::string n = NormalisedHeader(name);
    return n == "price" || n == "last";
}

// A --column given as a 1-based position: digits alone.
std::optional<std::size_t> Position(std::string_view given)
{
    given = Trim(given);
    if (given.empty() || given.size() > 9)
        return std::nullopt;
    std::size_t n = 0;
    for (char c : given) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    return n;
}

} // namespace

std::string Shown(std::string_view field)
{
    std::size_t size = std::min<std::size_t>(field.size(), 40);
    // Cut between characters, not inside one.
    while (size < field.size() && size > 0 && (static_cast<unsigned char>(field[size]) & 0xC0) == 0x80)
        --size;
    std::string s(field.substr(0, size));
    if (field.size() > size)
        s += "...";
    return "'" + s + "'";
}

namespace {

// A word as a shell takes it: in double quotes when it holds a space (both
// sh and cmd.exe read those).
std::string ShellWord(const std::string& word)
{
    return word.find(' ') == std::string::npos ? word : "\"" + word + "\"";
}

std::string DelimiterName(char d)
{
    return d == '\t' ? std::string("tab") : "'" + std::string(1, d) + "'";
}

template <class Fields>
std::string ShownFields(const Fields& fields)
{
    std::string shown;
    for (std::size_t i = 0; i < fields.size() && i < 12; ++i)
        shown += (i > 0 ? ", " : "") + Shown(fields[i]);
    if (fields.size() > 12)
        shown += ", ...";
    return shown;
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

// The command that reads `source` with `options` added.
std::string Command(const std::string& source, const std::string& options)
{
    return "plugin-host " + options + " " + (source == "<stdin>" ? std::string("-") : ShellWord(source));
}

std::string Joined(const std::vector<std::string>& names, std::string_view between = ",")
{
    std::string joined;
    for (const std::string& n : names)
        joined += (joined.empty() ? "" : std::string(between)) + n;
    return joined;
}

bool IsMissing(std::string_view field)
{
    field = Trim(field);
    return field.empty() || SameIgnoringCase(field, "null");
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A number written with thousands separators, "-1,234,567.89" (`group` ',',
// `point` '.'): its plain text ("-1234567.89") in `out`. False unless the
// first group has one to three digits and every later one exactly three.
// `groups` counts the separators, `fraction` tells whether a point follows.
bool Ungrouped(std::string_view s, char group, char point, std::string& out, std::size_t& groups, bool& fraction)
{
    out.clear();
    groups = 0;
    fraction = false;
    std::size_t i = 0;
    if (i < s.size() && s[i] == '-')
        out += s[i++];
    std::size_t run = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i, ++run)
        out += s[i];
    if (run == 0 || run > 3)
        return false;
    while (i < s.size() && s[i] == group) {
        ++i;
        run = 0;
        for (; i < s.size() && IsDigit(s[i]); ++i, ++run)
            out += s[i];
        if (run != 3)
            return false;
        ++groups;
    }
    if (groups == 0)
        return false;
    if (i < s.size() && s[i] == point) {
        out += '.';
        ++i;
        run = 0;
        for (; i < s.size() && IsDigit(s[i]); ++i, ++run)
            out += s[i];
        if (run == 0)
            return false;
        fraction = true;
    }
    return i == s.size();
}

// What a price field holds, as people write numbers: "1234.5"; with
// thousands separators "1,234.5" (a comma can only group digits in a
// comma-delimited file, where plugin-host takes no decimal comma) or, with
// --decimal-comma, "1.234,5" and "1234,5". Whatever reads two ways is
// refused: "1,234" in a ';' or tab file may be 1234 or 1.234.
enum class Reading { Finite, NotANumber, NotFinite, Ambiguous, WantsDecimalComma };

class NumberReader {
public:
    NumberReader(bool decimalComma, char delimiter, std::string& scratch)
        : m_decimalComma(decimalComma), m_commaDelimited(delimiter == ','), m_scratch(scratch)
    {
    }

    Reading Read(std::string_view field, double& value)
    {
        field = Trim(field);
        const char group = m_decimalComma ? '.' : ',';
        const char point = m_decimalComma ? ',' : '.';
        if (field.find(group) == std::string_view::npos) {
            if (!m_decimalComma)
                return Plain(field, value);
            m_scratch.assign(field);
            std::replace(m_scratch.begin(), m_scratch.end(), ',', '.');
            return Plain(m_scratch, value);
        }
        std::size_t groups = 0;
        bool fraction = false;
        if (Ungrouped(field, group, point, m_scratch, groups, fraction)) {
            // "1,234" alone: a grouped thousand, or one and a fraction with
            // a decimal comma? Settled by --decimal-comma or by a comma
            // delimiter; otherwise refused.
            if (!m_decimalComma && groups == 1 && !fraction && !m_commaDelimited)
                return Reading::Ambiguous;
            return Plain(m_scratch, value);
        }
        // "1,10000" in a ';' file: a decimal comma the user did not give.
        if (!m_decimalComma && !m_commaDelimited) {
            std::size_t pointGroups = 0;
            bool commaFraction = false;
            double v = 0.0;
            m_scratch.assign(field);
            const bool oneComma = std::count(field.begin(), field.end(), ',') == 1;
            if (field.find('.') == std::string_view::npos && oneComma) {
                std::replace(m_scratch.begin(), m_scratch.end(), ',', '.');
                if (ParseFinite(m_scratch, v) == NumberText::Finite)
                    return Reading::WantsDecimalComma;
            } else if (std::string grouped; Ungrouped(field, '.', ',', grouped, pointGroups, commaFraction) && commaFraction) {
                return Reading::WantsDecimalComma;
            }
        }
        return Reading::NotANumber;
    }

private:
    static Reading Plain(std::string_view text, double& value)
    {
        switch (ParseFinite(text, value)) {
        case NumberText::Finite: return Reading::Finite;
        case NumberText::NotFinite: return Reading::NotFinite;
        case NumberText::NotANumber: break;
        }
        return Reading::NotANumber;
    }

    bool m_decimalComma;
    bool m_commaDelimited;
    std::string& m_scratch;
};

// How the text's first line ends ("\n", "\r\n", "\r"; a line break
// inside quotes does not count); empty when it does not.
std::string_view FirstLineEnd(std::string_view text)
{
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (!quoted && text[i] == '\n')
            return "\n";
        else if (!quoted && text[i] == '\r')
            return i + 1 < text.size() && text[i + 1] == '\n' ? "\r\n" : "\r";
    }
    return {};
}

std::string Number(double v)
{
    ShortestBuffer buffer;
    return std::string(Shortest(v, buffer));
}

std::string At(const std::string& source, std::size_t line)
{
    return source + ":" + std::to_string(line);
}

std::string RoleOption(std::size_t role)
{
    return "--column " + std::string(kNames[role]) + "=";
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
        if (!t.Has(required))
            throw InputError(source, line,
                             std::string("no ") + ColumnName(required) + " column in the header; " +
                                 FoundColumns(t.header, headerText, t.delimiter));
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

} // namespace

std::optional<Column> ParseColumnName(std::string_view name)
{
    const std::string n = Lower(Trim(name));
    for (std::size_t i = 0; i < kColumnCount; ++i)
        if (n == kNames[i])
            return static_cast<Column>(i);
    return std::nullopt;
}

const char* ColumnName(Column column)
{
    static constexpr std::array<const char*, kColumnCount> shown = {"Date",  "Time",  "Open",   "High",
                                                                    "Low",   "Close", "Volume", "Symbol"};
    return shown[static_cast<std::size_t>(column)];
}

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
            return finish(LayoutOfHeader(std::move(first), line, firstText, source, delimiter, options), 1);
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

    if (NamesAColumn(record.fields, options))
        return finish(LayoutOfHeader(record.Strings(), line, text, source, delimiter, options), 1);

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
    return finish(LayoutOfHeader(record.Strings(), line, text, source, delimiter, options), 1);
}

RowReader::RowReader(const PriceLayout& layout, const PriceTableOptions& options)
    : m_layout(layout), m_times(options.dateFormat), m_dateFormat(options.dateFormat)
{
}

void RowReader::CheckFieldCount(const std::vector<std::string_view>& fields, std::size_t line) const
{
    const PriceLayout& t = m_layout;
    if (fields.size() != t.header.size())
        throw InputError(t.source, line,
                         (fields.size() < t.header.size() ? "too few fields: " : "too many fields: ") +
                             std::to_string(fields.size()) +
                             (t.headerRows == 0 ? " where the first row has " : " where the header has ") +
                             std::to_string(t.header.size()));
}

std::string_view RowReader::Symbol(const std::vector<std::string_view>& fields, std::size_t line) const
{
    const auto& col = m_layout.columns[static_cast<std::size_t>(Column::Symbol)];
    if (!col)
        return {};
    CheckFieldCount(fields, line);
    return Trim(fields[*col]);
}

PriceRow RowReader::Read(const std::vector<std::string_view>& fields, std::size_t line, std::vector<std::string>& warnings)
{
    const PriceLayout& t = m_layout;
    const std::string& source = t.source;
    CheckFieldCount(fields, line);
    PriceRow row;
    CBarRecord& bar = row.bar;
    if (const auto& col = t.columns[static_cast<std::size_t>(Column::Symbol)]) {
        row.symbol = Trim(fields[*col]);
        if (row.symbol.empty())
            throw InputError(source, line, "the Symbol field is empty");
    }
    if (t.timed) {
        const auto& dateColumn = t.columns[static_cast<std::size_t>(Column::Date)];
        const auto& timeColumn = t.columns[static_cast<std::size_t>(Column::Time)];
        // One column is read where it lies; a date and a time are joined.
        std::string_view timeText;
        if (dateColumn && timeColumn) {
            m_timeText.assign(Trim(fields[*dateColumn]));
            m_timeText += ' ';
            m_timeText += Trim(fields[*timeColumn]);
            timeText = m_timeText;
        } else {
            timeText = Trim(fields[dateColumn ? *dateColumn : *timeColumn]);
        }
        m_timeView = timeText;
        const auto time = m_times.Read(timeText);
        if (!time && !m_times.TwoDigitYearFormat().empty())
            throw InputError(source, line,
                             "the date " + Shown(timeText) +
                                 " has a two-digit year, whose century would be a guess; to read 00-68 as "
                                 "2000-2068 and 69-99 as 1969-1999, give --date-format " +
                                 ShellWord(m_times.TwoDigitYearFormat()) + " (its fields in your file's order)");
        if (!time)
            throw InputError(source, line,
                             "cannot read the date " + Shown(timeText) +
                                 (m_dateFormat.empty() ? std::string(" (give its form with --date-format)")
                                                       : " as " + m_dateFormat));
        bar.m_dateTime = *time;
        row.instant = m_times.Instant();
    }

    // A row whose prices are all missing is a day without data; one with
    // only some missing is broken.
    std::size_t present = 0;
    std::size_t priced = 0;
    for (Column c : kPrices)
        if (const auto& col = t.columns[static_cast<std::size_t>(c)]) {
            ++priced;
            present += IsMissing(fields[*col]) ? 0u : 1u;
        }
    row.hasBar = present > 0;
    if (!row.hasBar)
        return row;

    NumberReader numbers(t.decimalComma, t.delimiter, m_number);
    double* targets[kColumnCount] = {nullptr, nullptr, &bar.m_open, &bar.m_high, &bar.m_low, &bar.m_close, nullptr, nullptr};
    for (Column c : kPrices) {
        const auto& col = t.columns[static_cast<std::size_t>(c)];
        if (!col)
            continue;
        const std::string_view field = fields[*col];
        const auto what = [&] { return std::string(ColumnName(c)) + " " + Shown(field); };
        if (present < priced && IsMissing(field))
            throw InputError(source, line,
                             what() + " is missing where the row has other prices (a row without data must "
                                      "leave every price empty or null)");
        switch (numbers.Read(field, *targets[static_cast<std::size_t>(c)])) {
        case Reading::Finite:
            break;
        case Reading::NotANumber:
            throw InputError(source, line, what() + " is not a number");
        case Reading::NotFinite:
            throw InputError(source, line, what() + " is not a finite number");
        case Reading::Ambiguous:
            throw InputError(source, line,
                             what() + " reads two ways: a thousands separator or a decimal comma; give "
                                      "--decimal-comma if the comma is the decimal mark (plugin-host does not guess)");
        case Reading::WantsDecimalComma:
            throw InputError(source, line, what() + " is not a number; it reads with a decimal comma: give --decimal-comma");
        }
    }
    // Volume is not read by the study: an unreadable one is no error.
    if (const auto& col = t.columns[static_cast<std::size_t>(Column::Volume)]) {
        double volume = 0.0;
        bar.m_volume = numbers.Read(fields[*col], volume) == Reading::Finite ? volume : 0.0;
    }
    if (t.assumedOrder && (bar.m_high < std::max({bar.m_open, bar.m_low, bar.m_close}) ||
                           bar.m_low > std::min({bar.m_open, bar.m_high, bar.m_close}))) {
        throw InputError(source, line,
                         "the prices " + Number(bar.m_open) + ", " + Number(bar.m_high) + ", " + Number(bar.m_low) +
                             ", " + Number(bar.m_close) +
                             " are not open, high, low, close (the high the largest, the low the smallest), the "
                             "order taken for a file without a header row: its columns are in another order; name "
                             "them in the file's order: " +
                             Command(source, "--header " + Joined(t.header)) + " with the names rearranged");
    }
    if (bar.m_high < bar.m_low)
        throw InputError(source, line, "High " + Number(bar.m_high) + " is below Low " + Number(bar.m_low));
    for (Column c : {Column::Open, Column::Close}) {
        if (!t.Has(c))
            continue;
        const double v = c == Column::Open ? bar.m_open : bar.m_close;
        if (v < bar.m_low || v > bar.m_high)
            warnings.push_back(At(source, line) + ": " + ColumnName(c) + " " + Number(v) + " lies outside High-Low " +
                               Number(bar.m_low) + ".." + Number(bar.m_high) + " (the study reads only High and Low)");
    }
    if (!t.Has(Column::Open))
        bar.m_open = std::midpoint(bar.m_low, bar.m_high);
    if (!t.Has(Column::Close))
        bar.m_close = std::midpoint(bar.m_low, bar.m_high);
    return row;
}

char ChooseDelimiter(std::string_view headerText, const std::string& source, const PriceTableOptions& options)
{
    const char delimiter = options.delimiter ? *options.delimiter : DetectDelimiter(headerText);
    if (options.decimalComma && delimiter == ',')
        throw InputError(source, 0,
                         "with --decimal-comma the fields must be delimited by something other than ',' "
                         "(the header uses ','); give --delimiter");
    return delimiter;
}

std::string MissingRowsWarning(const std::string& source, std::size_t firstLine, std::size_t count)
{
    return At(source, firstLine) + ": " + std::to_string(count) + (count == 1 ? " row has" : " rows have") +
           " no prices (all empty or null), this the first: not given to the plug-in, written with empty plotted "
           "fields";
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

bool TimeOrder::Take(const PriceRow& row, std::string_view timeText, std::size_t line, ReadMode mode,
                     const std::string& source, const std::string& of)
{
    const double now = row.bar.m_dateTime;
    bool repeat = false;
    if (m_lastLine != 0) {
        if (now == m_lastTime && row.instant != m_lastInstant)
            throw InputError(source, line, IndistinctTimes(row.instant, m_lastInstant, m_lastLine));
        repeat = now == m_lastTime;
        if (repeat && mode == ReadMode::Batch)
            throw InputError(source, line,
                             "the time " + Shown(timeText) + " repeats that of line " + std::to_string(m_lastLine) +
                                 (timeText == m_lastText ? std::string() : " (" + Shown(m_lastText) + ")") + of +
                                 "; each row must be a bar of its own time");
        if (!repeat) {
            // Live reads oldest first only: newest first needs the whole input.
            const bool firstStep = !m_newestFirst;
            if (!m_newestFirst)
                m_newestFirst = mode == ReadMode::Batch && now < m_lastTime;
            if ((now < m_lastTime) != *m_newestFirst)
                throw InputError(source, line,
                                 "the time " + Shown(timeText) + " is " + (*m_newestFirst ? "later" : "earlier") +
                                     " than " + Shown(m_lastText) + " on line " + std::to_string(m_lastLine) + of +
                                     (*m_newestFirst ? " in a file whose rows run newest first"
                                      : firstStep && mode == ReadMode::Live
                                          ? "; rows that run newest first can only be read whole: use --mode batch"
                                          : "; the rows must run in time order"));
        }
    }
    m_lastTime = now;
    m_lastInstant = row.instant;
    m_lastLine = line;
    m_lastText.assign(timeText);
    return repeat;
}

SymbolChoice::SymbolChoice(const PriceLayout& layout, const PriceTableOptions& options, std::size_t headerLine)
    : m_symbol(options.symbol), m_bySymbol(layout.Has(Column::Symbol))
{
    if (m_symbol && !m_bySymbol && layout.ticker.empty())
        throw InputError(layout.source, headerLine,
                         "--symbol " + *m_symbol + ": the file has no Symbol or Ticker column");
}

bool SymbolChoice::Takes(const RowReader& rows, const std::vector<std::string_view>& fields, std::size_t line)
{
    if (!m_bySymbol || !m_symbol)
        return true;
    const std::string_view symbol = rows.Symbol(fields, line);
    if (SameIgnoringCase(symbol, *m_symbol))
        return true;
    if (m_others.size() < 20 && std::find(m_others.begin(), m_others.end(), symbol) == m_others.end())
        m_others.emplace_back(symbol);
    return false;
}

void RowWarnings::Show(const std::vector<std::string>& warnings)
{
    for (; m_seen < warnings.size(); ++m_seen)
        if (m_seen < kMaxRowWarnings)
            m_warn(warnings[m_seen]);
}

void RowWarnings::End(const std::vector<std::string>& warnings)
{
    Show(warnings);
    if (warnings.size() > kMaxRowWarnings)
        m_warn(m_source + ": " + std::to_string(warnings.size() - kMaxRowWarnings) + " more such rows");
}

void CheckEndOfInput(const std::string& source, std::size_t headerLine, const PriceLayout& layout,
                     const PriceTableOptions& options, const SymbolChoice& symbols, std::size_t rows, std::size_t bars)
{
    const std::vector<std::string>& others = symbols.Others();
    if (rows == 0 && options.symbol && layout.Has(Column::Symbol))
        throw InputError(source, 0,
                         "no row of the symbol '" + *options.symbol + "' (--symbol)" +
                             (others.empty() ? std::string()
                                             : "; the file holds " + Joined(others, ", ") +
                                                   (others.size() >= 20 ? ", ..." : "")));
    if (rows == 0)
        throw InputError(source, headerLine, "the header is not followed by any row");
    if (bars == 0)
        throw InputError(source, headerLine, "no row has prices: every price is empty or null");
}

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Line ends as CsvReader counts them in a text without quotes: LF, CRLF
// and a lone CR, one each.
std::size_t LineEnds(std::string_view text)
{
    // LFs eight bytes at a time: a byte of x is 0x80 where the word's byte
    // is an LF, 0 elsewhere (exact: no carry crosses a byte).
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    constexpr std::uint64_t kLf = 0x0A0A0A0A0A0A0A0AULL;
    std::size_t n = 0;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        const std::uint64_t y = word ^ kLf;
        n += static_cast<std::size_t>(std::popcount(~(((y & kLow7) + kLow7) | y | kLow7)));
    }
    n += static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(i), text.end(), '\n'));
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    while ((at = static_cast<const char*>(std::memchr(at, '\r', static_cast<std::size_t>(end - at)))) != nullptr) {
        ++at;
        if (at == end || *at != '\n')
            ++n;
    }
    return n;
}

// The first line start at or past `from` (a position past the text's first
// byte), or the text's size.
std::size_t LineStartFrom(std::string_view text, std::size_t from)
{
    for (std::size_t i = from - 1; i < text.size(); ++i) {
        if (text[i] == '\n')
            return i + 1;
        if (text[i] == '\r')
            return i + 1 < text.size() && text[i + 1] == '\n' ? i + 2 : i + 1;
    }
    return text.size();
}

// `work(k, onMainThread)` for each k below `count`, on up to `threads`
// threads, this one among them. `work` may not throw.
template <class Work>
void OnThreads(unsigned threads, std::size_t count, const Work& work)
{
    std::atomic<std::size_t> next{0};
    const auto run = [&](bool main) {
        for (std::size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < count;)
            work(k, main);
    };
    std::vector<std::thread> others;
    const std::size_t wanted = std::min<std::size_t>(threads, count);
    for (std::size_t i = 1; i < wanted; ++i) {
        try {
            others.emplace_back(run, false);
        } catch (const std::system_error&) {
            break; // no more threads to be had: fewer do the work
        }
    }
    run(true);
    for (std::thread& t : others)
        t.join();
}

} // namespace

// The rows of one series, read in pieces on several threads, each piece
// with a reader of its own into its own part of the table's rows and bars,
// then joined: the same rows, bars, warnings and time order as one reader
// gives. Where that is not sure (any error, a time step the join refuses, a
// time form the pieces may have read otherwise), nothing is kept, and the
// caller reads the rows with one reader, whose errors are then the ones told.
class PiecewiseRead {
public:
    struct Result {
        std::vector<CBarRecord> bars;
        TimeOrder order;
        MissingRows missing;
        std::size_t count = 0; // pieces
    };

    // The rows from `start` (a line start, line `line`) to the end of
    // `t.text`; false when they are to be read with one reader.
    static bool Read(PriceTable& t, std::size_t start, std::size_t line, const PriceTableOptions& options,
                     Progress* progress, Result& result)
    {
        const std::string_view text = t.text;
        if (start >= text.size() || text.substr(start, 3) == kByteOrderMark)
            return false;
        const unsigned threads =
            options.threads != 0 ? options.threads : std::min(UsableCores(), kMaxReadThreads);
        const std::size_t wanted = options.pieces != 0 ? options.pieces : std::size_t{4} * threads;
        if (wanted < 2)
            return false;

        // Cut at line starts, none of them a byte-order mark, which a
        // reader takes for the text's own.
        std::vector<Piece> pieces(1);
        pieces[0].begin = start;
        const std::size_t body = text.size() - start;
        for (std::size_t k = 1; k < wanted; ++k) {
            std::size_t cut = LineStartFrom(text, std::max(start + body / wanted * k, pieces.back().begin + 1));
            while (cut < text.size() && text.substr(cut, 3) == kByteOrderMark)
                cut = LineStartFrom(text, cut + 1);
            if (cut >= text.size())
                break;
            pieces.back().end = cut;
            pieces.emplace_back().begin = cut;
        }
        pieces.back().end = text.size();
        if (pieces.size() < 2)
            return false;

        // Each piece's first line and its room: a row for each line. A
        // quote, which may hold a line end, leaves the text to one reader.
        std::atomic<bool> quoted{false};
        OnThreads(threads, pieces.size(), [&](std::size_t k, bool) {
            const std::string_view piece = text.substr(pieces[k].begin, pieces[k].end - pieces[k].begin);
            if (std::memchr(piece.data(), '"', piece.size()) != nullptr)
                quoted = true;
            else
                pieces[k].lines = LineEnds(piece);
        });
        if (quoted)
            return false;
        // A piece ends where a line starts, but the last may end in a line
        // without a line end.
        std::size_t room = 1;
        for (Piece& p : pieces) {
            p.line = line;
            p.base = room - 1;
            line += p.lines;
            room += p.lines;
        }
        if (room >= PriceTable::kNoBar)
            return false;
        // The bars' pages made on all threads, not by the one that sets
        // the bars' first values: a byte written in each page of the
        // storage reserved (raw memory still), in the pieces' shares.
        t.m_rows.resize(room);
        result.bars.reserve(room);
        unsigned char* const storage = reinterpret_cast<unsigned char*>(result.bars.data());
        const std::size_t bytes = room * sizeof(CBarRecord);
        constexpr std::size_t kPage = 4096;
        OnThreads(threads, pieces.size(), [&](std::size_t k, bool) {
            const std::size_t from = bytes / pieces.size() * k / kPage * kPage;
            const std::size_t to = k + 1 == pieces.size() ? bytes : bytes / pieces.size() * (k + 1) / kPage * kPage;
            for (std::size_t at = from; at < to; at += kPage)
                storage[at] = 0;
        });
        result.bars.resize(room);

        std::atomic<bool> failed{false};
        std::atomic<std::size_t> unshown{0};
        OnThreads(threads, pieces.size(), [&](std::size_t k, bool main) {
            try {
                ReadPiece(t, pieces[k], options, result.bars, failed, [&](std::size_t rows) {
                    unshown.fetch_add(rows, std::memory_order_relaxed);
                    if (main && progress != nullptr)
                        progress->Rows(unshown.exchange(0, std::memory_order_relaxed));
                });
            } catch (...) {
                failed = true;
            }
        });
        if (progress != nullptr)
            progress->Rows(unshown.exchange(0));
        if (failed || !Join(t, pieces, threads, result)) {
            std::vector<PriceTable::Row>().swap(t.m_rows);
            std::vector<CBarRecord>().swap(result.bars);
            t.rowWarnings.clear();
            return false;
        }
        result.count = pieces.size();
        return true;
    }

private:
    struct Piece {
        std::size_t begin = 0; // in the text, a line start
        std::size_t end = 0;
        std::size_t lines = 0; // line ends in it
        std::size_t line = 0;  // of its first line
        std::size_t base = 0;  // its room in the rows and bars
        std::size_t rows = 0;
        std::size_t bars = 0;
        std::vector<std::string> warnings;
        MissingRows missing;
        TimeOrder order;
        // Its first and last timed rows, for the order across the joins.
        std::size_t timed = 0;
        PriceRow first;
        std::string firstText;
        std::size_t firstLine = 0;
        PriceRow last;
        std::size_t lastLine = 0;
        // The time forms its reader took (see BarTimeReader::FirstForm).
        std::optional<std::size_t> firstForm;
        std::size_t lastForm = 0;
    };

    // Throws as one reader would; stops early, its result unused, once
    // another piece has failed.
    template <class Count>
    static void ReadPiece(PriceTable& t, Piece& p, const PriceTableOptions& options, std::vector<CBarRecord>& bars,
                          const std::atomic<bool>& failed, const Count& count)
    {
        const PriceLayout& layout = t.layout;
        const std::string_view text = t.text;
        CsvReader reader(text.substr(p.begin, p.end - p.begin), layout.source, layout.delimiter, p.line);
        CsvRecord record;
        RowReader rows(layout, options);
        constexpr std::size_t kBatch = 4096;
        std::size_t uncounted = 0;
        while (reader.Next(record)) {
            const std::size_t line = record.line;
            const PriceRow row = rows.Read(record.fields, line, p.warnings);
            if (layout.timed) {
                p.order.Take(row, rows.TimeText(), line, ReadMode::Batch, layout.source);
                if (p.timed++ == 0) {
                    p.first = row;
                    p.firstText.assign(rows.TimeText());
                    p.firstLine = line;
                }
                p.last = row;
                p.lastLine = line;
            }
            if (!row.hasBar)
                p.missing.Add(line);
            if (record.end - record.begin > std::numeric_limits<std::uint32_t>::max() ||
                p.rows >= p.lines + (p.end == text.size() ? 1 : 0))
                throw std::length_error("row past the room made for it");
            t.m_rows[p.base + p.rows++] = PriceTable::Row(p.begin + record.begin,
                                                          static_cast<std::uint32_t>(record.end - record.begin),
                                                          row.hasBar ? static_cast<std::uint32_t>(p.bars)
                                                                     : PriceTable::kNoBar);
            if (row.hasBar)
                bars[p.base + p.bars++] = row.bar;
            if (++uncounted == kBatch) {
                count(uncounted);
                uncounted = 0;
                if (failed.load(std::memory_order_relaxed))
                    return;
            }
        }
        count(uncounted);
        p.firstForm = rows.Times().FirstForm();
        p.lastForm = rows.Times().LastForm();
    }

    // Each piece's rows and bars moved up behind the last piece's, its bar
    // numbers counted on from there; the time order checked across each
    // join as one reader checks it. False where the pieces do not make what
    // one reader makes.
    static bool Join(PriceTable& t, std::vector<Piece>& pieces, unsigned threads, Result& result)
    {
        // A reader tries first the time form that read the last time: each
        // piece's reader, starting from the first form, must have read its
        // first such time by the form one reader would have.
        std::size_t form = 0;
        for (const Piece& p : pieces) {
            if (!p.firstForm)
                continue;
            if (form > *p.firstForm)
                return false;
            form = p.lastForm;
        }
        // Oldest first, or newest first throughout as the first step says:
        // each piece's own steps agree with it when the step into the piece
        // and the one from its first timed row to its last do.
        TimeOrder& order = result.order;
        try {
            for (const Piece& p : pieces) {
                if (p.timed == 0)
                    continue;
                if (!order.Started()) {
                    order = p.order;
                    continue;
                }
                order.Take(p.first, p.firstText, p.firstLine, ReadMode::Batch, t.layout.source);
                if (p.timed > 1)
                    order.Take(p.last, p.order.LastText(), p.lastLine, ReadMode::Batch, t.layout.source);
            }
        } catch (...) {
            return false;
        }

        // Where each piece's rows and bars go. A row for every line (no
        // blank lines) leaves them where they are, each piece's bar numbers
        // counted on on its own thread; else they move up, one piece after
        // another, each to where the one before it ended or lower.
        std::vector<std::size_t> rowsAt(pieces.size());
        std::vector<std::size_t> barsAt(pieces.size());
        std::size_t rows = 0;
        std::size_t bars = 0;
        bool inPlace = true;
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            rowsAt[k] = rows;
            barsAt[k] = bars;
            inPlace = inPlace && rows == pieces[k].base;
            rows += pieces[k].rows;
            bars += pieces[k].bars;
        }
        const auto place = [&](std::size_t k) {
            const Piece& p = pieces[k];
            const auto shift = static_cast<std::uint32_t>(barsAt[k]);
            if (rowsAt[k] != p.base || shift != 0) {
                for (std::size_t i = 0; i < p.rows; ++i) {
                    PriceTable::Row r = t.m_rows[p.base + i];
                    if (r.bar != PriceTable::kNoBar)
                        r.bar += shift;
                    t.m_rows[rowsAt[k] + i] = r;
                }
            }
            if (barsAt[k] != p.base)
                std::copy_n(result.bars.begin() + static_cast<std::ptrdiff_t>(p.base), p.bars,
                            result.bars.begin() + static_cast<std::ptrdiff_t>(barsAt[k]));
        };
        if (inPlace && bars == rows)
            OnThreads(threads, pieces.size(), [&](std::size_t k, bool) { place(k); });
        else
            for (std::size_t k = 0; k < pieces.size(); ++k)
                place(k);
        for (Piece& p : pieces) {
            if (p.missing.count != 0 && result.missing.count == 0)
                result.missing.firstLine = p.missing.firstLine;
            result.missing.count += p.missing.count;
            if (t.rowWarnings.empty())
                t.rowWarnings = std::move(p.warnings);
            else
                std::move(p.warnings.begin(), p.warnings.end(), std::back_inserter(t.rowWarnings));
        }
        t.m_rows.resize(rows);
        result.bars.resize(bars);
        return true;
    }
};

PriceTable ReadPriceTable(PageText given, const std::string& source, const PriceTableOptions& options,
                          Progress* progress)
{
    PriceTable t;
    t.text = IsUtf16(given) ? Utf8FromUtf16(given, source) : std::move(given);
    const std::string_view text = t.text;

    CsvReader reader(text, source, ChooseDelimiter(text, source, options));
    CsvRecord record;
    bool firstRowIsData = false;
    std::size_t headerLine = 0;
    t.layout = ReadLayout(
        [&](CsvRecord& r, std::string_view& line) {
            if (!reader.Next(r))
                return false;
            line = text.substr(r.begin, r.end - r.begin);
            headerLine = headerLine == 0 ? r.line : headerLine;
            return true;
        },
        record, firstRowIsData, source, reader.Delimiter(), options);
    const PriceLayout& layout = t.layout;
    const bool bySymbol = layout.Has(Column::Symbol);
    SymbolChoice symbols(layout, options, headerLine);
    t.layout.byteOrderMark = text.substr(0, 3) == "\xEF\xBB\xBF";
    if (const std::string_view end = FirstLineEnd(text); !end.empty())
        t.layout.lineEnd = end;

    // Time order, checked as the rows come, within each symbol: oldest
    // first, or newest first throughout (told by the first step); a
    // repeated time or any other step back is an error naming both lines.
    struct Order {
        TimeOrder time;
        std::uint32_t bars = 0;
    };
    std::vector<Order> orders;
    std::unordered_map<std::string, std::uint32_t> symbolIndex;
    std::uint32_t lastSymbol = 0;
    if (!bySymbol) {
        t.series.push_back({layout.ticker, 0, 0, false});
        orders.emplace_back();
    }
    RowReader rows(layout, options);
    std::vector<CBarRecord> rowBars;
    std::vector<std::uint32_t> barSeries; // by symbol: each bar's series, in row order
    MissingRows missing;
    const auto take = [&](const CsvRecord& r) {
        const std::size_t line = r.line;
        if (!symbols.Takes(rows, r.fields, line))
            return;
        const PriceRow row = rows.Read(r.fields, line, t.rowWarnings);
        std::uint32_t s = 0;
        if (bySymbol) {
            if (lastSymbol < t.series.size() && t.series[lastSymbol].symbol == row.symbol) {
                s = lastSymbol;
            } else {
                const auto [it, added] =
                    symbolIndex.try_emplace(std::string(row.symbol), static_cast<std::uint32_t>(t.series.size()));
                if (added) {
                    t.series.push_back({std::string(row.symbol), 0, 0, false});
                    orders.emplace_back();
                }
                s = it->second;
            }
            lastSymbol = s;
        }
        Order& order = orders[s];
        if (layout.timed)
            order.time.Take(row, rows.TimeText(), line, ReadMode::Batch, source,
                            bySymbol ? " of " + std::string(row.symbol) : std::string());
        if (!row.hasBar)
            missing.Add(line);
        if (r.end - r.begin > std::numeric_limits<std::uint32_t>::max())
            throw InputError(source, line, "the row is longer than 4 GiB");
        // For now, each row's bar counts within its series.
        t.m_rows.emplace_back(r.begin, static_cast<std::uint32_t>(r.end - r.begin),
                              row.hasBar ? order.bars : PriceTable::kNoBar);
        if (row.hasBar) {
            rowBars.push_back(row.bar);
            ++order.bars;
            if (bySymbol)
                barSeries.push_back(s);
        }
        if (progress != nullptr)
            progress->Row();
    };
    // One series, a text large enough to gain: its rows read in pieces on
    // several threads, or, where that does not give what one reader gives,
    // by one reader.
    bool read = false;
    if (!bySymbol && text.size() >= options.piecesFrom &&
        (options.threads != 0 || options.pieces != 0 || UsableCores() > 1) &&
        (firstRowIsData || text.substr(record.begin, record.end - record.begin).find_first_of("\r\n") ==
                               std::string_view::npos)) {
        const std::size_t start = firstRowIsData ? record.begin : LineStartFrom(text, record.end + 1);
        PiecewiseRead::Result pieces;
        if (PiecewiseRead::Read(t, start, firstRowIsData ? record.line : record.line + 1, options, progress, pieces)) {
            rowBars = std::move(pieces.bars);
            orders[0].time = std::move(pieces.order);
            orders[0].bars = static_cast<std::uint32_t>(rowBars.size());
            missing = pieces.missing;
            t.pieces = pieces.count;
            read = true;
        }
    }
    if (!read) {
        // Room for about as many rows as the text holds (rows of prices are
        // rarely shorter than 40 bytes), so that the vectors do not grow by
        // copying; room never used is never touched, so it takes no memory.
        rowBars.reserve(text.size() / 40 + 16);
        t.m_rows.reserve(text.size() / 40 + 16);
        if (firstRowIsData)
            take(record);
        while (reader.Next(record))
            take(record);
    }
    CheckEndOfInput(source, headerLine, layout, options, symbols, t.RowCount(), rowBars.size());
    if (rowBars.size() > PriceTable::kNoBar - 1)
        throw InputError(source, 0, "more bars than this program can hold");

    // Each series' bars oldest first, one series after another; each row
    // learns its bar.
    std::size_t first = 0;
    std::vector<std::string> newest;
    for (std::size_t s = 0; s < t.series.size(); ++s) {
        auto& series = t.series[s];
        series.first = first;
        series.count = orders[s].bars;
        series.newestFirst = orders[s].time.NewestFirst().value_or(false) && series.count > 0;
        first += series.count;
        if (series.newestFirst)
            newest.push_back(series.symbol);
    }
    const bool newestFirst = t.NewestFirst();
    if (!bySymbol) {
        if (newestFirst)
            std::reverse(rowBars.begin(), rowBars.end());
        t.bars = std::move(rowBars);
        const std::uint32_t count = static_cast<std::uint32_t>(t.bars.size());
        for (auto& r : t.m_rows)
            if (r.bar != PriceTable::kNoBar)
                r.bar = newestFirst ? count - 1 - r.bar : r.bar;
    } else {
        t.bars.resize(rowBars.size());
        std::size_t b = 0;
        for (auto& r : t.m_rows) {
            if (r.bar == PriceTable::kNoBar)
                continue;
            const auto& series = t.series[barSeries[b]];
            const std::size_t at = series.first + (series.newestFirst ? series.count - 1 - r.bar : r.bar);
            t.bars[at] = rowBars[b++];
            r.bar = static_cast<std::uint32_t>(at);
        }
    }

    t.notes = layout.notes;
    if (bySymbol && t.series.size() > 1)
        t.notes.push_back(source + ": " + std::to_string(t.series.size()) +
                          " symbols, each computed as a series of its own");
    if (t.NewestFirst())
        t.warnings.push_back(source + ": the rows run newest first; the bars were computed oldest first and are "
                                      "written back in the file's order");
    else if (!newest.empty()) {
        const auto shown = static_cast<std::ptrdiff_t>(std::min<std::size_t>(newest.size(), 10));
        std::vector<std::string> some(newest.begin(), newest.begin() + shown);
        t.warnings.push_back(source + ": the rows of " + Joined(some, ", ") + (newest.size() > 10 ? ", ..." : "") +
                             " run newest first; their bars were computed oldest first and are written back in the "
                             "file's order");
    }
    if (!layout.timed && t.RowCount() > 0) {
        CsvReader firstRow(t.RowText(0), source, layout.delimiter, 0);
        if (firstRow.Next(record))
            if (std::string w = UntimedWarning(layout, options, record.fields); !w.empty())
                t.warnings.insert(t.warnings.begin(), std::move(w));
    }
    if (const std::string w = missing.Warning(source); !w.empty())
        t.warnings.push_back(w);
    return t;
}
