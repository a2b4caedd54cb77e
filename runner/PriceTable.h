#pragma once

#include "runner/BarTime.h"
#include "host/ZelBaseData.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Progress;

// The columns a price file may have; High and Low are required.
enum class Column { Date, Time, Open, High, Low, Close, Volume };
inline constexpr std::size_t kColumnCount = 7;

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
    // Columns named outright (--column high=NAME): the header text to use.
    std::array<std::optional<std::string>, kColumnCount> named;
};

// How a price file is laid out: its delimiter, its header and which column
// plays which role.
struct PriceLayout {
    std::string source;
    char delimiter = ',';
    bool decimalComma = false;
    std::vector<std::string> header;
    std::array<std::optional<std::size_t>, kColumnCount> columns;
    // The bars carry their times (m_dateTime); without a date or time column
    // they are taken in file order.
    bool timed = false;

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

// Warnings about single rows shown before they are only counted.
inline constexpr std::size_t kMaxRowWarnings = 20;

// The header, checked: the roles found by name or as --column named them.
// Throws an input Error naming the line; `headerText` is the line as read,
// for the message when the delimiter looks wrong.
PriceLayout ReadHeader(std::vector<std::string> header, std::size_t line, std::string_view headerText,
                       const std::string& source, char delimiter, const PriceTableOptions& options);

// One row of a price file read into a bar.
struct PriceRow {
    bool hasBar = false; // false: every price empty or null, a day without data
    CBarRecord bar;      // its m_dateTime the row's time when the file has times
};

class RowReader {
public:
    RowReader(const PriceLayout& layout, const PriceTableOptions& options);

    // Throws an input Error naming `line`. Glitches that do not touch the
    // study (an Open outside High-Low) go to `warnings`.
    PriceRow Read(const std::vector<std::string_view>& fields, std::size_t line, std::vector<std::string>& warnings);

    // The last row's time as written (Date and Time joined by a space), for
    // messages; valid until the next Read and while its fields are.
    std::string_view TimeText() const { return m_timeView; }

private:
    const PriceLayout& m_layout;
    BarTimeReader m_times;
    std::string m_timeText;
    std::string_view m_timeView;
    std::string m_number;
    std::string m_dateFormat;
};

// A price file read whole: its text kept once, where each row lies in it,
// the bars taken from the rows in time order, and what the user should be
// told about it.
struct PriceTable {
    static constexpr std::uint32_t kNoBar = std::numeric_limits<std::uint32_t>::max();

    PriceLayout layout;
    std::string text; // the input, as UTF-8
    // Oldest first. A row without prices (all empty or "null") has no bar.
    std::vector<CBarRecord> bars;
    bool newestFirst = false;
    // Warnings about the whole file, and about single rows (which a caller
    // may cut short).
    std::vector<std::string> warnings;
    std::vector<std::string> rowWarnings;

    std::size_t RowCount() const { return m_rows.size(); }
    // The row as written in the input, its line end left out.
    std::string_view RowText(std::size_t row) const
    {
        return std::string_view(text).substr(m_rows[row].begin, m_rows[row].length);
    }
    // The row's bar, or kNoBar.
    std::uint32_t BarOfRow(std::size_t row) const { return m_rows[row].bar; }

private:
    friend PriceTable ReadPriceTable(std::string, const std::string&, const PriceTableOptions&, Progress*);

    struct Row {
        std::size_t begin;
        std::uint32_t length;
        std::uint32_t bar;
    };
    std::vector<Row> m_rows;
};

// Reads and checks the whole text (UTF-8, or UTF-16 with a byte-order mark);
// throws an input Error naming source and line.
// `progress`, when given, is told of every row.
PriceTable ReadPriceTable(std::string text, const std::string& source, const PriceTableOptions& options,
                          Progress* progress = nullptr);

// The study compares prices with a fixed tolerance; a warning when the bars'
// typical range is so small that the tolerance blurs them. Empty otherwise.
std::string ToleranceWarning(const std::vector<CBarRecord>& bars);
inline constexpr double kStudyTolerance = 1e-7;
