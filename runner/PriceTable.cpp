/*
 * Turns the text of a price file into bars in time order, and remembers for each row where it lies
 * in the text and which bar it became. ReadPriceTable drives the work: it settles the encoding and
 * the delimiter, has ReadHeader map columns to roles, then passes every record to one RowReader
 * built on that layout. Time order is checked between rows, and bars are reversed and numbered
 * once all rows are in. Faults in the input are thrown at the first one met, while oddities that
 * leave the bars usable collect as warnings. ToleranceWarning works separately, on finished bars.
 */
#include "runner/PriceTable.h"

#include "runner/BarTime.h"
#include "runner/Csv.h"
#include "runner/Error.h"
#include "runner/Progress.h"
#include "runner/Text.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace {

// The order must follow the Column enumeration, since ParseColumnName casts the index found here
// to a Column. The names are in lower case because they are compared with lowered text.
constexpr std::array<const char*, kColumnCount> kNames = {"date", "time", "open", "high", "low", "close", "volume"};
constexpr Column kPrices[] = {Column::Open, Column::High, Column::Low, Column::Close};

// "AAPL.High" -> "high", "<HIGH>" -> "high", " Date " -> "date".
std::string NormalisedHeader(std::string_view name)
{
    name = Trim(name);
    // The brackets go before the search for a dot, so "<AAPL.HIGH>" also ends as "high".
    if (name.size() >= 2 && name.front() == '<' && name.back() == '>')
        name = Trim(name.substr(1, name.size() - 2));
    // The last dot counts, so a symbol with a dot of its own works: "BRK.B.High" gives "high".
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos)
        name = name.substr(dot + 1);
    return Lower(name);
}

std::optional<Column> RoleOfHeader(std::string_view name)
{
    const std::string n = NormalisedHeader(name);
    // A combined column takes the Date role, so a header with both "Date" and "Timestamp" has two
    // Date columns and ReadHeader refuses it unless --column names the one to use.
    if (n == "datetime" || n == "timestamp")
        return Column::Date;
    return ParseColumnName(n);
}

} // namespace

std::string Shown(std::string_view field)
{
    // The length is counted in bytes: a field of 40 is shown whole, one of 41 loses its last byte
    // and gains the dots.
    std::string s(field.substr(0, 40));
    if (field.size() > 40)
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

// "found columns 'a', 'b' (read with delimiter ','; the line also holds ';')".
std::string FoundColumns(const std::vector<std::string>& header, std::string_view headerLine, char delimiter)
{
    std::string found = "found ";
    found += header.size() == 1 ? "one column: " : std::to_string(header.size()) + " columns: ";
    // At most 12 names are listed, but the number in front counts them all: 13 columns show 12
    // names and then ", ...".
    for (std::size_t i = 0; i < header.size() && i < 12; ++i)
        found += (i > 0 ? ", " : "") + Shown(header[i]);
    if (header.size() > 12)
        found += ", ...";
    found += " (read with delimiter " + DelimiterName(delimiter);
    // Only the first other delimiter present is suggested, in this order. The header
    // "Date;High;Low" read with ',' is one column, and the message proposes ';'.
    for (char other : {',', ';', '\t', '|'})
        if (other != delimiter && headerLine.find(other) != std::string_view::npos) {
            found += "; the header also holds " + DelimiterName(other) + ": try --delimiter " +
                     (other == '\t' ? std::string("tab") : "'" + std::string(1, other) + "'");
            break;
        }
    return found + ")";
}

// Only blank text and "null" in any case count as missing; "0" is a price.
bool IsMissing(std::string_view field)
{
    field = Trim(field);
    return field.empty() || SameIgnoringCase(field, "null");
}

// Borrows the caller's scratch string, which must outlive the reader. RowReader passes the same
// member for every row, so its storage is reused instead of allocated for each number.
class NumberReader {
public:
    NumberReader(bool decimalComma, std::string& scratch) : m_decimalComma(decimalComma), m_scratch(scratch) {}

    NumberText Read(std::string_view field, double& value)
    {
        field = Trim(field);
        if (!m_decimalComma)
            return ParseFinite(field, value);
        // "1234,5": a comma for the point; a point as well is ambiguous
        // (a thousands separator?) and is refused.
        if (field.find('.') != std::string_view::npos)
            return NumberText::NotANumber;
        // The field is a view of the input text, which RowText still has to return as written, so
        // the comma is replaced in a copy: "101,25" is parsed as "101.25".
        m_scratch.assign(field);
        std::replace(m_scratch.begin(), m_scratch.end(), ',', '.');
        return ParseFinite(m_scratch, value);
    }

private:
    bool m_decimalComma;
    std::string& m_scratch;
};

std::string Number(double v)
{
    ShortestBuffer buffer;
    return std::string(Shortest(v, buffer));
}

std::string At(const std::string& source, std::size_t line)
{
    return source + ":" + std::to_string(line);
}

} // namespace

std::optional<Column> ParseColumnName(std::string_view name)
{
    // The index of the match is the enumerator's value. Text that matches no name, empty text
    // included, gives nothing rather than an error, so callers decide what that means.
    const std::string n = Lower(Trim(name));
    for (std::size_t i = 0; i < kColumnCount; ++i)
        if (n == kNames[i])
            return static_cast<Column>(i);
    return std::nullopt;
}

const char* ColumnName(Column column)
{
    static constexpr std::array<const char*, kColumnCount> shown = {"Date", "Time", "Open", "High", "Low", "Close", "Volume"};
    return shown[static_cast<std::size_t>(column)];
}

// Roles are filled in two passes, first from --column and then by recognised names, and the
// required ones are checked only after both. A column that matches no role is kept in the header,
// so the field count of each row still includes it.
PriceLayout ReadHeader(std::vector<std::string> header, std::size_t line, std::string_view headerText,
                       const std::string& source, char delimiter, const PriceTableOptions& options)
{
    PriceLayout t;
    t.source = source;
    t.delimiter = delimiter;
    t.decimalComma = options.decimalComma;
    t.header = std::move(header);

    // Columns named outright win; the rest are recognised by their names.
    for (std::size_t role = 0; role < kColumnCount; ++role) {
        if (!options.named[role])
            continue;
        for (std::size_t i = 0; i < t.header.size(); ++i) {
            // The whole header text is compared, without the stripping NormalisedHeader does: for
            // "AAPL.High" the option must say "AAPL.High", though case and outer spaces do not
            // matter.
            if (!SameIgnoringCase(Trim(t.header[i]), Trim(*options.named[role])))
                continue;
            // The scan goes on after a match to find a second one. As case is ignored, "High" and
            // "HIGH" side by side are ambiguous.
            if (t.columns[role])
                throw InputError(source, line, "more than one column is named '" + *options.named[role] + "'");
            t.columns[role] = i;
        }
        if (!t.columns[role])
            throw InputError(source, line,
                             std::string("no column named '") + *options.named[role] + "' for " +
                                 ColumnName(static_cast<Column>(role)) + "; " +
                                 FoundColumns(t.header, headerText, t.delimiter));
    }
    for (std::size_t i = 0; i < t.header.size(); ++i) {
        const auto role = RoleOfHeader(t.header[i]);
        if (!role)
            continue;
        const auto r = static_cast<std::size_t>(*role);
        // A role settled by --column is closed: with high=AdjHigh, a column headed "High" is left
        // without a role and is no duplicate.
        if (options.named[r] || t.columns[r] == i)
            continue;
        // Two symbols in one file end up here, as "AAPL.High" and "MSFT.High" both come down to
        // "high"; naming one with --column settles it.
        if (t.columns[r])
            throw InputError(source, line,
                             std::string("duplicate ") + ColumnName(*role) + " column: '" + t.header[*t.columns[r]] +
                                 "' and '" + t.header[i] + "'");
        t.columns[r] = i;
    }
    // Open and Close may be absent because RowReader::Read fills them from High and Low; it reads
    // those two without checking that their columns exist.
    for (Column required : {Column::High, Column::Low})
        if (!t.Has(required))
            throw InputError(source, line,
                             std::string("no ") + ColumnName(required) + " column in the header; " +
                                 FoundColumns(t.header, headerText, t.delimiter));
    t.timed = t.Has(Column::Date) || t.Has(Column::Time);
    return t;
}

// The layout is kept by reference, so it must outlive the reader and stay in place.
RowReader::RowReader(const PriceLayout& layout, const PriceTableOptions& options)
    : m_layout(layout), m_times(options.dateFormat), m_dateFormat(options.dateFormat)
{
}

// The time is read before the prices are looked at, so a row without prices still needs a readable
// date and takes part in the caller's order check.
PriceRow RowReader::Read(const std::vector<std::string_view>& fields, std::size_t line, std::vector<std::string>& warnings)
{
    const PriceLayout& t = m_layout;
    const std::string& source = t.source;
    // This check guards every index below: the column positions come from the header, so they are
    // within the fields only when both have the same size.
    if (fields.size() != t.header.size())
        throw InputError(source, line,
                         (fields.size() < t.header.size() ? "too few fields: " : "too many fields: ") +
                             std::to_string(fields.size()) + " where the header has " +
                             std::to_string(t.header.size()));
    PriceRow row;
    CBarRecord& bar = row.bar;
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
            // A timed layout has at least one of the two columns, so the time column is there
            // whenever the date column is not.
            timeText = Trim(fields[dateColumn ? *dateColumn : *timeColumn]);
        }
        // The view points either into the input or into m_timeText, which the next joined row
        // overwrites; a caller that needs the text longer must copy it.
        m_timeView = timeText;
        const auto time = m_times.Read(timeText);
        // Both failures arrive as an empty time, so the two-digit year has to be tested first, or
        // the general message below would hide the advice.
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
    }

    // A row whose prices are all missing is a day without data; one with
    // only some missing is broken.
    std::size_t present = 0;
    // Counts the price columns the file has, against which the filled ones are measured. With all
    // four columns, a row with only Close empty gives 3 of 4 and is refused below.
    std::size_t priced = 0;
    for (Column c : kPrices)
        if (const auto& col = t.columns[static_cast<std::size_t>(c)]) {
            ++priced;
            present += IsMissing(fields[*col]) ? 0u : 1u;
        }
    // Volume has no say here: a row with a volume but no prices yields no bar. The time already
    // stored goes back with the row.
    row.hasBar = present > 0;
    if (!row.hasBar)
        return row;

    NumberReader numbers(t.decimalComma, m_number);
    // Indexed by Column, so the order must follow the enumeration. The null entries are never
    // reached, as kPrices holds only the four prices.
    double* targets[kColumnCount] = {nullptr, nullptr, &bar.m_open, &bar.m_high, &bar.m_low, &bar.m_close, nullptr};
    for (Column c : kPrices) {
        const auto& col = t.columns[static_cast<std::size_t>(c)];
        if (!col)
            continue;
        const std::string_view field = fields[*col];
        // Built on demand, so a row that reads well pays for no message text.
        const auto what = [&] { return std::string(ColumnName(c)) + " " + Shown(field); };
        if (present < priced && IsMissing(field))
            throw InputError(source, line,
                             what() + " is missing where the row has other prices (a row without data must "
                                      "leave every price empty or null)");
        switch (numbers.Read(field, *targets[static_cast<std::size_t>(c)])) {
        case NumberText::Finite:
            break;
        case NumberText::NotANumber:
            throw InputError(source, line, what() + " is not a number");
        case NumberText::NotFinite:
            throw InputError(source, line, what() + " is not a finite number");
        }
    }
    // Volume is not read by the study: an unreadable one is no error.
    if (const auto& col = t.columns[static_cast<std::size_t>(Column::Volume)]) {
        double volume = 0.0;
        bar.m_volume = numbers.Read(fields[*col], volume) == NumberText::Finite ? volume : 0.0;
    }
    // Equal High and Low pass as a flat bar.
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
    // With Low 10 and High 12 the missing Open becomes 11. The midpoint always lies within the
    // bar, and std::midpoint does not overflow where adding two huge prices would.
    if (!t.Has(Column::Open))
        bar.m_open = std::midpoint(bar.m_low, bar.m_high);
    if (!t.Has(Column::Close))
        bar.m_close = std::midpoint(bar.m_low, bar.m_high);
    return row;
}

char ChooseDelimiter(std::string_view headerText, const std::string& source, const PriceTableOptions& options)
{
    // A delimiter given outright skips detection, but not the check below: with both uses of the
    // comma, "101,25" would split into two fields.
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

PriceTable ReadPriceTable(std::string given, const std::string& source, const PriceTableOptions& options,
                          Progress* progress)
{
    PriceTable t;
    // The text must reach its final place before anything reads it, as the reader's input and
    // every row offset refer to this string; it must not change afterwards.
    t.text = IsUtf16(given) ? Utf8FromUtf16(given, source) : std::move(given);
    const std::string_view text = t.text;

    CsvReader reader(text, source, ChooseDelimiter(text, source, options));
    CsvRecord record;
    if (!reader.Next(record))
        throw InputError(source, 0, "the file is empty");
    // Kept apart because the same record is reused for the rows, while later errors still name the
    // header's line.
    const std::size_t headerLine = record.line;
    t.layout = ReadHeader(record.Strings(), headerLine, text.substr(record.begin, record.end - record.begin), source,
                          reader.Delimiter(), options);

    // Time order, checked as the rows come: oldest first, or newest first
    // throughout (told by the first step); a repeated time or any other step
    // back is an error naming both lines.
    RowReader rows(t.layout, options);
    // Room for about as many rows as the text holds (rows of prices are
    // rarely shorter than 40 bytes), so that the vectors do not grow by
    // copying; room never used is never touched, so it takes no memory.
    std::vector<CBarRecord> rowBars;
    rowBars.reserve(text.size() / 40 + 16);
    t.m_rows.reserve(text.size() / 40 + 16);
    std::size_t missing = 0;
    std::size_t firstMissingLine = 0;
    std::optional<bool> newestFirst;
    double lastTime = 0.0;
    std::size_t lastLine = 0;
    std::string lastText; // the time as the row wrote it
    while (reader.Next(record)) {
        const std::size_t line = record.line;
        const PriceRow row = rows.Read(record.fields, line, t.rowWarnings);
        if (t.layout.timed) {
            const double now = row.bar.m_dateTime;
            if (lastLine != 0) {
                // Equality is ruled out first, so the tests below see only real steps forward or
                // back.
                if (now == lastTime)
                    throw InputError(source, line,
                                     "the time " + Shown(rows.TimeText()) + " repeats that of line " +
                                         std::to_string(lastLine) +
                                         (rows.TimeText() == lastText ? std::string() : " (" + Shown(lastText) + ")") +
                                         "; each row must be a bar of its own time");
                if (!newestFirst)
                    newestFirst = now < lastTime;
                // Times 3, 2, 4 show the rule: the step to 2 sets newest first, then 4 is later
                // than 2 and is refused.
                if ((now < lastTime) != *newestFirst)
                    throw InputError(source, line,
                                     "the time " + Shown(rows.TimeText()) + " is " +
                                         (*newestFirst ? "later" : "earlier") + " than " + Shown(lastText) +
                                         " on line " + std::to_string(lastLine) +
                                         (*newestFirst ? " in a file whose rows run newest first"
                                                       : "; the rows must run in time order"));
            }
            lastTime = now;
            lastLine = line;
            // A copy, since the reader's view would not survive the next row.
            lastText.assign(rows.TimeText());
        }
        // The counter moves for every row without a bar, but only the first finds it at zero and
        // leaves its line.
        if (!row.hasBar && missing++ == 0)
            firstMissingLine = line;
        // Row lengths are stored in 32 bits; a longer row would be cut silently by the cast below.
        if (record.end - record.begin > std::numeric_limits<std::uint32_t>::max())
            throw InputError(source, line, "the row is longer than 4 GiB");
        // Rows are kept as offsets, not views, so they still hold when the table is moved or
        // copied. The 0 only marks a row that has a bar; the numbering below puts in the real
        // index.
        t.m_rows.push_back({record.begin, static_cast<std::uint32_t>(record.end - record.begin),
                            row.hasBar ? 0u : PriceTable::kNoBar});
        if (row.hasBar)
            rowBars.push_back(row.bar);
        if (progress != nullptr)
            progress->Row();
    }
    if (t.RowCount() == 0)
        throw InputError(source, headerLine, "the header is not followed by any row");
    if (rowBars.empty())
        throw InputError(source, headerLine, "no row has prices: every price is empty or null");
    // Keeps every bar index below kNoBar, which would otherwise read as a row without a bar.
    if (rowBars.size() > PriceTable::kNoBar - 1)
        throw InputError(source, 0, "more bars than this program can hold");

    // The bars oldest first; each row learns its bar.
    t.newestFirst = newestFirst.value_or(false);
    if (t.newestFirst)
        std::reverse(rowBars.begin(), rowBars.end());
    t.bars = std::move(rowBars);
    std::uint32_t next = 0;
    const std::size_t n = t.RowCount();
    // Walks the rows in the order of the bars, from the last row up when newest first. Of three
    // such rows with the middle one empty, the third gets bar 0, the first bar 1, and the middle
    // keeps kNoBar.
    for (std::size_t k = 0; k < n; ++k) {
        auto& r = t.m_rows[t.newestFirst ? n - 1 - k : k];
        if (r.bar != PriceTable::kNoBar)
            r.bar = next++;
    }

    if (t.newestFirst)
        t.warnings.push_back(source + ": the rows run newest first; the bars were computed oldest first and are "
                                      "written back in the file's order");
    if (missing > 0)
        t.warnings.push_back(MissingRowsWarning(source, firstMissingLine, missing));
    return t;
}

std::string ToleranceWarning(const std::vector<CBarRecord>& bars)
{
    // The typical bar range; without ranges (all bars flat), the typical
    // move from bar to bar.
    std::vector<double> sizes;
    for (const CBarRecord& b : bars)
        if (b.m_high > b.m_low)
            sizes.push_back(b.m_high - b.m_low);
    // Runs only when no bar has a range. High then equals Low in each bar that RowReader let
    // through, so comparing Highs is enough; repeated prices are left out, as a zero move says
    // nothing about size.
    if (sizes.empty())
        for (std::size_t i = 1; i < bars.size(); ++i)
            if (bars[i].m_high != bars[i - 1].m_high)
                sizes.push_back(std::fabs(bars[i].m_high - bars[i - 1].m_high));
    // Without bars, or with flat bars all at one price, there is no size to judge and so no
    // warning.
    if (sizes.empty())
        return {};
    // The median keeps a few wild bars from hiding small prices. For an even count it is the upper
    // middle: sizes 1, 2, 3, 4 give 3. nth_element puts that one value in place without a full
    // sort.
    auto middle = sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() / 2);
    std::nth_element(sizes.begin(), middle, sizes.end());
    // The limit is 100 times 1e-7, or 0.00001: a typical range of 0.00002 passes, one of 0.000004
    // brings the warning.
    const double typical = *middle;
    // Within a hundred times the tolerance, prices that differ count as
    // equal often enough to move stops.
    if (typical >= 100.0 * kStudyTolerance)
        return {};
    return "the typical bar range, " + Number(typical) + ", is close to the study's fixed comparison tolerance " +
           Number(kStudyTolerance) +
           ": prices closer than that count as equal, so stops may lie inside bars; quote the prices in a "
           "smaller unit (scale them up) for a sound result";
}
