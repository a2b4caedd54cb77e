#pragma once

#include "runner/input/rows/layout/Layout.h"
#include "runner/input/rows/fields/PriceDigits.h"
#include "runner/input/rows/layout/ReadOptions.h"
#include "runner/system/files/PageText.h"
#include "host/ZelBaseData.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

class Progress;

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
    // How the prices are written, where the options asked (countDigits).
    PriceDigits digits;
    // The lines after the rows that are not rows, as they stand: written
    // back after them.
    std::vector<std::string> linesAfter;

    std::size_t RowCount() const { return m_rows.size(); }
    // The row as written in the input, its line end left out.
    std::string_view RowText(std::size_t row) const
    {
        return std::string_view(text).substr(m_rows[row].begin, m_rows[row].length);
    }
    // The row's bar, or kNoBar.
    std::uint32_t BarOfRow(std::size_t row) const { return m_rows[row].bar; }

private:
    friend class TableRows;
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
