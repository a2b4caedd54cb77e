/*
 * Decides from the first records of a price file how its columns are laid out. ReadLayout reads
 * one record and tries the possible layouts in a fixed order, each step taking the shared
 * LayoutReading and either returning a finished layout, giving way to the next or throwing. Steps
 * that need to look further call `next`, which replaces the one shared record; if that record
 * turns out to be data they set firstRowIsData, so that the caller does not lose it.
 * UntimedWarning serves afterwards, for a layout that ended without times.
 */
#include "runner/input/rows/layout/Layout.h"

#include "runner/input/csv/Csv.h"
#include "runner/input/rows/fields/Columns.h"
#include "runner/input/rows/MessageParts.h"
#include "runner/input/rows/fields/Numbers.h"
#include "runner/input/rows/layout/HeaderLayout.h"
#include "runner/input/rows/layout/Headerless.h"
#include "runner/input/time/BarTime.h"
#include "runner/text/Error.h"
#include "runner/text/Text.h"

#include <algorithm>
#include <utility>

namespace {

// What the steps of reading a layout share: the records, the first of
// them (its line and text), and where they tell that it is data.
struct LayoutReading {
    // The references are the caller's own objects, so what a step reads or sets here is what the
    // caller of ReadLayout sees.
    const NextRecord& next;
    CsvRecord& record;
    bool& firstRowIsData;
    const std::string& source;
    char delimiter;
    const PriceTableOptions& options;
    // The text of the record last read: each call of `next` replaces it, so a step that needs the
    // first row's text later copies it first.
    std::string_view text;
    // The line of the first record. It stays put while record.line moves on, and so messages can
    // name either.
    std::size_t line = 0;
};

PriceLayout Finished(PriceLayout t, std::size_t headerRows, const PriceTableOptions& options)
{
    t.headerRows = headerRows;
    // Without header rows in the input, a header is written only if --output-header asks for one.
    t.writeHeader = headerRows > 0 || options.outputHeader;
    return t;
}

// How many of the fields read as numbers.
std::size_t NumberCount(const std::vector<std::string_view>& fields, const LayoutReading& r)
{
    std::string scratch;
    NumberReader reader(r.options.decimalComma, r.delimiter, scratch);
    std::size_t count = 0;
    for (std::string_view f : fields) {
        double v = 0.0;
        count += reader.Read(f, v) == Reading::Finite ? 1u : 0u;
    }
    return count;
}

// Names given: the first row is data.
PriceLayout LayoutOfGivenNames(LayoutReading& r)
{
    const std::vector<std::string_view>& fields = r.record.fields;
    // Recognised names with fewer than two numbers mark a real header, which would otherwise be
    // read as a bar. A row of data in which one field happens to look like a name still passes if
    // it has two numbers or more.
    if (NamesAColumn(fields, r.options) && NumberCount(fields, r) < 2)
        throw InputError(r.source, r.line,
                         "the first row names columns (" + ShownFields(fields) +
                             "): the file has a header row; --header is for files without one");
    // The counts must agree exactly, since names are given to columns by position alone.
    if (r.options.header.size() != fields.size())
        throw InputError(r.source, r.line,
                         "--header gives " + std::to_string(r.options.header.size()) + " names; the first row has " +
                             std::to_string(fields.size()) + " fields");
    PriceLayout t = LayoutOfHeader(r.options.header, r.line, r.text, r.source, r.delimiter, r.options);
    if (t.Has(Column::Time) && !t.Has(Column::Date))
        TimeColumnByContent(t, fields, r.options); // the dates beside a column of times of day
    t.notes.push_back(r.source + ": no header row; the columns as --header names them");
    // The record was never replaced, so it still holds the first bar, which the caller must use.
    r.firstRowIsData = true;
    return Finished(std::move(t), 0, r.options);
}

// yfinance's header starts "Price,Close,High,...", with no column of times.
bool StartsThreeRowHeader(const std::vector<std::string_view>& fields)
{
    // At least two fields are required here, and LayoutOfThreeRows relies on it when it looks at
    // the first field of a row of equal size.
    if (fields.size() < 2 || NormalisedHeader(fields[0]) != "price")
        return false;
    // A Date or Time column in the first row means an ordinary header that merely begins with a
    // column called Price.
    for (std::string_view f : fields)
        if (const auto role = RoleOfHeader(f); role == Column::Date || role == Column::Time)
            return false;
    return true;
}

// yfinance: "Price,Close,High,..." / "Ticker,EURUSD=X,..." / "Date,,,...".
PriceLayout LayoutOfThreeRows(LayoutReading& r)
{
    // The first row is copied, fields and text, before the next read replaces the record and its
    // text.
    std::vector<std::string> first = r.record.Strings();
    const std::string firstText(r.text);
    const bool more = r.next(r.record, r.text);
    // Only the second row can confirm the three-row form, so it has to be read before the choice
    // is made.
    if (!more || NormalisedHeader(r.record.fields[0]) != "ticker") {
        // One header row after all; what came next (if anything) is data.
        r.firstRowIsData = more;
        PriceLayout t = LayoutOfHeader(std::move(first), r.line, firstText, r.source, r.delimiter, r.options);
        t.headerLine = firstText;
        if (more)
            TimeColumnByContent(t, r.record.fields, r.options);
        return Finished(std::move(t), 1, r.options);
    }
    std::vector<std::string> tickers = r.record.Strings();
    // Tickers are matched to columns by index, so both rows need the same number of fields.
    if (tickers.size() != first.size())
        throw InputError(r.source, r.record.line,
                         "the Ticker row has " + std::to_string(tickers.size()) + " fields where the header has " +
                             std::to_string(first.size()));
    // No record was read here, so the message names the first row's line instead.
    if (!r.next(r.record, r.text))
        throw InputError(r.source, r.line, "the header's Price and Ticker rows are not followed by its Date row");
    std::vector<std::string> third = r.record.Strings();
    // The size is compared first, which also makes sure that the third row has a first field to
    // look at.
    bool dateRow = third.size() == first.size() && RoleOfHeader(third[0]) == Column::Date;
    for (std::size_t i = 1; dateRow && i < third.size(); ++i)
        dateRow = Trim(third[i]).empty();
    if (!dateRow)
        throw InputError(r.source, r.record.line,
                         "the header's Price and Ticker rows are followed by " + ShownFields(third) +
                             ", not by its Date row (the name of the date column, the other fields empty)");
    // The first column is labelled Price in the first row but named by the third, so
    // Price,Close,High with Date,, becomes Date,Close,High.
    std::vector<std::string> names = first;
    names[0] = third[0];
    std::vector<std::string> columnTickers = tickers;
    // The label Ticker is not itself a ticker; cleared, it does not make the date column look like
    // one of another symbol's.
    columnTickers[0].clear();
    PriceLayout t =
        LayoutOfHeader(std::move(names), r.line, firstText, r.source, r.delimiter, r.options, &columnTickers);
    t.notes.push_back(r.source + ": a header of three rows (Price, Ticker, Date, as yfinance writes it): the ticker " +
                      t.ticker);
    // All three rows are kept as read, the first still with its Price label, which t.header no
    // longer has. They are moved only now, as the names and tickers above were copied from them.
    t.moreHeaderRows = {std::move(first), std::move(tickers), std::move(third)};
    // firstRowIsData stays false: the record holds the Date row, not a bar.
    return Finished(std::move(t), 3, r.options);
}

// A header row; where no name says which column holds the bars' time, the
// first row of data is read with it to tell.
PriceLayout LayoutOfHeaderRow(LayoutReading& r)
{
    const PriceTableOptions& options = r.options;
    PriceLayout t = LayoutOfHeader(r.record.Strings(), r.line, r.text, r.source, r.delimiter, options);
    // Copied before the read below can replace the text.
    t.headerLine = r.text;
    const bool clockAlone = t.Has(Column::Time) && !t.Has(Column::Date);
    // The read comes last in the condition, so a record is taken from the input only when its
    // values are needed to find the times. A file that ends after its header skips the block and
    // keeps the layout made from names.
    if ((!t.timed || clockAlone) && !options.named[static_cast<std::size_t>(Column::Date)] &&
        (clockAlone || !options.named[static_cast<std::size_t>(Column::Time)]) && r.next(r.record, r.text)) {
        // Set whether or not a time column is found, as the record has left the input either way.
        r.firstRowIsData = true;
        TimeColumnByContent(t, r.record.fields, options);
    }
    return Finished(std::move(t), 1, options);
}

// Whether the column --column places a role at holds a number here.
bool PlacedOnANumber(const std::optional<std::string>& given, const LayoutReading& r)
{
    double v = 0.0;
    std::string scratch;
    // A column given by name has no position and so does not count. Positions run from 1 to the
    // number of fields: with 6 fields, 6 looks at index 5, while 0 and 7 are refused.
    const auto p = given ? Position(*given) : std::nullopt;
    return p && *p >= 1 && *p <= r.record.fields.size() &&
           NumberReader(r.options.decimalComma, r.delimiter, scratch).Read(r.record.fields[*p - 1], v) ==
               Reading::Finite;
}

// High and Low given by position, their fields numbers: a headerless file
// read as --column places its columns.
std::optional<PriceLayout> LayoutOfPositions(LayoutReading& r)
{
    const PriceTableOptions& options = r.options;
    // Both must hold numbers: a position that falls on text may be pointing into a header row,
    // which the later steps have to judge.
    if (!PlacedOnANumber(options.named[static_cast<std::size_t>(Column::High)], r) ||
        !PlacedOnANumber(options.named[static_cast<std::size_t>(Column::Low)], r))
        return std::nullopt;
    // Other roles given by position are placed as well, so that each gets its role's name. A
    // position of 0 is passed over, and RoleNames ignores one beyond the row.
    std::array<std::optional<std::size_t>, kColumnCount> columns{};
    for (std::size_t role = 0; role < kColumnCount; ++role)
        if (const auto p = options.named[role] ? Position(*options.named[role]) : std::nullopt; p && *p >= 1)
            columns[role] = *p - 1;
    PriceLayout t =
        LayoutOfHeader(RoleNames(columns, r.record.fields.size()), r.line, r.text, r.source, r.delimiter, options);
    t.notes.push_back(r.source + ": no header row; the columns as --column places them");
    r.firstRowIsData = true;
    return Finished(std::move(t), 0, options);
}

// A row of data in the usual order: time, open, high, low, close, ...
std::optional<PriceLayout> LayoutInUsualOrder(LayoutReading& r)
{
    // One --column of any kind turns the guess off, as the user has then begun to say where the
    // columns are.
    bool anyNamed = false;
    for (const auto& named : r.options.named)
        anyNamed = anyNamed || named.has_value();
    const auto timeFields = anyNamed ? std::nullopt : UsualTimeFields(r.record.fields, r.options, r.delimiter);
    if (!timeFields)
        return std::nullopt;
    const std::size_t n = r.record.fields.size();
    std::array<std::optional<std::size_t>, kColumnCount> columns{};
    columns[static_cast<std::size_t>(Column::Date)] = 0;
    if (*timeFields == 2)
        columns[static_cast<std::size_t>(Column::Time)] = 1;
    // The prices follow the time fields directly: indexes 1 to 4 after one time field, 2 to 5
    // after two.
    for (std::size_t k = 0; k < 4; ++k)
        columns[static_cast<std::size_t>(kPrices[k])] = *timeFields + k;
    // Only the field right after the four prices is taken as volume; later ones get no role.
    if (n > *timeFields + 4)
        columns[static_cast<std::size_t>(Column::Volume)] = *timeFields + 4;
    std::vector<std::string> names = RoleNames(columns, n);
    // Filled in directly, without LayoutOfHeader, since each role's column is already known.
    PriceLayout t;
    t.source = r.source;
    t.delimiter = r.delimiter;
    t.decimalComma = r.options.decimalComma;
    t.header = names;
    t.columns = columns;
    t.timed = true;
    t.assumedOrder = true;
    // How many leading columns are read. A row of 8 fields with a date and a time has 2 + 5 = 7
    // read and 1 more reported as not read. The names are cut to that for the note only; t.header
    // has its own full copy.
    const std::size_t read = *timeFields + (n > *timeFields + 4 ? 5 : 4);
    names.resize(read);
    t.notes.push_back(r.source + ": no header row; the columns are taken in the usual order of such files, " +
                      Joined(names, ", ") +
                      (n > read ? " (and " + std::to_string(n - read) + " more, not read)" : std::string()) +
                      ", and every row is checked against it; if they are otherwise, name them with --header");
    r.firstRowIsData = true;
    return Finished(std::move(t), 0, r.options);
}

// Data, but not in that order (or not read as it): refused, saying what to
// type. A row that holds no data is left to be read as a header.
void RefuseUnnamedData(const LayoutReading& r)
{
    const std::vector<std::string_view>& fields = r.record.fields;
    // Also decides whether the suggested --header starts with Date.
    const bool startsWithTime = !fields.empty() && BarTimeReader(r.options.dateFormat).Read(fields[0]).has_value();
    // Two numbers, or a time in the first field, are enough to call the row data. With neither,
    // this returns and the caller goes on.
    if (NumberCount(fields, r) >= 2 || startsWithTime)
        throw InputError(r.source, r.line,
                         "the file seems to have no header row: its first row (" + ShownFields(fields) +
                             ") names no column and holds data, but not as time, open, high, low, close; name "
                             "the columns in their order: " +
                             Command(r.source, "--header " + ExampleHeader(fields.size(), startsWithTime)) +
                             " (or take High and Low by their positions: --column high=N --column low=N)");
}

} // namespace

// The order of the tests matters: names from --header outrank all detection, the three-row form is
// tested before the ordinary header that it also resembles, and the guess from values comes after
// positions given by the user.
PriceLayout ReadLayout(const NextRecord& next, CsvRecord& record, bool& firstRowIsData, const std::string& source,
                       char delimiter, const PriceTableOptions& options)
{
    // Cleared first, so that the steps need to set it only where the record holds data.
    firstRowIsData = false;
    LayoutReading r{next, record, firstRowIsData, source, delimiter, options, {}, 0};
    // An empty input has no line to name, hence 0.
    if (!next(record, r.text))
        throw InputError(source, 0, "the file is empty");
    r.line = record.line;
    if (!options.header.empty())
        return LayoutOfGivenNames(r);
    if (StartsThreeRowHeader(record.fields))
        return LayoutOfThreeRows(r);
    if (NamesAColumn(record.fields, options))
        return LayoutOfHeaderRow(r);
    // No field names a column.
    if (auto t = LayoutOfPositions(r))
        return std::move(*t);
    // The guess needs four prices after a time, so a row that falls short of it goes on to be
    // refused or read as a header.
    if (auto t = LayoutInUsualOrder(r))
        return std::move(*t);
    RefuseUnnamedData(r);
    // Reached by a row with no known name and no sign of data, such as one of unfamiliar titles;
    // LayoutOfHeader has the last word on it.
    return LayoutOfHeaderRow(r);
}

std::string UntimedWarning(const PriceLayout& layout, const PriceTableOptions& options,
                           const std::vector<std::string_view>& fields)
{
    // True also when TimeColumnByContent found the times, which leaves a note of its own instead.
    if (layout.timed)
        return {};
    // Columns that already have a role are left out, so a price or volume that could pass for an
    // epoch number is not offered as the time.
    std::vector<bool> taken(fields.size(), false);
    for (const auto& column : layout.columns)
        if (column && *column < taken.size())
            taken[*column] = true;
    BarTimeReader times(options.dateFormat);
    // Bounded by both sizes, as the row and the header may differ in length and the name is looked
    // up by the same index.
    for (std::size_t i = 0; i < fields.size() && i < layout.header.size(); ++i) {
        const std::string_view field = Trim(fields[i]);
        if (taken[i] || field.empty() || !times.Read(field))
            continue;
        std::string name = layout.header[i];
        // The first column that fits ends the search, so at most one is suggested.
        return layout.source + ": no Date or Time column: the bars are taken in the order of the rows, oldest " +
               "first, and numbered; column " + std::to_string(i + 1) + " ('" + name + "') reads as times (" +
               Shown(field) + " in the first row): to take them as the bars' times, give --column date=" +
               ColumnArgument(name, i);
    }
    // A column no role took may still hold times in a form not read: the
    // order of the rows is then a guess the user must hear of.
    if (std::find(taken.begin(), taken.end(), false) != taken.end())
        return layout.source + ": no Date or Time column, and no column reads as times: the bars are taken in the "
                               "order of the rows, oldest first, and numbered";
    // Each field of the row belongs to a role, so no column is left that could hold unread times;
    // a row without fields ends here too.
    return {};
}
