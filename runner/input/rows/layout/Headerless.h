#pragma once

#include "runner/input/rows/layout/Layout.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the rows of data tell where no header names the columns: the usual
// order of headerless files, and which column holds the bars' time.

// The headerless layout every source of files without a header row shares:
// the time (one field, or a date and a time), then open, high, low, close,
// then volume. The number of time fields, or nothing when the row is not of
// that shape.
std::optional<std::size_t> UsualTimeFields(const std::vector<std::string_view>& fields, const PriceTableOptions& options,
                                           char delimiter);

// Names for the columns of a headerless file: each role's where it lies,
// "Column N" elsewhere.
std::vector<std::string> RoleNames(const std::array<std::optional<std::size_t>, kColumnCount>& columns, std::size_t n);

// An example --header for a file of `n` columns, in the order most exports
// use: a date first when the first field reads as one.
std::string ExampleHeader(std::size_t n, bool timed);

// No column is named as the bars' time: the first column no role took whose
// value in the first row of data (`fields`) reads as a time is taken as it,
// with a note; with a column of times of day beside it (a ':' in its value,
// or "time" in its name), the two joined as a Date and a Time are. Every row
// is then read by it, so a value that is no time is an error, not a guess.
void TimeColumnByContent(PriceLayout& t, const std::vector<std::string_view>& fields, const PriceTableOptions& options);
