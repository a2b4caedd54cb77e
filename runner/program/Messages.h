#pragma once

#include <string>
#include <string_view>

// Every message goes out here, as a terminal may show it: text from the
// input or the command line cannot act on the terminal (TerminalText).
void Say(const char* kind, std::string_view what);
void Warn(const std::string& what);
// How the input was read, where it is not plain (no header row, a close
// taken from another column, several symbols): said, but no warning.
void Note(const std::string& what);
