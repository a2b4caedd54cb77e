#pragma once

#include "runner/input/rows/fields/Columns.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// How a run takes its bars: batch, all at once and one Execute over them;
// live, one at a time as they arrive, Execute after each. The row rules
// differ only where the mode says so.
enum class RunMode { Batch, Live };

struct PriceTableOptions {
    // Nothing: detected from the header line.
    std::optional<char> delimiter;
    // Numbers written with a decimal comma ("101,25").
    bool decimalComma = false;
    // Numbers written with a decimal point, a comma only grouping thousands
    // ("1,234" is 1234 in any file).
    bool decimalPoint = false;
    // strftime-style format of the date (and time) column; empty: the
    // built-in forms.
    std::string dateFormat;
    // The zone that times written without an offset are local times of
    // (--timezone, an IANA name); empty: they are taken as written.
    std::string timezone;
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
    // The lines before the header that are not of the table (--skip-lines,
    // counted after a sep= line); nothing: told by their field counts.
    std::optional<std::size_t> skipLines;
    // Count how the prices are written (PriceTable::digits), for a chart.
    bool countDigits = false;
};

inline constexpr unsigned kMaxReadThreads = 8;
