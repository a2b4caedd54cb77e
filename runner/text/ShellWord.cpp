#include "runner/text/ShellWord.h"

namespace {

std::string SingleQuoted(std::string_view word)
{
    std::string quoted = "'";
    for (const char c : word)
        quoted += c == '\'' ? std::string_view("'\\''") : std::string_view(&c, 1);
    return quoted + "'";
}

// Inside double quotes sh still reads `"`, `$` and the backquote (and an
// interactive bash `!`), and a backslash before another, before a line end
// or before the closing quote. A lone backslash elsewhere (a Windows path's
// folders) stays as it is.
bool DoubleQuotesKeep(std::string_view word)
{
    if (word.find_first_of("\"$`!") != std::string_view::npos)
        return false;
    for (std::size_t i = word.find('\\'); i != std::string_view::npos; i = word.find('\\', i + 1))
        if (i + 1 == word.size() || word[i + 1] == '\\' || word[i + 1] == '\n')
            return false;
    return true;
}

} // namespace

std::string ShellWord(std::string_view word, Quoting quoting)
{
    if (quoting == Quoting::Always)
        return SingleQuoted(word);
    if (!word.empty() && word.find_first_of(" \t\n'\"\\$`!*?[](){}<>|&;#~") == std::string_view::npos)
        return std::string(word);
    if (DoubleQuotesKeep(word))
        return "\"" + std::string(word) + "\"";
    return SingleQuoted(word);
}
