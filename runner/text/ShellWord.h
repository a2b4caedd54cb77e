#pragma once

#include <string>
#include <string_view>

// How a word is written for a shell to read it back as itself.
enum class Quoting {
    // As it is where nothing in it is special to a shell; else in double
    // quotes where they keep it whole (sh and cmd.exe both read those);
    // else in single quotes, each ' written '\''.
    WhereNeeded,
    // In single quotes whatever it holds: a word put into a script as a
    // whole (a completion's list of words).
    Always,
};

// `word` as a command shown to the user, or written into a script, holds
// it: typed into sh, it is the word again.
std::string ShellWord(std::string_view word, Quoting quoting = Quoting::WhereNeeded);
