#pragma once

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

// A price file read whole: its header and rows as they stand, the bars taken
// from them in time order, and what the user should be told about it.
struct PriceTable {
    static constexpr std::size_t kNoBar = std::numeric_limits<std::size_t>::max();

    std::string source;
    char delimiter = ',';
    bool decimalComma = false;
    std::vector<std::string> header;
    std::vector<std::size_t> lines; // the line each row starts on
    std::array<std::optional<std::size_t>, kColumnCount> columns;
    // Oldest first. A row without prices (all empty or "null") has no bar.
    std::vector<CBarRecord> bars;
    std::vector<std::size_t> rowOfBar;
    std::vector<std::size_t> barOfRow; // kNoBar: the row has no bar
    // The bars carry their times (m_dateTime); without a date column they
    // are taken in file order.
    bool timed = false;
    bool newestFirst = false;
    // Warnings about the whole file, and about single rows (which a caller
    // may cut short).
    std::vector<std::string> warnings;
    std::vector<std::string> rowWarnings;

    bool Has(Column c) const { return columns[static_cast<std::size_t>(c)].has_value(); }
    std::size_t RowCount() const { return lines.size(); }
    // Field `column` of row `row`, as it was read (unquoted).
    std::string_view Field(std::size_t row, std::size_t column) const
    {
        const std::size_t i = row * header.size() + column;
        const std::size_t begin = i == 0 ? 0 : m_fieldEnds[i - 1];
        return std::string_view(m_fields).substr(begin, m_fieldEnds[i] - begin);
    }
    void AddRow(const std::vector<std::string>& fields, std::size_t line);
    // The row's date and time as written, joined by a space; empty without them.
    std::string Label(std::size_t row) const;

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
