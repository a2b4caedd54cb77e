#pragma once

#include "runner/input/rows/layout/ReadOptions.h"
// The commands are made of ShellWord's words.
#include "runner/text/ShellWord.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The parts the input's messages are made of.

// A field as messages show it: quoted, cut short past 40 characters.
std::string Shown(std::string_view field);

// A column as --column ROLE=... takes it back, the column at `index` (from
// 0): its name where sh and cmd.exe pass it on unchanged, it reads as no
// position and a terminal shows it as it is (TerminalText), else its
// position from 1.
std::string ColumnArgument(const std::string& name, std::size_t index);

// Up to twelve fields, each Shown, joined by ", ".
template <class Fields>
std::string ShownFields(const Fields& fields)
{
    std::string shown;
    for (std::size_t i = 0; i < fields.size() && i < 12; ++i)
        shown += (i > 0 ? ", " : "") + Shown(fields[i]);
    if (fields.size() > 12)
        shown += ", ...";
    return shown;
}

// The command that reads `source` with `options` added.
std::string Command(const std::string& source, const std::string& options);
// The command that reads `source` as `given` says (the options of reading
// the user gave: --delimiter, --skip-lines, the decimal mark, --date-format, --timezone,
// --column, --header, --symbol), with `added` after them.
std::string Command(const std::string& source, const PriceTableOptions& given, const std::string& added);

std::string Joined(const std::vector<std::string>& names, std::string_view between = ",");

// A price as messages show it: its shortest round-trip form.
std::string Number(double v);

// "source:line".
std::string At(const std::string& source, std::size_t line);
