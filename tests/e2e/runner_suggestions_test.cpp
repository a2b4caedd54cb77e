// Every message of plugin-host that names an option or a command, one row
// each: the file that gives it, the run, the message, and how its suggestion
// is taken from it as shown (the options it names, or the whole command line
// where it shows one). Typed through sh as shown (quoted as the message
// quotes it: names with spaces and an apostrophe), in batch and, where the
// file runs oldest first, in live mode, it must give the stops of the same
// bars written as a plain ISO CSV, and the message must be gone.
//
// tests/checks/check_suggestions.py (test program.every_suggestion_has_a_row)
// scans the runner's sources and fails, naming the message, where one that
// names an option or a command has no row here: a new message gets a row
// (its `source`, a piece of its text as the source spells it), or an entry
// there with the reason it suggests nothing to type.
//
// The Windows build has no sh: there each is typed through cmd.exe, which
// reads the double quotes the messages use; the rows that need a command
// Windows lacks (python3, unzip, rsvg-convert) are not typed, and the test
// says so.

#include "tests/support/Compress.h"
#include "tests/support/HostRun.h"
#include "tests/support/NotTextFiles.h"
#include "examples/PriceWalk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace host_run;
using namespace not_text_files;

namespace {

std::string Two(long v)
{
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

using Clock = std::chrono::sys_seconds;

// Day i from 2024-01-01: its year, month and day.
std::chrono::year_month_day Day(std::size_t i)
{
    return std::chrono::year_month_day{std::chrono::sys_days{std::chrono::year{2024} / 1 / 1} +
                                       std::chrono::days{static_cast<int>(i)}};
}
long DayOf(std::size_t i) { return static_cast<long>(static_cast<unsigned>(Day(i).day())); }
long MonthOf(std::size_t i) { return static_cast<long>(static_cast<unsigned>(Day(i).month())); }
std::string IsoDate(std::size_t i) { return "2024-" + Two(MonthOf(i)) + "-" + Two(DayOf(i)); }

// The bars every file holds: prices of `decimals` decimals.
struct Bar {
    std::string high, low;
};
std::vector<Bar> Bars(int decimals)
{
    std::vector<Bar> bars;
    for (const auto& b : PriceWalk(30, 23)) {
        char h[32], l[32];
        std::snprintf(h, sizeof h, "%.*f", decimals, b.high);
        std::snprintf(l, sizeof l, "%.*f", decimals, b.low);
        bars.push_back({h, l});
    }
    return bars;
}

using RowText = std::function<std::string(std::size_t i, const std::string& high, const std::string& low)>;

// The header, then `row` for each of the first `n` bars (newest first when
// `newestFirst`), prices of `decimals` decimals.
std::string Rows(const std::string& header, const RowText& row, std::size_t n = 30, bool newestFirst = false,
                 int decimals = 4)
{
    const std::vector<Bar> bars = Bars(decimals);
    std::string text = header.empty() ? "" : header + "\n";
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = newestFirst ? n - 1 - k : k;
        text += row(i, bars[i].high, bars[i].low) + "\n";
    }
    return text;
}


// A word as the shell takes it back unchanged: sh, or on Windows cmd.exe
// (the names here hold no double quote).
std::string Word(const std::string& word)
{
#if defined(_WIN32)
    return "\"" + word + "\"";
#else
    std::string quoted = "'";
    for (const char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
#endif
}

#if defined(_WIN32)
constexpr bool kHasSh = false;
#else
constexpr bool kHasSh = true;
#endif

struct Row {
    const char* source;     // a piece of the message's text, as the program's source spells it
    const char* what;
    std::string bytes = ""; // the input
    std::string args = "";  // the run that gives the message, before the input's name
    int exitCode = 2;       // of that run
    // The suggestion as shown: from `from` (after it, where `after`) up to
    // `to` ("": the line's end).
    std::string from = "";
    std::string to = "";
    bool after = false;
    bool line = false;      // the suggestion is a whole command line, typed as it is
    std::string keep = "";  // the run's options kept beside the suggestion, before it
    std::string prefix = ""; // typed before the suggestion (a name the message shows alone)
    std::string suffix = ""; // typed after it
    std::string name = "in.csv"; // the input's name
    std::size_t bars = 30;  // the plain file's
    bool newestFirst = false;
    bool live = true;       // typed in live mode too, where the file runs oldest first
    bool batch = true;      // typed in batch mode (a file of a live feed's updates: live only)
    int updated = -1;       // a bar sent twice, its update second: the line of its first left out
    char delimiter = ',';
    int headerLines = 1;    // the output's header rows
    bool more = false;      // the output holds other symbols' rows after the first's
    int decimals = 4;
    // A command the suggestion runs: typed only where this works (in CI it
    // must, where `required`).
    std::string needs = "";
    bool required = true;
    std::string made = "";  // a file the suggestion makes, and its first bytes
    std::string magic = "";
    // The command line typed after the suggestion (from `then` to the
    // line's end), where the message shows a second step.
    std::string then = "";
    // python3's program that makes the input from the plain CSV, in place
    // of `bytes`.
    const char* make = nullptr;
};

class SuggestionsTest : public RunnerTest {
protected:
    // The stops of the first `n` bars, read from a plain ISO CSV.
    const std::vector<std::string>& Expected(std::size_t n, int decimals)
    {
        auto& e = m_expected[{n, decimals}];
        if (e.empty()) {
            const fs::path plain = Write("plain.csv", Rows("Date,High,Low", [](std::size_t i, const std::string& h,
                                                                                 const std::string& l) {
                return IsoDate(i) + "," + h + "," + l;
            }, n, false, decimals));
            const Outcome r = Host(Quoted(plain));
            EXPECT_EQ(r.exitCode, 0) << r.err;
            e = PlottedFields(r.out, ',', 1);
            fs::remove(plain);
        }
        return e;
    }

    // `command` typed into sh (on Windows cmd.exe) in the test's folder,
    // plugin-host on PATH as an installed one is, Debian's python3 before any
    // other.
    Outcome Typed(const std::string& command) const
    {
        const fs::path out = Dir() / "typed-out.txt", err = Dir() / "typed-err.txt";
#if defined(_WIN32)
        // cmd.exe strips the outer quotes of a command line that starts with one.
        const std::string line = "\"cd /d " + Word(Native(Dir())) + " && set \"PATH=" +
                                 Native(fs::path(SAR_PLUGIN_HOST).parent_path()) + ";%PATH%\" && " + command + " > " +
                                 Word(Native(out)) + " 2> " + Word(Native(err)) + " < NUL\"";
        const int code = std::system(line.c_str());
#else
        const std::string path = fs::path(SAR_PLUGIN_HOST).parent_path().string() + ":/usr/bin:/bin";
        const std::string line = "cd " + Word(Dir().string()) + " && PATH=" + Word(path) + " sh -c " + Word(command) +
                                 " > " + Word(out.string()) + " 2> " + Word(err.string()) + " < /dev/null";
        const int status = std::system(line.c_str());
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
        Outcome r{code, Slurp(out), Slurp(err)};
        fs::remove(out);
        fs::remove(err);
        return r;
    }

    bool Works(const std::string& check) const { return check.empty() || Typed(check).exitCode == 0; }

    std::map<std::pair<std::size_t, int>, std::vector<std::string>> m_expected;
};

// The suggestion `row` shows in `message`.
std::string Suggestion(const Row& row, const std::string& message)
{
    std::size_t at = message.find(row.from);
    if (at == std::string::npos)
        return {};
    if (row.after)
        at += row.from.size();
    const std::size_t end = row.to.empty() ? message.find_first_of("\r\n", at) : message.find(row.to, at);
    return message.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// A command line with --mode live put after its plugin-host.
std::string InLiveMode(const std::string& command)
{
    for (std::size_t at = command.find("plugin-host "); at != std::string::npos;
         at = command.find("plugin-host ", at + 1))
        if (at == 0 || command.compare(at - 3, 3, "&& ") == 0 || command.compare(at - 2, 2, "| ") == 0)
            return command.substr(0, at + 12) + "--mode live " + command.substr(at + 12);
    return command;
}

TEST_F(SuggestionsTest, EverySuggestionWorksWhenTyped)
{
    using S = const std::string&;
    const auto iso = [](std::size_t i, S h, S l) { return IsoDate(i) + "," + h + "," + l; };
    const auto dayFirst = [](std::size_t i, S h, S l) {
        return Two(DayOf(i)) + "/" + Two(MonthOf(i)) + "/2024," + h + "," + l;
    };
    const auto twoWays = [](std::size_t i, S h, S l) { // 1 to 12 February, either way in order
        return Two(static_cast<long>(i) + 1) + "/02/2024," + h + "," + l;
    };
    const auto symbols = [&](const std::string& header, const std::string& a) {
        std::string text = header + "\n";
        const std::vector<Bar> bars = Bars(4);
        for (std::size_t i = 0; i < 30; ++i)
            text += a + "," + iso(i, bars[i].high, bars[i].low) + "\n";
        return text + "B,2024-01-01,2,1\nB,2024-01-02,3,1\n";
    };

    std::vector<Row> rows = {
        // Days and months.
        {.source = " can only be (", .what = "live: the dates told day first by a 13th",
         .bytes = Rows("Date,High,Low", [](std::size_t i, S h, S l) { // 13 January on, then 1 February on
             return Two(static_cast<long>(i % 15) + 13) + "/" + Two(static_cast<long>(i / 15) + 1) + "/2024," + h + "," + l;
         }),
         .args = "--mode live", .exitCode = 0, .from = "--date-format", .to = ")"},
        {.source = "' can only be (", .what = "batch: the dates told day first by a 13th", .bytes = Rows("Date,High,Low", dayFirst),
         .exitCode = 0, .from = "--date-format", .to = ")"},
        {.source = "read the file day first: give ", .what = "live: day first told after month first was taken",
         .bytes = Rows("Date,High,Low", dayFirst), .args = "--mode live", .from = "--date-format"},
        {.source = "), and no date before it tells which: read month first; if ",
         .what = "live: dates of both readings", .bytes = Rows("Date,High,Low", twoWays, 12), .args = "--mode live",
         .exitCode = 0, .from = "--date-format", .bars = 12},
        {.source = "), and the rows are in time order either way: read month first; if the ",
         .what = "batch: dates of both readings, in order either way",
         .bytes = Rows("Date,High,Low", [](std::size_t i, S h, S l) {
             return Two(static_cast<long>(i) + 1) + "/02/2024 09:30," + h + "," + l;
         }, 12),
         .exitCode = 0, .from = "--date-format", .bars = 12},
        {.source = "), and the rows are in time order either way: read month first; if the ",
         .what = "batch: dates of both readings, an offset after GMT ending them",
         .bytes = Rows("Date,High,Low", [](std::size_t i, S h, S l) {
             return Two(static_cast<long>(i) + 1) + "/02/2024 09:30:00 GMT+0100," + h + "," + l;
         }, 12),
         .exitCode = 0, .from = "--date-format", .bars = 12},
        {.source = "has a two-digit year, whose century would be a guess", .what = "two-digit years with an offset",
         .bytes = Rows("Date,High,Low", [](std::size_t i, S h, S l) {
             return Two(DayOf(i)) + "/" + Two(MonthOf(i)) + "/24 09:30 +01:00," + h + "," + l;
         }),
         .from = "--date-format ", .to = " (its fields"},
        {.source = "has a two-digit year, whose century would be a guess", .what = "two-digit years, day first",
         .bytes = Rows("Date,High,Low", [](std::size_t i, S h, S l) {
             return Two(DayOf(i)) + "/" + Two(MonthOf(i)) + "/24," + h + "," + l;
         }),
         .from = "--date-format ", .to = " (its fields"},

        // Columns.
        {.source = "; name the columns: ", .what = "no column of a name known for High and Low",
         .bytes = Rows("Date,Peak,Trough,Last Trade", [](std::size_t i, S h, S l) {
             return IsoDate(i) + "," + h + "," + l + "," + h;
         }),
         .from = "plugin-host ", .line = true, .name = "Bob's prices.csv"},
        // A name the terminal shows escaped (a zero-width space in it) is
        // given by its position.
        {.source = "; name the columns: ", .what = "a High whose name hides a zero-width space",
         .bytes = Rows("Date,Hi\xE2\x80\x8Bgh,Low", [](std::size_t i, S h, S l) { return IsoDate(i) + "," + h + "," + l; }),
         .from = "plugin-host ", .line = true, .name = "Bob's prices.csv"},
        {.source = "; the rows may be of several symbols: column ", .what = "several symbols in a column of another name",
         .bytes = symbols("Security,Date,High,Low", "A"), .from = "--column symbol=", .live = false, .more = true},
        {.source = " takes it; another column is taken by its position", .what = "the time column told by its values",
         .bytes = Rows("Session,High,Low", iso), .exitCode = 0, .from = "--column date=", .to = " takes it"},
        {.source = "more than one column is named '", .what = "two columns of the name --column gives",
         .bytes = Rows("Date,High,High,Low", [](std::size_t i, S h, S l) { return IsoDate(i) + "," + h + "," + h + "," + l; }),
         .args = "--column high=High", .from = "--column high="},
        {.source = "duplicate ", .what = "two columns of one role",
         .bytes = Rows("Date,High,HIGH,Low", [](std::size_t i, S h, S l) { return IsoDate(i) + "," + h + "," + h + "," + l; }),
         .from = "--column high="},
        {.source = "' could be the close; take one by its position: ", .what = "two columns that could be the close",
         .bytes = Rows("Date,High,Low,Last,Price", [](std::size_t i, S h, S l) {
             return IsoDate(i) + "," + h + "," + l + "," + l + "," + h;
         }),
         .from = "--column close="},
        {.source = ": try --delimiter ", .what = "a tab file whose names hold commas",
         .bytes = Rows("Date\tHigh, USD\tLow, USD", [](std::size_t i, S h, S l) { return IsoDate(i) + "\t" + h + "\t" + l; }),
         .from = "--delimiter ", .to = ")", .delimiter = '\t'},
        {.source = "names no column and holds data, but not as time, open, high, low, close; name ",
         .what = "no header row, and not the usual order", .bytes = Rows("", iso), .from = "plugin-host ", .to = " (or take",
         .line = true, .name = "my prices.csv", .headerLines = 0},
        {.source = "them in the order this row's prices fit: ", .what = "no header row, and the prices in another order",
         .bytes = Rows("", [](std::size_t i, S h, S l) { return IsoDate(i) + "," + h + "," + l + "," + l + "," + h + "," + l; }),
         .from = "plugin-host ", .line = true, .name = "Bob's prices.csv", .headerLines = 0},

        {.source = "first, and numbered; column ", .what = "no time column, and one that reads as times",
         .bytes = Rows("Stamp(UTC),High,Low", [](std::size_t i, S h, S l) {
             return "202401" + Two(static_cast<long>(i) + 1) + "093000," + h + "," + l;
         }),
         .exitCode = 0, .from = "--column date="},

        // Numbers.
        {.source = " is not a number; it reads with a decimal comma: give --decimal-comma",
         .what = "decimal commas in a semicolon file",
         .bytes = Rows("Date;High;Low", [](std::size_t i, S h, S l) {
             std::string t = IsoDate(i) + ";" + h + ";" + l;
             std::replace(t.begin(), t.end(), '.', ',');
             return t;
         }),
         .from = "give --decimal-comma: ", .after = true, .line = true, .name = "Bob's prices.csv", .delimiter = ';'},
        {.source = " reads two ways: a thousands separator or a decimal comma; give ",
         .what = "three decimals after a comma", .bytes = Rows("Date;High;Low", [](std::size_t i, S h, S l) {
             std::string t = IsoDate(i) + ";" + h + ";" + l;
             std::replace(t.begin(), t.end(), '.', ',');
             return t;
         }, 30, false, 3),
         .from = "--decimal-comma", .to = " if", .delimiter = ';', .decimals = 3},

        {.source = " reads two ways, and no price before it tells which: read as ",
         .what = "quoted three-decimal prices after a comma in a comma file",
         .bytes = Rows("Date,High,Low", [](std::size_t i, S h, S l) {
             std::string high = h, low = l;
             std::replace(high.begin(), high.end(), '.', ',');
             std::replace(low.begin(), low.end(), '.', ',');
             return IsoDate(i) + ",\"" + high + "\",\"" + low + "\"";
         }, 30, false, 3),
         .exitCode = 0, .from = "give --decimal-comma: ", .after = true, .line = true, .name = "Bob's prices.csv",
         .decimals = 3},
        {.source = " is not a number with a decimal comma; it reads with a decimal point: leave out --decimal-comma: ",
         .what = "--decimal-comma on prices with a point", .bytes = Rows("Date,High,Low", iso), .args = "--decimal-comma",
         .from = "leave out --decimal-comma: ", .after = true, .line = true, .name = "Bob's prices.csv"},
        {.source = " reads with a decimal comma, not a decimal point as --decimal-point says: ",
         .what = "--decimal-point on decimal commas", .bytes = Rows("Date;High;Low", [](std::size_t i, S h, S l) {
             std::string t = IsoDate(i) + ";" + h + ";" + l;
             std::replace(t.begin(), t.end(), '.', ',');
             return t;
         }),
         .args = "--decimal-point", .from = "in its place: ", .after = true, .line = true, .name = "Bob's prices.csv",
         .delimiter = ';'},

        // Modes.
        {.source = "; rows that run newest first can only be read whole: use --mode batch", .what = "live: newest first",
         .bytes = Rows("Date,High,Low", iso, 30, true), .args = "--mode live", .from = "--mode batch", .newestFirst = true,
         .live = false},
        {.source = "--ticks needs --mode live", .what = "--ticks in batch", .bytes = Rows("Date,High,Low", iso),
         .args = "--ticks 3", .from = "--mode live", .keep = "--ticks 3", .live = false},

        // Symbols.
        {.source = "); a chart shows one: add --symbol ", .what = "a chart of a file of two symbols",
         .bytes = symbols("Symbol,Date,High,Low", "AT&T"), .args = "--svg chart.svg", .from = "--symbol ",
         .to = " (or another", .keep = "--svg chart.svg", .more = true},
        {.source = "): live mode follows one symbol; choose it: ", .what = "live: a second symbol",
         .bytes = symbols("Symbol,Date,High,Low", "AT&T"), .args = "--mode live", .from = "plugin-host ", .line = true,
         .name = "Bob's prices.csv", .live = false},
        {.source = "), each with its own columns; choose one: ", .what = "a three-row header of two tickers",
         .bytes = Rows("Price,High,Low,High,Low\nTicker,AT&T,AT&T,MSFT,MSFT\nDate,,,,", [](std::size_t i, S h, S l) {
             return IsoDate(i) + "," + h + "," + l + ",4,2";
         }),
         .from = "plugin-host ", .line = true, .name = "Bob's prices.csv", .headerLines = 3},

        // Options mistyped.
        {.source = " (did you mean ", .what = "a slip of the keyboard", .bytes = Rows("Date,High,Low", iso),
         .args = "--svgg chart.svg", .from = " (did you mean ", .to = "?)", .after = true, .suffix = " chart.svg"},

        // Charts' names.
        {.source = "the interactive page is --html ", .what = "--svg given a page's name",
         .bytes = Rows("Date,High,Low", iso), .args = "--svg \"my chart.html\"", .exitCode = 0, .from = "--html "},
        {.source = "name it ", .what = "--svg given a JPEG's name", .bytes = Rows("Date,High,Low", iso),
         .args = "--svg \"Bob's chart.jpg\"", .exitCode = 0, .from = "name it ", .after = true, .prefix = "--svg "},
        {.source = "': the page is written as HTML, whatever the name says; name it ", .what = "--html given a PNG's name",
         .bytes = Rows("Date,High,Low", iso), .args = "--html \"my page.png\"", .exitCode = 0, .from = "name it ",
         .after = true, .prefix = "--html "},
        {.source = " (the SVG chart is --svg ", .what = "--html given an SVG's name", .bytes = Rows("Date,High,Low", iso),
         .args = "--html \"my chart.svg\"", .exitCode = 0, .from = "--svg ", .to = ")"},
        {.source = "for a PNG, write it as ", .what = "--svg given a PNG's name", .bytes = Rows("Date,High,Low", iso),
         .args = "--svg \"Bob's chart.png\"", .exitCode = 0, .from = "write it as ", .to = " and convert",
         .after = true, .prefix = "--svg ", .needs = "rsvg-convert --version", .made = "Bob's chart.png",
         .magic = "\x89PNG", .then = "rsvg-convert "},
        {.source = "for a PDF, write it as ", .what = "--svg given a PDF's name", .bytes = Rows("Date,High,Low", iso),
         .args = "--svg \"my chart.pdf\"", .exitCode = 0, .from = "write it as ", .to = " and convert", .after = true,
         .prefix = "--svg ", .needs = "rsvg-convert --version", .made = "my chart.pdf", .magic = "%PDF",
         .then = "rsvg-convert "},

        // Text in an East Asian encoding: iconv typed as shown makes a UTF-8
        // file beside it and reads it.
        {.source = " -t UTF-8 ", .what = "Shift_JIS names",
         .bytes = Rows("\x93\xFA\x95t,\x8D\x82\x92l,\x88\xC0\x92l", iso), .from = "then read that: ", .after = true,
         .line = true, .name = "Bob's prices.csv",
         .needs = "iconv --version"},
        {.source = " -t UTF-8 ", .what = "GB18030 names",
         .bytes = Rows("\xC8\xD5\xC6\xDA,\xD7\xEE\xB8\xDF,\xD7\xEE\xB5\xCD", iso), .from = "then read that: ",
         .after = true, .line = true, .name = "Bob's prices.csv",
         .needs = "iconv --version"},
        {.source = " -t UTF-8 ", .what = "EUC-KR names",
         .bytes = Rows("\xB3\xAF\xC2\xA5,\xB0\xED\xB0\xA1,\xC0\xFA\xB0\xA1", iso), .from = "then read that: ",
         .after = true, .line = true, .name = "Bob's prices.csv",
         .needs = "iconv --version"},

        // Files that are not CSV text: the conversion typed as shown (Debian's
        // python3 first on PATH) makes a CSV beside the file and reads it.
        {.source = "apt install python3-pandas python3-openpyxl", .what = "an Excel workbook",
         .from = "then read that: ", .after = true, .line = true, .name = "Bob's prices.xlsx",
         .needs = "python3 -c 'import pandas, openpyxl'", .make = kMakeXlsx},
        {.source = "apt install python3-pandas python3-odf", .what = "an OpenDocument spreadsheet",
         .from = "then read that: ", .after = true, .line = true, .name = "Bob's prices.ods",
         .needs = "python3 -c 'import pandas, odf'", .make = kMakeOds},
        {.source = "apt install python3-xlrd", .what = "an Excel 97-2003 workbook", .from = "then read that: ",
         .after = true, .line = true, .name = "old prices.xls", .needs = "python3 -c 'import xlwt, xlrd'",
         .make = kMakeXls},
        {.source = "), then read that: ", .what = "an SQLite database", .from = "then read that: ", .after = true,
         .line = true, .name = "Bob's prices.db", .needs = "python3 -c 'import sqlite3'", .make = kMakeSqlite},
        {.source = "then pip install pyarrow, which Debian 12 ", .what = "a Parquet file", .from = "then read that: ",
         .after = true, .line = true, .name = "Bob's prices.parquet", .needs = "python3 -c 'import pandas, pyarrow'",
         .required = false, .make = kMakeParquet},
        // Lines around the table.
        {.source = " says so by hand)", .what = "lines before the header", .bytes = "Daily prices\n\nSymbol: AAPL\n" +
             Rows("Date,High,Low", iso), .exitCode = 0, .from = "--skip-lines", .to = " says", .headerLines = 3},
    };

#if !defined(_WIN32)
    // New York's local times every ten minutes across the night its clocks
    // go back, without an offset: the hour from 01:00 comes twice.
    rows.push_back({.source = "; the clocks went back here, if these are local times: both fall in the hour that ",
                    .what = "local times that step back where the clocks go back",
                    .bytes = Rows("Date,High,Low", [](std::size_t i, S h, S l) {
                        const Clock utc = Clock{std::chrono::sys_days{std::chrono::year{2024} / 11 / 3}} +
                                          std::chrono::hours{4} + std::chrono::minutes{10 * static_cast<long>(i)};
                        const bool summer =
                            utc < Clock{std::chrono::sys_days{std::chrono::year{2024} / 11 / 3}} + std::chrono::hours{6};
                        const auto local = std::chrono::floor<std::chrono::minutes>(utc - std::chrono::hours{summer ? 4 : 5});
                        const auto day = std::chrono::floor<std::chrono::days>(local);
                        const std::chrono::hh_mm_ss<std::chrono::minutes> time{local - day};
                        return "2024-11-03 " + Two(time.hours().count()) + ":" + Two(time.minutes().count()) + "," + h +
                               "," + l;
                    }),
                    .from = "--timezone "});
    // A time on the hour as written: "2024-11-03 01:00".
    const auto onTheHour = [](std::chrono::sys_time<std::chrono::hours> at) {
        const auto day = std::chrono::floor<std::chrono::days>(at);
        const std::chrono::year_month_day date{day};
        return std::to_string(static_cast<int>(date.year())) + "-" +
               Two(static_cast<long>(static_cast<unsigned>(date.month()))) + "-" +
               Two(static_cast<long>(static_cast<unsigned>(date.day()))) + " " + Two((at - day).count()) + ":00";
    };
    const std::chrono::sys_time<std::chrono::hours> change{std::chrono::sys_days{std::chrono::year{2024} / 11 / 3} +
                                                           std::chrono::hours{6}};
    // New York's local times every hour across the night its clocks go
    // back, fed live: 01:00 comes twice, on bars `first` and `first` + 1. The
    // second can be an update of the first (its range wider) or not.
    const auto hourly = [&](std::size_t first) {
        return Rows("Date,High,Low", [&, first](std::size_t i, S h, S l) {
            const auto utc = change - std::chrono::hours{1} +
                             std::chrono::hours{static_cast<long>(i) - static_cast<long>(first)};
            return onTheHour(utc - std::chrono::hours{utc < change ? 4 : 5}) + "," + h + "," + l;
        });
    };
    rows.push_back({.source = " and is read as an update of that bar, as live mode reads a repeated time; if these are ",
                    .what = "live: a local time repeated where the clocks go back, as an update", .bytes = hourly(5),
                    .args = "--mode live", .exitCode = 0, .from = "--timezone "});
    rows.push_back({.source = ", but the row cannot be an update of that bar (",
                    .what = "live: a local time repeated where the clocks go back, a bar of its own",
                    .bytes = hourly(12), .args = "--mode live", .from = "--timezone ", .to = ";"});
    // UTC times every hour, with a correction of the bar at 01:00 (its range
    // narrowed), in New York's repeated hour as written: live only, as batch
    // takes no updates.
    rows.push_back({.source = "; if they are UTC times and the row corrects the bar, give --timezone UTC",
                    .what = "live: a correction of a bar at a UTC time New York's clocks repeat",
                    .bytes = Rows("Date,High,Low", [&](std::size_t i, S h, S l) {
                        const std::string time =
                            onTheHour(change - std::chrono::hours{10} + std::chrono::hours{static_cast<long>(i)}) + ",";
                        const auto by = [](S v, double d) {
                            char text[32];
                            std::snprintf(text, sizeof text, "%.4f", std::stod(v) + d);
                            return std::string(text);
                        };
                        return (i == 5 ? time + by(h, 0.5) + "," + by(l, -0.5) + "\n" : std::string()) + time + h + "," + l;
                    }), .args = "--mode live", .from = "--timezone UTC", .batch = false,
                    .updated = 5});
#endif
#if SAR_HAVE_PAGE_SERVER
    // A build without the page's server says so when --serve is typed.
    rows.push_back({.source = "--serve needs --mode live: plugin-host --mode live --serve ", .what = "--serve in batch",
                    .bytes = Rows("Date,High,Low", iso), .args = "--serve 0", .from = "plugin-host ", .line = true,
                    .name = "Bob's prices.csv", .live = false});
#endif
#if defined(SAR_HAVE_LIBARCHIVE)
    // A ZIP of several files.
    rows.push_back({.source = "); plugin-host reads one: take it out first, e.g. unzip -p ", .what = "a ZIP of two files",
                    .bytes = packed::Zip({{"prices.csv", Rows("Date,High,Low", iso)}, {"read me.txt", "two files"}}),
                    .from = "e.g. ", .after = true, .line = true, .name = "Bob's prices.zip", .needs = "unzip -v"});
#endif

    std::vector<std::string> untyped;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path file = Dir() / row.name;
        // A command the row needs and this machine lacks: said, not typed (in
        // CI a failure, where Debian has it; Windows has none of them).
        const auto lacks = [&] {
            if (Works(row.needs))
                return false;
            if (row.required && SAR_REQUIRE_CONVERTERS && kHasSh)
                ADD_FAILURE() << "cannot run " << row.needs << " (script/bootstrap --ci installs it)";
            untyped.push_back(std::string(row.what) + " (needs " + row.needs + ")");
            return true;
        };
        if (row.make != nullptr) {
            if (lacks())
                continue;
            Write("source.csv", Rows("Date,High,Low", iso));
            const Outcome made = Typed(std::string("python3 -c ") + Word(row.make) + " source.csv " + Word(row.name));
            ASSERT_EQ(made.exitCode, 0) << made.err;
            fs::remove(Dir() / "source.csv");
        } else {
            Write(row.name, row.bytes);
        }
        // Run in the test's folder, where the outputs it names are written.
        const Outcome r = Typed("plugin-host " + row.args + " " + Word(Native(file)));
        EXPECT_EQ(r.exitCode, row.exitCode) << r.err;
        const std::size_t at = r.err.find(row.source);
        EXPECT_NE(at, std::string::npos) << row.source << "\n" << r.err;
        if (at == std::string::npos)
            continue;
        // The message's own line (messages end CRLF on Windows).
        const std::size_t begin = r.err.rfind('\n', at) == std::string::npos ? 0 : r.err.rfind('\n', at) + 1;
        const std::string message = r.err.substr(begin, r.err.find_first_of("\r\n", at) - begin);
        const std::string suggestion = Suggestion(row, message);
        EXPECT_FALSE(suggestion.empty()) << message;
        if (suggestion.empty())
            continue;
        if (row.make == nullptr && lacks())
            continue;
        for (const bool live : {false, true}) {
            if (live ? !row.live || row.newestFirst : !row.batch)
                continue;
            const std::string mode = live ? "--mode live " : "";
            std::string options = row.keep + (row.keep.empty() ? "" : " ") + row.prefix + suggestion + row.suffix;
            std::string command = row.line ? (live ? InLiveMode(suggestion) : suggestion)
                                           : "plugin-host " + mode + options + " " + Word(Native(file));
            if (!row.then.empty())
                command += " && " + message.substr(message.find(row.then));
            SCOPED_TRACE(command);
            if (!row.made.empty())
                fs::remove(Dir() / row.made);
            const Outcome typed = Typed(command);
            EXPECT_EQ(typed.exitCode, 0) << typed.err;
            if (typed.exitCode != 0)
                continue;
            EXPECT_EQ(typed.err.find(row.source), std::string::npos) << typed.err;
            if (!row.made.empty()) {
                EXPECT_EQ(Slurp(Dir() / row.made).substr(0, row.magic.size()), row.magic);
                continue;
            }
            std::vector<std::string> values = PlottedFields(typed.out, row.delimiter, row.headerLines);
            if (row.updated >= 0 && values.size() > static_cast<std::size_t>(row.updated))
                values.erase(values.begin() + row.updated);
            if (row.newestFirst)
                std::reverse(values.begin(), values.end());
            if (row.more && values.size() > row.bars)
                values.resize(row.bars);
            // Written with the decimal comma read (quoted in a comma-delimited file).
            for (std::string& v : values)
                std::replace(v.begin(), v.end(), ',', '.');
            EXPECT_EQ(values, Expected(row.bars, row.decimals));
        }
    }
    for (const std::string& u : untyped)
        std::cout << "not typed: " << u << "\n";
}

} // namespace
