#pragma once

#include "runner/input/rows/layout/ReadOptions.h"

#include <string>
#include <string_view>

// The facts of a text's first bytes: its byte-order mark, its delimiter and
// how its lines end.

inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The delimiter to read `headerText` (the first line) with: the one given,
// or the one detected. Throws an input Error when --decimal-comma meets a
// comma delimiter.
char ChooseDelimiter(std::string_view headerText, const std::string& source, const PriceTableOptions& options);

// How the text's first line ends ("\n", "\r\n", "\r"; a line break
// inside quotes does not count); empty when it does not.
std::string_view FirstLineEnd(std::string_view text);

// How a text is written, told once from its start (`text`: the whole text,
// or its first line): the delimiter (ChooseDelimiter), whether it starts
// with a UTF-8 byte-order mark, and how its first line ends (empty where
// `text` holds no line end yet). The output is written the same way.
struct Dialect {
    char delimiter = ',';
    bool byteOrderMark = false;
    std::string_view lineEnd;
};
Dialect ReadDialect(std::string_view text, const std::string& source, const PriceTableOptions& options);
