#pragma once

#include "runner/input/rows/layout/ReadOptions.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The facts of a text's first bytes: its byte-order mark, its delimiter and
// how its lines end.

inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The delimiter to read `headerText` (the first line) with: the one given,
// or the one detected.
char ChooseDelimiter(std::string_view headerText, const PriceTableOptions& options);

// How the text's first line ends ("\n", "\r\n", "\r"; a line break
// inside quotes does not count); empty when it does not.
std::string_view FirstLineEnd(std::string_view text);

// A spreadsheet's first line "sep=X" (after a byte-order mark, if any),
// which names the delimiter X: X, or nothing for any other line.
std::optional<char> SeparatorLine(std::string_view firstLine);

// How a text is written, told once from its start (`text`: the whole text,
// or its first line): the delimiter (a sep= line's, else ChooseDelimiter's;
// the lines before the table may tell it again, then CheckDecimalComma),
// whether it starts with a UTF-8 byte-order mark, and how its first line
// ends (empty where `text` holds no line end yet). The output is written the
// same way.
struct Dialect {
    char delimiter = ',';
    bool byteOrderMark = false;
    std::string_view lineEnd;
    // A sep= line as written (its line end left out); empty: none. The
    // table's lines start past it, at `tableFrom` on line `tableLine`.
    std::string_view separatorLine;
    std::size_t tableFrom = 0;
    std::size_t tableLine = 1;
    // The text is Windows-1252 (TellDialectEncoding), to be read as its
    // UTF-8 and written back in it; and what the user is told of the
    // encoding: a note, or nothing.
    bool windows1252 = false;
    std::string encodingNote;
};
Dialect ReadDialect(std::string_view text, const PriceTableOptions& options);

// The dialect's encoding, told from `text` (TellEncoding; its first line is
// line `line`), after text that held UTF-8's characters past ASCII where
// `utf8Before` (or a byte-order mark said UTF-8): UTF-8, or Windows-1252.
// A text in another encoding is an input Error that names it and the iconv
// command that converts it.
void TellDialectEncoding(Dialect& dialect, std::string_view text, const std::string& source, std::size_t line = 1,
                         bool utf8Before = false);
