#pragma once

#include "runner/input/rows/layout/Layout.h"
#include "runner/input/csv/Csv.h"
#include "host/ZelBaseData.h"

#include <string_view>

// How a file writes its prices, gathered as its rows are read: the most
// decimals any price has, the most significant digits, the largest
// magnitude. A chart shows prices at that precision without keeping the
// prices' texts.
struct PriceDigits {
    int decimals = 0;
    int significant = 1;
    double magnitude = 0.0;

    // One price as written (`point` its decimal mark; the other of '.' and
    // ',' groups thousands) and the value it was read as: "1.09400" has 5
    // decimals and 6 digits, "1.2e-05" 6 and 2, "2,668.60" 2 and 6. A price
    // kept in single precision and written out past what it holds
    // (268.549988 for 268.55) counts as it was before: the fewest decimals
    // that give the same single-precision number. A text that is no
    // single-precision number written out (1.000000023, whose nearest is 1)
    // counts as written.
    // `fromText`: the value for that count is read again from the text
    // (where `value` may not be the text's, as a chart's copy of the texts).
    void Take(std::string_view text, char point, double value, bool fromText = false);
    void Merge(const PriceDigits& other);
};

// The prices of one row of `layout` (its record and the bar read from it).
void TakeDigits(PriceDigits& digits, const PriceLayout& layout, const CsvRecord& record, const CBarRecord& bar);
