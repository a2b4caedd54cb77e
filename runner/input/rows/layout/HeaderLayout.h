#pragma once

#include "runner/input/rows/layout/Layout.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The layout a header row gives: the header names (or, headerless, the
// names given to the columns), each recognised, or as --column named or
// placed them. `tickers`, when given, is the ticker of each column
// (yfinance's second header row): columns of other tickers than the one
// chosen are not read. Throws an input Error naming `line`.
PriceLayout LayoutOfHeader(std::vector<std::string> header, std::size_t line, std::string_view headerText,
                           const std::string& source, char delimiter, const PriceTableOptions& options,
                           const std::vector<std::string>* tickers = nullptr);

// Whether a field of the first row names a column, as recognition or a
// --column NAME reads it.
bool NamesAColumn(const std::vector<std::string_view>& fields, const PriceTableOptions& options);
