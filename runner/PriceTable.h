#pragma once

#include "host/ZelBaseData.h"

#include <array>
#include <cstddef>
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
    char delimiter = ',';
    // Columns named outright (--column high=NAME): the header text to use.
    std::array<std::optional<std::string>, kColumnCount> named;
};

// A price file read whole: its header and rows as they stand, the bars taken
// from them, and warnings about glitches that do not touch the study.
struct PriceTable {
    std::string source;
    std::vector<std::string> header;
    std::vector<std::size_t> lines; // the line each row starts on
    std::array<std::optional<std::size_t>, kColumnCount> columns;
    std::vector<CBarRecord> bars;
    std::vector<std::string> warnings;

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

// Reads and checks the whole text; throws InputError naming source and line.
PriceTable ReadPriceTable(std::string_view text, const std::string& source, const PriceTableOptions& options);
