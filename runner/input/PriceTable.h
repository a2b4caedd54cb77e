#pragma once

#include "runner/input/BarTime.h"
#include "runner/system/PageText.h"
#include "host/ZelBaseData.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class Progress;
struct CsvRecord;

// The columns a price file may have; High and Low are required. A Symbol
// column splits the file into one series per symbol.
enum class Column { Date, Time, Open, High, Low, Close, Volume, Symbol };
inline constexpr std::size_t kColumnCount = 8;

// Parses a role name as given to --column ("high", "Date", ...).
std::optional<Column> ParseColumnName(std::string_view name);
const char* ColumnName(Column column);

struct PriceTableOptions {
    // Nothing: detected from the header line.
    std::optional<char> delimiter;
    // Numbers written with a decimal comma ("101,25").
    bool decimalComma = false;
    // strftime-style format of the date (and time) column; empty: the
    // built-in forms.
    std::string dateFormat;
    // Columns named outright (--column high=NAME): the header text to use,
    // or, all digits, the column's 1-based position.
    std::array<std::optional<std::string>, kColumnCount> named;
    // The names of a headerless file's columns (--header), in order: its
    // first row is then data.
    std::vector<std::string> header;
    // Only this symbol's rows (--symbol), of a Symbol column or of a
    // multi-row header's tickers.
    std::optional<std::string> symbol;
    // A header row written even where the input has none (--output-header).
    bool outputHeader = false;
    // A large text of one series without quotes has its rows read in pieces
    // on several threads; the table is the same as one reader's. From how
    // many bytes (SIZE_MAX: never), on how many threads (0: as many cores
    // as the process may use, at most kMaxReadThreads) and in how many
    // pieces (0: a few for each thread).
    std::size_t piecesFrom = std::size_t{4} << 20;
    unsigned threads = 0;
    std::size_t pieces = 0;
};

inline constexpr unsigned kMaxReadThreads = 8;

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
    // Rows of the header in the input: 0 (no header), 1, or 3 (yfinance's
    // Price/Ticker/Date rows).
    std::size_t headerRows = 1;
    // Output: the header row(s) written (the input had them, or
    // --output-header asked for one).
    bool writeHeader = true;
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

    bool Has(Column c) const { return columns[static_cast<std::size_t>(c)].has_value(); }
};

// The delimiter to read `headerText` (the first line) with: the one given,
// or the one detected. Throws an input Error when --decimal-comma meets a
// comma delimiter.
char ChooseDelimiter(std::string_view headerText, const std::string& source, const PriceTableOptions& options);

// A field as messages show it: quoted, cut short past 40 characters.
std::string Shown(std::string_view field);

// The one warning about rows without prices: how many, and the first.
std::string MissingRowsWarning(const std::string& source, std::size_t firstLine, std::size_t count);

// A file without a Date or Time column whose first row of data (`fields`)
// has a time in a column no role took ("Day", "Gmt time"): the
// warning that its bars are taken in file order, and how to take the
// column's times instead; empty otherwise. Without it a newest-first file
// would be computed backwards without a word.
std::string UntimedWarning(const PriceLayout& layout, const PriceTableOptions& options,
                           const std::vector<std::string_view>& fields);

// Warnings about single rows shown before they are only counted.
inline constexpr std::size_t kMaxRowWarnings = 20;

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

// One row of a price file read into a bar.
struct PriceRow {
    bool hasBar = false;     // false: every price empty or null, a day without data
    CBarRecord bar;          // its m_dateTime the row's time when the file has times
    std::string_view symbol; // the Symbol field, trimmed; empty without that column
    BarInstant instant;      // that time exact (m_dateTime may not tell close times apart)
};

class RowReader {
public:
    RowReader(const PriceLayout& layout, const PriceTableOptions& options);

    // Throws an input Error naming `line`. Glitches that do not touch the
    // study (an Open outside High-Low) go to `warnings`.
    PriceRow Read(const std::vector<std::string_view>& fields, std::size_t line, std::vector<std::string>& warnings);
    // The row's symbol alone (the field count checked), to pass over rows
    // of other symbols unread; empty without a Symbol column.
    std::string_view Symbol(const std::vector<std::string_view>& fields, std::size_t line) const;

    // The last row's time as written (Date and Time joined by a space), for
    // messages; valid until the next Read and while its fields are.
    std::string_view TimeText() const { return m_timeView; }
    const BarTimeReader& Times() const { return m_times; }

private:
    void CheckFieldCount(const std::vector<std::string_view>& fields, std::size_t line) const;

    const PriceLayout& m_layout;
    BarTimeReader m_times;
    std::string m_timeText;
    std::string_view m_timeView;
    std::string m_number;
    std::string m_dateFormat;
};

// The row rules batch and live share, so that both read a file alike; they
// differ only where the mode says so.
enum class ReadMode { Batch, Live };

// The time order of one series' rows, checked as they come: batch takes
// oldest first or, told by the first step, newest first throughout, and
// refuses a repeated time; live takes oldest first, a repeated time being an
// update of the last bar.
class TimeOrder {
public:
    // The row's time (`timeText` as written) after the last row's: throws an
    // input Error naming both lines on a step the mode refuses; true when
    // the time repeats the last row's. `of` names the series (" of AAPL").
    bool Take(const PriceRow& row, std::string_view timeText, std::size_t line, ReadMode mode,
              const std::string& source, const std::string& of = {});

    bool Started() const { return m_lastLine != 0; }
    double LastTime() const { return m_lastTime; }
    const std::string& LastText() const { return m_lastText; }
    // Told by the first step; nothing before it.
    std::optional<bool> NewestFirst() const { return m_newestFirst; }

private:
    std::optional<bool> m_newestFirst;
    double m_lastTime = 0.0;
    BarInstant m_lastInstant;
    std::size_t m_lastLine = 0;
    std::string m_lastText;
};

// --symbol: rows of other symbols pass by unread; the first few of those are
// kept, to name them when the chosen one never comes.
class SymbolChoice {
public:
    // Throws an input Error naming `headerLine` when --symbol meets a file
    // with no Symbol or Ticker column.
    SymbolChoice(const PriceLayout& layout, const PriceTableOptions& options, std::size_t headerLine);
    // False for a row of another symbol than the one chosen.
    bool Takes(const RowReader& rows, const std::vector<std::string_view>& fields, std::size_t line);
    const std::vector<std::string>& Others() const { return m_others; }

private:
    const std::optional<std::string>& m_symbol;
    bool m_bySymbol;
    std::vector<std::string> m_others;
};

// Rows without prices: counted, the first remembered, one warning for all.
struct MissingRows {
    std::size_t count = 0;
    std::size_t firstLine = 0;
    void Add(std::size_t line)
    {
        if (count++ == 0)
            firstLine = line;
    }
    // Empty when there were none.
    std::string Warning(const std::string& source) const
    {
        return count == 0 ? std::string() : MissingRowsWarning(source, firstLine, count);
    }
};

// Warnings about single rows, shown as they come until kMaxRowWarnings have
// been, then counted (the count naming `source`, as each warning does).
class RowWarnings {
public:
    RowWarnings(void (*warn)(const std::string&), std::string source) : m_warn(warn), m_source(std::move(source)) {}
    // Shows those of `warnings` not shown yet, up to the cap.
    void Show(const std::vector<std::string>& warnings);
    // At the end: how many more there were.
    void End(const std::vector<std::string>& warnings);

private:
    void (*m_warn)(const std::string&);
    std::string m_source;
    std::size_t m_seen = 0;
};

// Once the input has ended: the error of an input without a row to compute
// (none of the symbol --symbol chose, no row at all, no row with prices).
// `headerLine` is the header's first line.
void CheckEndOfInput(const std::string& source, std::size_t headerLine, const PriceLayout& layout,
                     const PriceTableOptions& options, const SymbolChoice& symbols, std::size_t rows, std::size_t bars);

// A price file read whole: its text kept once, where each row lies in it,
// the bars taken from the rows in time order, and what the user should be
// told about it.
struct PriceTable {
    static constexpr std::uint32_t kNoBar = std::numeric_limits<std::uint32_t>::max();

    PriceLayout layout;
    // The input, as UTF-8; in pages of its own where it was read from a
    // plain file, so that a writer can give back what it has gone past.
    PageText text;
    // Oldest first within each series, the series one after another. A row
    // without prices (all empty or "null") has no bar.
    std::vector<CBarRecord> bars;
    // One series per symbol, in the order the symbols first appear; one
    // (its symbol empty) without a Symbol column.
    struct Series {
        std::string symbol;
        std::size_t first = 0; // its bars: bars[first, first + count)
        std::size_t count = 0;
        bool newestFirst = false;
    };
    std::vector<Series> series;
    // Every series' rows run newest first.
    bool NewestFirst() const
    {
        return std::all_of(series.begin(), series.end(), [](const Series& s) { return s.newestFirst; });
    }
    // Warnings about the whole file, and about single rows (which a caller
    // may cut short).
    std::vector<std::string> warnings;
    std::vector<std::string> rowWarnings;
    // How the file was read, where it is not plain (no header row, a close
    // taken from Price, several symbols).
    std::vector<std::string> notes;
    // The rows were read in this many pieces, on several threads; 1: by one
    // reader.
    std::size_t pieces = 1;

    std::size_t RowCount() const { return m_rows.size(); }
    // The row as written in the input, its line end left out.
    std::string_view RowText(std::size_t row) const
    {
        return std::string_view(text).substr(m_rows[row].begin, m_rows[row].length);
    }
    // The row's bar, or kNoBar.
    std::uint32_t BarOfRow(std::size_t row) const { return m_rows[row].bar; }

private:
    friend PriceTable ReadPriceTable(PageText, const std::string&, const PriceTableOptions&, Progress*);
    friend class PiecewiseRead;

    struct Row {
        // Left unset, so that room made for the rows read in pieces is not
        // written twice.
        Row() {}
        Row(std::size_t b, std::uint32_t l, std::uint32_t n) : begin(b), length(l), bar(n) {}
        std::size_t begin;
        std::uint32_t length;
        std::uint32_t bar;
    };
    std::vector<Row> m_rows;
};

// Reads and checks the whole text (UTF-8, or UTF-16 with a byte-order mark);
// throws an input Error naming source and line.
// `progress`, when given, is told of every row.
PriceTable ReadPriceTable(PageText text, const std::string& source, const PriceTableOptions& options,
                          Progress* progress = nullptr);
