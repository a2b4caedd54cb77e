/*
 * Generates the program's own documentation: the end of the help text, the version text, a roff
 * manual page and a bash completion script. The page and the script walk the options CLI11 holds,
 * so a new option appears in both without a change here, while the prose around them is fixed
 * text. The examples and exit codes stand in tables that the help and the manual share. Text from
 * options and tables is escaped for roff as it is added, and the finished page is wrapped once at
 * the end. WriteGenerated prints the page or the script when that is the sole argument.
 */
#include "runner/program/options/Manual.h"

#include "runner/chart/page/ChartLibrary.h"
#include "runner/input/rows/fields/Columns.h"
#include "runner/program/options/CommandLine.h"
#include "runner/session/Study.h"
#include "runner/text/ShellWord.h"
#include "runner/text/Text.h"

#include <CLI/CLI.hpp>

#include <cstddef>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The manual escapes both strings and puts a colon after `what`, so neither is written with roff
// markup, and `what` has no final punctuation.
struct Example {
    const char* command;
    const char* what;
};

// The examples --help ends with and the manual shows.
constexpr Example kExamples[] = {
    {"plugin-host prices.csv > stops.csv", "the stops (ParCl) beside each row of a file"},
    {"plugin-host prices.csv.gz --svg chart.svg --html chart.html -o stops.csv",
     "a compressed file: the CSV, a chart and an interactive page"},
    {"plugin-host --param 0.01 --param 0.1 prices.csv", "an acceleration step of 0.01, limited to 0.1"},
    {"plugin-host --column high=H --column low=L quotes.csv", "columns of other names"},
    {"tail -f feed.csv | plugin-host --mode live - --html live.html",
     "a feed followed bar by bar, its page redrawn as rows come"},
};

// Text only: changing a code here does not change what the program returns. The manual adds the
// full stop after `what`, the help prints it without one.
struct ExitCode {
    int code;
    const char* what;
};

constexpr ExitCode kExitCodes[] = {
    {0, "done: every output written"},
    {1, "the plug-in, the system or an output failed (nothing is left half-written)"},
    {2, "the command line or the input is wrong: the message names the file, the line and the fix"},
    {141, "the reader of the output went away (a closed pipe, as a shell shows SIGPIPE)"},
};

// Where a value's words come from: a file name, one of a few words, a
// column's role, a zone of the system's list, or nothing to offer.
enum class ValueKind { None, File, Words, Role, Zone };

// Chooses by name for --delimiter and --timezone, and by the text of the type name for the others,
// so rewording an option's type name can change what completion offers for it. `words` is filled
// only when the answer is Words.
ValueKind KindOf(const CLI::Option& option, std::vector<std::string>& words)
{
    // The delimiters files use, each as it is typed (a shell's own
    // characters escaped); any other character is typed as it is.
    if (option.get_name() == "--delimiter") {
        // The semicolon and the bar carry their backslash, since the shell would take a bare one
        // as its own. BashCompletion doubles that backslash again for compgen.
        words = {"tab", ",", "\\;", "\\|", ":"};
        return ValueKind::Words;
    }
    if (option.get_name() == "--timezone")
        return ValueKind::Zone;
    const std::string type = option.get_type_name();
    if (type == "FILE" || type == "PATH" || type == "DIR")
        return ValueKind::File;
    // rfind from position 0 can match only at the start, so this is a test for the prefix.
    if (type.rfind("ROLE=", 0) == 0)
        return ValueKind::Role;
    // "batch|live": the words it takes.
    if (type.find('|') != std::string::npos && type.find_first_not_of("abcdefghijklmnopqrstuvwxyz|-") == std::string::npos) {
        // Only lower-case letters, hyphens and bars get here, so a type with a placeholder in
        // capitals beside a bar is not taken for a list of words.
        std::size_t start = 0;
        // For batch|live the first bar is at 5: substr(0, 5) gives batch and start becomes 6. No
        // bar follows, so the count is npos - 6, which substr cuts at the end, giving live. The
        // loop ends after the last word is stored, not before.
        for (std::size_t bar = type.find('|'); ; bar = type.find('|', start)) {
            words.push_back(type.substr(start, bar - start));
            if (bar == std::string::npos)
                break;
            start = bar + 1;
        }
        return ValueKind::Words;
    }
    return ValueKind::None;
}

// The options as --help lists them (the hidden ones, of no group, left out).
std::vector<const CLI::Option*> Listed(const CLI::App& app, bool positionals)
{
    // `positionals` splits the options in two: false gives those typed with dashes, true the
    // operands such as INPUT. The pointers belong to `app` and are good only as long as it lives.
    std::vector<const CLI::Option*> listed;
    for (const CLI::Option* option : app.get_options())
        if (!option->get_group().empty() && option->get_positional() == positionals)
            listed.push_back(option);
    return listed;
}

// Short names come first, then long ones, each with its dashes. ManualPage counts on this order to
// find the first long name.
std::vector<std::string> Names(const CLI::Option& option)
{
    std::vector<std::string> names;
    for (const std::string& s : option.get_snames())
        names.push_back("-" + s);
    for (const std::string& l : option.get_lnames())
        names.push_back("--" + l);
    return names;
}

// Text as roff reads it: a backslash escaped, a line never starting with
// a control character.
std::string Roff(std::string_view text)
{
    // The start of the text counts as a line start even when the caller adds it in the middle of a
    // line; the \& put there prints nothing, so it does no harm.
    std::string out;
    bool lineStart = true;
    for (const char c : text) {
        if (lineStart && (c == '.' || c == '\''))
            out += "\\&";
        if (c == '\\')
            out += "\\e";
        else
            out += c;
        // Judged by the character read, not by what was written, so an escape just added does not
        // hide the start of a line.
        lineStart = c == '\n';
    }
    return out;
}

// An option's or a command's own text: its hyphens as minus signs, so that
// it can be copied from the page and typed.
std::string Literal(std::string_view text)
{
    std::string out;
    // Roff goes first: were the hyphens done before it, their new backslashes would be escaped too
    // and show on the page. So --af becomes \-\-af.
    for (const char c : Roff(text)) {
        if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    return out;
}

// Text lines of at most 78 bytes, broken at spaces, as man pages are kept
// (a roff line break is a space); a line a break makes never starts with a
// control character.
std::string Wrapped(const std::string& page)
{
    constexpr std::size_t kWidth = 78;
    std::string out;
    std::size_t start = 0;
    while (start < page.size()) {
        std::size_t end = page.find('\n', start);
        if (end == std::string::npos)
            end = page.size();
        std::string_view line(page.data() + start, end - start);
        // A line that starts with a dot is a roff request and must stay whole, however long: the
        // rest of a broken one would be read as text. The comment line that opens the page is
        // longer than 78 bytes and relies on this.
        if (!line.empty() && line[0] != '.')
            while (line.size() > kWidth) {
                // The search begins at index 78, so a space just after 78 bytes still counts and
                // the piece before it is at most 78 long.
                const std::size_t space = line.rfind(' ', kWidth);
                // Without a space to break at, the rest of the line is written as it is. A space
                // at 0 is refused too, as it would leave an empty line, which roff shows as a gap.
                if (space == std::string_view::npos || space == 0)
                    break;
                out += line.substr(0, space);
                out += '\n';
                // The space itself is dropped, because the line break now stands for it.
                line.remove_prefix(space + 1);
                if (!line.empty() && (line[0] == '.' || line[0] == '\''))
                    out += "\\&";
            }
        out += line;
        out += '\n';
        // Steps over the line end. A page that ends in one stops here without an extra blank line;
        // a page that does not is given one.
        start = end + 1;
    }
    return out;
}

// The words offered for an option that takes ROLE=, one for each column role in the order of
// Column, in lower case with the equals sign attached, such as high= for High.
std::string RoleWords()
{
    std::string words;
    for (std::size_t i = 0; i < kColumnCount; ++i)
        words += (i > 0 ? " " : "") + Lower(ColumnName(static_cast<Column>(i))) + "=";
    return words;
}

} // namespace

std::string HelpFooter()
{
    std::string text = "Examples:\n";
    for (const Example& e : kExamples)
        text += "  " + std::string(e.command) + "\n      " + e.what + "\n";
    text += "\nExit status:\n";
    for (const ExitCode& e : kExitCodes) {
        const std::string code = std::to_string(e.code);
        // Pads the code to five characters so that the explanations line up: 0 gets four spaces,
        // 141 gets two. A code must not be longer than five digits, or the unsigned subtraction
        // wraps.
        text += "  " + code + std::string(5 - code.size(), ' ') + e.what + "\n";
    }
    text += "\nThe manual page (man plugin-host) and the README say more.";
    return text;
}

std::string VersionText()
{
    // An empty script means the build holds no chart library, and the text then says how to get
    // one instead of naming a version.
    std::string chart = ChartLibraryScript().empty()
                            ? std::string("none (this build cannot write --html; run script/bootstrap and build again)")
                            : std::string(SAR_CHART_PAGE " (embedded: --html opens offline)");
    return "plugin-host " SAR_VERSION "\n"
           "plug-in loaded by default: " +
           DefaultPluginPath() + " (" + std::string(study::kName) + ", plotting " + std::string(study::kPlotName) +
           ")\n"
           "decoders built in: " SAR_DECODERS "\n"
           "chart page built in: " +
           chart;
}

// Puts the page together section by section as roff source. The fixed prose is already roff, so a
// hyphen to be typed is written \\- in it by hand, while whatever comes from an option or a table
// goes through Roff or Literal.
std::string ManualPage(const CLI::App& app)
{
    std::string page;
    page += ".\\\" Generated from plugin-host's own options by plugin-host --generate-manual-page.\n";
    page += ".TH PLUGIN-HOST 1 2026-12-26 \"plugin-host " SAR_VERSION "\" \"User Commands\"\n";
    page += ".SH NAME\nplugin-host \\- run the Parabolic SAR plug-in on price bars, as its host would\n";

    page += ".SH SYNOPSIS\n.B plugin-host\n";
    for (const CLI::Option* option : Listed(app, false)) {
        // Its first long name, as --help and the README give it
        // (--acceleration, not its short form --af); else its short one.
        const std::vector<std::string> names = Names(*option);
        // Names lists the short names first, so their count is the index of the first long one.
        // With one short and two long names, shorts is 1 and names[1] is taken; with short names
        // alone the index would be past the end, and the last short one is used.
        const std::size_t shorts = option->get_snames().size();
        std::string usage = "[\\fB" + Literal(shorts < names.size() ? names[shorts] : names.back()) + "\\fR";
        // A flag expects no value, so its maximum is 0 and its type name is left out. The OPTIONS
        // section uses the same test.
        if (option->get_expected_max() != 0 && !option->get_type_name().empty())
            usage += " \\fI" + Roff(option->get_type_name()) + "\\fR";
        page += usage + "]\n";
    }
    for (const CLI::Option* option : Listed(app, true))
        page += ".I " + Roff(option->get_name()) + "\n";

    page += ".SH DESCRIPTION\n"
            "Reads price bars from\n.I INPUT\n"
            "(a CSV file, plain or compressed with gzip, zstd, bzip2 or xz or in a ZIP archive, or\n.B \\-\n"
            "for standard input), loads the plug-in and runs its export\n.B Execute\n"
            "on a record of the stand-in host, as the trading host calls it, and writes one row per input row: "
            "the input's columns as they stand, then the plug-in's stops (\\fB" +
            Roff(study::kPlotName) +
            "\\fR), in the input's order, delimiter and line ends.\n"
            "A row without prices gets an empty field.\n"
            "Numbers are written shortest round-trip: they read back bit for bit.\n"
            ".PP\n"
            "Columns are found by name, in any case: Date (or Datetime, Timestamp and vendors' names), Time, Open, "
            "High, Low, Close, Volume, Symbol (or Ticker); only High and Low are needed.\n"
            "A name is also found after its last dot (AAPL.High) or inside angle brackets (<HIGH>).\n"
            "The delimiter is detected from the first line; rows oldest first, or newest first throughout.\n"
            "The text is UTF-8, or UTF-16 with a byte-order mark, or, where it is not UTF-8 and every byte fits, "
            "Windows-1252 (with a note; the output keeps its bytes); Shift_JIS, GB18030 and EUC-KR are refused "
            "with the iconv command that converts them.\n"
            ".PP\n"
            "In batch mode (the default) the plug-in computes every bar in one call.\n"
            "In live mode rows are taken as they arrive, each bar given to the plug-in as a live chart gives it, "
            "and its line written at once; the values are those of batch mode, to the bit.\n";

    page += ".SH OPTIONS\n";
    for (const CLI::Option* option : Listed(app, false)) {
        const std::vector<std::string> names = Names(*option);
        std::string head;
        for (std::size_t i = 0; i < names.size(); ++i)
            head += (i > 0 ? ", " : "") + std::string("\\fB") + Literal(names[i]) + "\\fR";
        if (option->get_expected_max() != 0 && !option->get_type_name().empty())
            head += " \\fI" + Roff(option->get_type_name()) + "\\fR";
        // .TP takes the next line as the tag and sets the text after it indented, so the head has
        // a line of its own. The description is written without a final full stop, since the
        // default and the repeat note may still follow before it is added.
        page += ".TP\n" + head + "\n" + Roff(option->get_description());
        if (!option->get_default_str().empty())
            page += " (default: " + Roff(option->get_default_str()) + ")";
        // More than one item at most marks an option that collects values, each given by repeating
        // it.
        if (option->get_items_expected_max() > 1)
            page += "; given again for each further value";
        page += ".\n";
    }
    for (const CLI::Option* option : Listed(app, true))
        page += ".TP\n.I " + Roff(option->get_name()) + "\n" + Roff(option->get_description()) + ".\n";
    // Requests such as .IR and .BR change font from argument to argument and join them without a
    // space, which keeps the punctuation upright and close to the word.
    page += "Options come before or after\n.IR INPUT ;\n"
            "an option's value is the word after it, or after\n.BR = .\n.B \\-\\-\nends the options.\n";

    page += ".SH EXIT STATUS\n";
    for (const ExitCode& e : kExitCodes)
        page += ".TP\n.B " + std::to_string(e.code) + "\n" + Roff(e.what) + ".\n";

    page += ".SH FILES\n"
            ".TP\n.I INPUT\nThe only file read, besides the plug-in; never written.\n"
            ".TP\n.IR ../lib/<multiarch>/parabolic-sar/libParabolicSAR.so\n"
            "The plug-in loaded by default, beside the program's own folder once installed "
            "(in the build, the one beside the program);\n.B \\-\\-plugin\nnames another. "
            "It finds the stand-in host library, libSysFuncs.so, beside itself.\n"
            ".TP\nOutputs\nEach output file is written aside and put in place whole once the run succeeds, "
            "so a failed run leaves the previous file as it was. In live mode the CSV takes the old file's place "
            "at its first line and then grows there, line by line, and the charts are replaced whole at each "
            "redraw. The input is never one of them.\n";

    page += ".SH EXAMPLES\n";
    // The first example is known by its address, so the loop must take references: a copy would
    // never compare equal. It needs no .PP because it follows the section heading directly.
    for (const Example& e : kExamples)
        page += std::string(&e == kExamples ? "" : ".PP\n") + Roff(e.what) + ":\n.PP\n.RS 4\n.EX\n" +
                Literal(e.command) + "\n.EE\n.RE\n";

    // The messages described from here on are fixed text, not taken from the code that prints
    // them, so a change to those messages has to be made here as well.
    page += ".SH DIAGNOSTICS\n"
            "Every message goes to standard error as\n.RB \\(lq \"plugin\\-host: error:\" \\(rq\n"
            "(or\n.BR warning: ,\n.BR note: ),\n"
            "naming the file and line, with the option or command that fixes it.\n"
            "The warnings and notes people meet:\n"
            ".IP \\(bu 2\n"
            "rows whose prices are all empty (days without trading) are left out and counted;\n"
            ".IP \\(bu 2\n"
            "a newest-first file is computed oldest first and written back in its own order;\n"
            ".IP \\(bu 2\n"
            "an Open outside High\\(enLow is shown (the study reads only High and Low);\n"
            ".IP \\(bu 2\n"
            "inputs the study cannot mean (a step of zero, a limit below the step) are warned about, not refused;\n"
            ".IP \\(bu 2\n"
            "prices whose typical range is near the study's fixed tolerance (1e\\-7) are warned about: "
            "scale them up;\n"
            ".IP \\(bu 2\n"
            "a file without a header row is read in the usual order (time, open, high, low, close) with a note, "
            "and every row is checked against it.\n"
            ".PP\n"
            "Errors that stop a run before any output: a time that steps back or repeats, a High below its Low, "
            "a number that reads two ways (give\n.B \\-\\-decimal\\-comma\nor\n.BR \\-\\-decimal\\-point ),\n"
            "a two-digit year (give\n.BR \\-\\-date\\-format ),\n"
            "two columns of one role (give\n.BR \\-\\-column ).\n";

    page += ".SH SEE ALSO\n"
            "The README (/usr/share/doc/parabolic-sar/README.md), and the Python module\n.B parabolic_sar\n"
            "(python3\\-parabolic\\-sar), which runs the same plug-in from NumPy and pandas.\n";
    // Wrapping comes last, when the lines are complete. It also covers the example commands, where
    // .EX keeps line breaks, so a command must fit in 78 bytes once escaped. The one with --svg
    // just does: 72 characters and 6 added backslashes.
    return Wrapped(page);
}

// Sorts the options by the kind of value they take and writes a bash function with a case on the
// word before the cursor. An option's names are joined with bars, which is how a case pattern
// lists alternatives. Options of one kind share a branch, except those with words of their own,
// which get one each.
std::string BashCompletion(const CLI::App& app)
{
    std::string files, roles, zones, none, all;
    std::vector<std::pair<std::string, std::vector<std::string>>> words;
    for (const CLI::Option* option : Listed(app, false)) {
        std::string names;
        for (const std::string& n : Names(*option)) {
            names += (names.empty() ? "" : "|") + n;
            // Filled before flags are skipped below, so flags are offered by name although they
            // have no branch for a value.
            all += (all.empty() ? "" : " ") + n;
        }
        if (option->get_expected_max() == 0)
            continue;
        std::vector<std::string> values;
        switch (KindOf(*option, values)) {
        case ValueKind::File: files += (files.empty() ? "" : "|") + names; break;
        case ValueKind::Role: roles += (roles.empty() ? "" : "|") + names; break;
        case ValueKind::Zone: zones += (zones.empty() ? "" : "|") + names; break;
        case ValueKind::Words: words.emplace_back(names, values); break;
        case ValueKind::None: none += (none.empty() ? "" : "|") + names; break;
        }
    }
    // With -s, _init_completion also splits --option=value: `prev` becomes the option and `cur`
    // the value, so both spellings reach the same branch, and `split` becomes true.
    std::string script = "# bash completion for plugin-host: generated from its own options by\n"
                         "# plugin-host --generate-bash-completion.\n"
                         "_plugin_host()\n{\n"
                         "    local cur prev words cword split\n"
                         "    _init_completion -s || return\n"
                         "    case $prev in\n";
    // A group without options must write no branch: a pattern with nothing before its bracket is a
    // syntax error that would break the whole script. The other groups are tested for the same
    // reason.
    if (!files.empty())
        script += "        " + files + ")\n            _filedir\n            return ;;\n";
    for (const auto& [names, values] : words) {
        std::string list;
        // compgen expands its words: a backslash of one (\;) written twice.
        for (const std::string& v : values) {
            list += list.empty() ? "" : " ";
            for (const char c : v)
                list += c == '\\' ? std::string("\\\\") : std::string(1, c);
        }
        // Quoted always, because the list has spaces in it and compgen -W takes it as one
        // argument.
        script += "        " + names + ")\n            COMPREPLY=($(compgen -W " + ShellWord(list, Quoting::Always) +
                  " -- \"$cur\"))\n            return ;;\n";
    }
    // nospace leaves the cursor right after the equals sign, where the file's own column name is
    // typed.
    if (!roles.empty())
        script += "        " + roles + ")\n            COMPREPLY=($(compgen -W " + ShellWord(RoleWords(), Quoting::Always) +
                  " -- \"$cur\"))\n            compopt -o nospace\n            return ;;\n";
    // The zones of the system's tz database, where it lists them: every
    // name and link of tzdata.zi, else the zones of zone1970.tab.
    if (!zones.empty())
        script += "        " + zones +
                  ")\n"
                  "            local zi=/usr/share/zoneinfo/tzdata.zi tab=/usr/share/zoneinfo/zone1970.tab kind a b c\n"
                  "            local zones=()\n"
                  "            if [[ -r $zi ]]; then\n"
                  "                while read -r kind a b c; do\n"
                  "                    case $kind in Z) zones+=(\"$a\") ;; L) zones+=(\"$b\") ;; esac\n"
                  "                done <\"$zi\"\n"
                  "            elif [[ -r $tab ]]; then\n"
                  "                while read -r a b c kind; do\n"
                  "                    [[ $a == \\#* ]] || zones+=(\"$c\")\n"
                  "                done <\"$tab\"\n"
                  "            fi\n"
                  "            COMPREPLY=($(compgen -W \"${zones[*]}\" -- \"$cur\"))\n"
                  "            return ;;\n";
    // Returns with nothing to offer. Without this branch the script would go on to its end and
    // suggest file names for a value that is not a file.
    if (!none.empty())
        script += "        " + none + ")\n            return ;;\n";
    // Past the case, a split word belongs to an option without a branch, such as a flag, so
    // nothing is offered. Otherwise a word starting with a dash is completed from the option
    // names, and anything else as a file, for INPUT.
    script += "    esac\n"
              "    $split && return\n"
              "    if [[ $cur == -* ]]; then\n"
              "        COMPREPLY=($(compgen -W " +
              ShellWord(all, Quoting::Always) +
              " -- \"$cur\"))\n"
              "        return\n"
              "    fi\n"
              "    _filedir\n"
              "} &&\n"
              "    complete -F _plugin_host plugin-host\n";
    return script;
}

// Returns the exit status when it has written something, and nullopt when the arguments ask for
// neither text, so that the caller can go on with them.
std::optional<int> WriteGenerated(const CLI::App& app, int argc, char** argv)
{
    // Exactly one argument after the program's name, which also makes argv[1] certain to be there.
    // Together with any other argument these two options are not acted on here.
    if (argc != 2)
        return std::nullopt;
    const std::string_view what = argv[1];
    if (what == "--generate-manual-page")
        std::cout << ManualPage(app);
    else if (what == "--generate-bash-completion")
        std::cout << BashCompletion(app);
    else
        return std::nullopt;
    // The text may still be in the stream's buffer, and a failed write, as on a full disk, shows
    // only once it is flushed. So the flush comes before the stream's state is turned into the
    // exit status.
    std::cout.flush();
    return std::cout ? 0 : 1;
}
