/*
 * Makes the pieces of text that messages are put together from: quoted fields, "source:line"
 * places, prices, and command lines the user can run again. The longer Command writes out the
 * reading options that were given, in a fixed order, and hands them to the shorter one, which puts
 * the program's name before them and the source after. Nothing is kept between calls.
 */
#include "runner/input/rows/MessageParts.h"

#include "runner/text/Text.h"

#include <algorithm>

std::string Shown(std::string_view field)
{
    // The limit counts bytes: a two-byte character at offsets 39 and 40 makes the loop step back
    // to 39, so it is left out whole.
    std::size_t size = std::min<std::size_t>(field.size(), 40);
    // Cut between characters, not inside one.
    while (size < field.size() && size > 0 && (static_cast<unsigned char>(field[size]) & 0xC0) == 0x80)
        --size;
    std::string s(field.substr(0, size));
    if (field.size() > size)
        s += "...";
    return "'" + s + "'";
}

std::string ColumnArgument(const std::string& name, std::size_t index)
{
    // A name of digits alone, such as "2024", would be read back as a position, so it is not
    // plain. "Adj Close" fails for its space: at index 4 it is given as "5".
    const bool plain = !name.empty() && name.find_first_of(" \t'\"$`\\!*?&|;<>()[]{}#~=%^") == std::string::npos &&
                       name.find_first_not_of("0123456789") != std::string::npos && TerminalText(name) == name;
    return plain ? name : std::to_string(index + 1);
}

// The command that reads `source` with `options` added.
std::string Command(const std::string& source, const std::string& options)
{
    return "plugin-host " + options + (options.empty() ? "" : " ") +
           (source == "<stdin>" ? std::string("-") : ShellWord(source));
}

std::string Command(const std::string& source, const PriceTableOptions& given, const std::string& added)
{
    std::string options;
    const auto add = [&](const std::string& option) { options += (options.empty() ? "" : " ") + option; };
    if (given.delimiter)
        add("--delimiter " + (*given.delimiter == '\t' ? std::string("tab") : ShellWord(std::string(1, *given.delimiter))));
    if (given.skipLines)
        add("--skip-lines " + std::to_string(*given.skipLines));
    if (given.decimalComma)
        add("--decimal-comma");
    if (given.decimalPoint)
        add("--decimal-point");
    if (!given.dateFormat.empty())
        add("--date-format " + ShellWord(given.dateFormat));
    if (!given.timezone.empty())
        add("--timezone " + ShellWord(given.timezone));
    // RoleOption ends in "=", so the value joins it without a space, as in --column close=Last.
    for (std::size_t role = 0; role < kColumnCount; ++role)
        if (given.named[role])
            add(RoleOption(role) + ShellWord(*given.named[role]));
    if (!given.header.empty())
        add("--header " + ShellWord(Joined(given.header)));
    if (given.symbol)
        add("--symbol " + ShellWord(*given.symbol));
    if (!added.empty())
        add(added);
    return Command(source, options);
}

std::string Joined(const std::vector<std::string>& names, std::string_view between)
{
    std::string joined;
    for (const std::string& n : names)
        joined += (joined.empty() ? "" : std::string(between)) + n;
    return joined;
}

std::string Number(double v)
{
    ShortestBuffer buffer;
    return std::string(Shortest(v, buffer));
}

std::string At(const std::string& source, std::size_t line)
{
    return source + ":" + std::to_string(line);
}
