#pragma once

#include "runner/BarTime.h"
#include "host/ZelBaseData.h"

#include <array>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    PriceRow Read(const std::vector<std::string>& fields, std::size_t line, std::vector<std::string>& warnings);

private:
    const PriceLayout& m_layout;
    BarTimeReader m_times;
    std::string m_timeText;
    std::string m_number;
    std::string m_dateFormat;
};

// A price file read whole: its rows as they stand, the bars taken from them
// in time order, and what the user should be told about it.
struct PriceTable {
    static constexpr std::size_t kNoBar = std::numeric_limits<std::size_t>::max();

    PriceLayout layout;
    std::vector<std::size_t> lines; // the line each row starts on
    // Oldest first. A row without prices (all empty or "null") has no bar.
    std::vector<CBarRecord> bars;
    std::vector<std::size_t> barOfRow; // kNoBar: the row has no bar
    bool newestFirst = false;
    // Warnings about the whole file, and about single rows (which a caller
    // may cut short).
    std::vector<std::string> warnings;
    std::vector<std::string> rowWarnings;

    std::size_t RowCount() const { return lines.size(); }
    // Field `column` of row `row`, as it was read (unquoted).
    std::string_view Field(std::size_t row, std::size_t column) const
    {
        const std::size_t i = row * layout.header.size() + column;
        const std::size_t begin = i == 0 ? 0 : m_fieldEnds[i - 1];
        return std::string_view(m_fields).substr(begin, m_fieldEnds[i] - begin);
    }
    void AddRow(const std::vector<std::string>& fields, std::size_t line);

private:
    friend PriceTable ReadPriceTable(std::string_view, const std::string&, const PriceTableOptions&);

    // Every row's fields end to end, and where each ends: one block for the
    // whole file rather than a string per field.
    std::string m_fields;
    std::vector<std::size_t> m_fieldEnds;
};

// Reads and checks the whole text (UTF-8, or UTF-16 with a byte-order mark);
// throws an input Error naming source and line.
PriceTable ReadPriceTable(std::string_view text, const std::string& source, const PriceTableOptions& options);

// The study compares prices with a fixed tolerance; a warning when the bars'
// typical range is so small that the tolerance blurs them. Empty otherwise.
std::string ToleranceWarning(const std::vector<CBarRecord>& bars);
inline constexpr double kStudyTolerance = 1e-7;
