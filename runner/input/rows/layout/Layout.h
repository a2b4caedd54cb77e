#pragma once

#include "runner/input/rows/layout/ReadOptions.h"
#include "runner/input/time/BarTime.h"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct CsvRecord;

// How a price file is laid out: its delimiter, its header and which column
// plays which role.
struct PriceLayout {
    std::string source;
    char delimiter = ',';
    bool decimalComma = false;
    // The column names: the header row's, those given with --header, or,
    // in a headerless file, the roles' names.
    std::vector<std::string> header;
    std::array<std::optional<std::size_t>, kColumnCount> columns;
    // The bars carry their times (m_dateTime); without a date or time column
    // they are taken in file order.
    bool timed = false;
    // The time column was told by its values, no name saying so (a note
    // says which, and how to take another).
    bool timeByContent = false;
    // Dates that read two ways (01/02/2024), day or month first, as the
    // column told it before its rows were read; nothing: told as they come.
    // `dayMonthFormat` is the --date-format of the reading taken, and the
    // line and text that told it (line 0: the rows' order did).
    std::optional<DayMonth> dayMonth;
    std::string dayMonthFormat;
    std::size_t dayMonthLine = 0;
    std::string dayMonthText;
    // Rows of the header in the input: 0 (no header), 1, or 3 (yfinance's
    // Price/Ticker/Date rows).
    std::size_t headerRows = 1;
    // Output: the header row(s) written (the input had them, or
    // --output-header asked for one).
    bool writeHeader = true;
    // The header row's text as it stands in the input (its quotes and
    // spaces kept), where the file's one header row names the columns;
    // empty otherwise (names given, a headerless file, three header rows).
    std::string headerLine;
    // The second and third header rows of a three-row header, as read.
    std::vector<std::vector<std::string>> moreHeaderRows;
    // The ticker a three-row header names (the one --symbol chose); in live
    // mode, the symbol followed.
    std::string ticker;
    // A headerless file taken in the usual order (time, open, high, low,
    // close, ...) by guess: every row is checked against it.
    bool assumedOrder = false;
    // What the user should be told about how the file was read.
    std::vector<std::string> notes;
    // How the input is written, so that the output is written the same way:
    // its line end (LF, CRLF or CR) and whether it starts with a UTF-8
    // byte-order mark (as a spreadsheet's "CSV UTF-8" does).
    std::string lineEnd = "\n";
    bool byteOrderMark = false;
    // The lines before the table that are not of it (a sep= line, a title,
    // a disclaimer), as they stand: written back before the header.
    std::vector<std::string> linesBefore;
    // The input is Windows-1252: read as its UTF-8, written back in it.
    bool windows1252 = false;

    bool Has(Column c) const { return columns[static_cast<std::size_t>(c)].has_value(); }
};
// A file without a Date or Time column whose first row of data (`fields`)
// has a time in a column no role took ("Day", "Gmt time"): the
// warning that its bars are taken in file order, and how to take the
// column's times instead; empty otherwise. Without it a newest-first file
// would be computed backwards without a word.
std::string UntimedWarning(const PriceLayout& layout, const PriceTableOptions& options,
                           const std::vector<std::string_view>& fields);
// The next record of the input and its text (for messages); false at the
// end of the input.
using NextRecord = std::function<bool(CsvRecord& record, std::string_view& text)>;

// The layout of a price file, told by its first rows, which `next` reads:
// a header row (the roles found by name or as --column named them), the
// three rows of yfinance's header, or none (a first row of data: the
// columns --header names, those --column takes by position, or, by guess,
// the usual time, open, high, low, close, volume). When the first record of
// data has been read with the header, `firstRowIsData` is set and it is the
// one `record` holds. Throws an input Error naming the line.
PriceLayout ReadLayout(const NextRecord& next, CsvRecord& record, bool& firstRowIsData, const std::string& source,
                       char delimiter, const PriceTableOptions& options);
