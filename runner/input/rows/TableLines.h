#pragma once

#include "runner/input/csv/Dialect.h"
#include "runner/input/rows/layout/Layout.h"
#include "runner/input/rows/layout/ReadOptions.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Lines around a price table that are not of it: lines before its header (a
// title, a disclaimer, "Symbol: AAPL") and lines after its rows (a source's
// credit, a totals line). Batch and live tell them by the same rules.

// How many of a text's first records are looked at to tell where its table
// starts.
inline constexpr std::size_t kRecordsLookedAt = 64;

// A record of `fields` fields beside a table `width` fields wide is not of
// it: one field where the table has more, or at most half the table's.
bool FarFewerFields(std::size_t fields, std::size_t width);

// Where the table starts among a text's first records, told by their field
// counts (`counts`, in order; `ended`: no more records come). The table's
// width is that of the first record of three or more fields that the next
// one agrees with (a header and its first row, or two rows); the records
// before the first that has not far fewer fields are not the table.
struct StartOfTable {
    std::size_t first = 0; // records before the table
    bool found = false;    // false: no two records agree; the table taken from the first record
    std::size_t width = 0; // found: the table's
    std::size_t agreed = 0; // found: the first of the two records that agree
};
// Nothing while more records are needed to tell.
std::optional<StartOfTable> FindTableStart(std::span<const std::size_t> counts, bool ended);

// The fields of one record's text with `delimiter` (a record that does not
// read counts as one field).
std::size_t FieldCount(std::string_view record, const std::string& source, char delimiter);

// The delimiter and the records before the table, told from the first
// records' texts (`records`; `ended`: no more come). The delimiter is
// `delimiter`, the one the first line gave, where it reads the table
// cleanly (no record from its header to the two that agree has far fewer
// fields, and the header's own delimiter is it); else, where no delimiter
// was given (`mayChoose`), the first of , ; tab | that reads a table
// cleanly past lines that are not of it. Where the first two records that
// agree are neither a header by its names nor data (a report's heading of
// as many fields), a later record that reads as a header (High and Low
// named, as recognition or --column in `options` reads them) and is
// followed by a row of its width starts the table, unless a record before
// it reads as a row under it. Nothing while more records are needed.
struct TableFound {
    char delimiter = ',';
    std::size_t first = 0;
};
std::optional<TableFound> FindTable(std::span<const std::string_view> records, bool ended, char delimiter,
                                    bool mayChoose, const std::string& source, const PriceTableOptions& options);

// The note on lines before the table: how many (`lines`, as --skip-lines
// counts them), the first of them as written, and the option that says so.
std::string LinesBeforeNote(const std::string& source, std::size_t lines, std::string_view first);

// The start of a text past its first `lines` lines (line ends LF, CRLF or
// CR; quotes not looked at): where line `lines` + 1 starts, or the text's
// size.
std::size_t PastLines(std::string_view text, std::size_t from, std::size_t lines);

// The lines before a whole text's table: an Excel sep= line, then the lines
// --skip-lines names or, without it, those FindTable tells. `start` is
// where the first record of the table (its header) starts, on `line`.
struct LinesBefore {
    char delimiter = ',';
    std::size_t start = 0;
    std::size_t line = 1;
    // The lines not of the table (the sep= line first), each as it stands,
    // blank lines left out; written back before the header.
    std::vector<std::string> lines;
    std::string note; // empty: none skipped by being told
};
LinesBefore ReadLinesBefore(std::string_view text, const Dialect& dialect, const std::string& source,
                            const PriceTableOptions& options);

// Whether a record that did not read as a row (`fields`) is a line after
// the table rather than a broken row: where the time goes there is no time,
// and it has far fewer fields than the table, or no number where the prices
// go.
bool NotARow(const PriceLayout& layout, const std::vector<std::string_view>& fields, const PriceTableOptions& options);
