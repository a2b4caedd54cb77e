#pragma once

// File names and the command line are UTF-8 text throughout the program; the
// system's own form is made here, where a call reaches the system. On POSIX
// a name is bytes and passes unchanged; on Windows the wide-character calls
// take it, converted from UTF-8 (the narrow calls would read it in the
// system's code page, which holds no "é" in one locale and no Cyrillic in
// another).

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace utf8 {

// A path from UTF-8 text, and back (on Windows std::filesystem would read a
// narrow string in the code page).
std::filesystem::path Path(std::string_view text);
std::string Text(const std::filesystem::path& path);

#if defined(_WIN32)
std::wstring Wide(std::string_view text);
std::string FromWide(std::wstring_view text);
#endif

// The program's arguments as typed, in UTF-8: on Windows read from the
// wide-character command line (main's own are in the code page), elsewhere
// argv as it is.
std::vector<std::string> Arguments(int argc, char** argv);

// Messages are UTF-8; a Windows console is told so (and told back at exit).
void UseUtf8Console();

} // namespace utf8
