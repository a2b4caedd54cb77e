/*
 * Writes messages to standard error; only the text goes through TerminalText, the kind is printed
 * as given.
 */
#include "runner/program/Messages.h"

#include "runner/text/Text.h"

#include <iostream>

void Say(const char* kind, std::string_view what)
{
    std::cerr << "plugin-host: " << kind << ": " << TerminalText(what) << '\n';
}

void Warn(const std::string& what)
{
    Say("warning", what);
}

void Note(const std::string& what)
{
    Say("note", what);
}
