// The command line's rules, ParseCommandLine called directly: what each
// option's value may be, INPUT after "--", an option given twice, options
// that need --mode live, and how far "did you mean" reaches. Each error is
// compared whole.

#include "runner/program/options/CommandLine.h"
#include "runner/text/Error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The options, or the usage error's text in `error`.
std::optional<Options> Parse(std::vector<std::string> args, std::string& error)
{
    // The program name goes in before the pointers are taken: an insert may move the strings, and
    // a pointer collected earlier would dangle.
    args.insert(args.begin(), "plugin-host");
    std::vector<char*> argv;
    // The pointers reach into the strings of `args`, a copy of this call's own, so the parser may
    // write through them without touching the caller's list. `args` must not change from here on.
    for (std::string& a : args)
        argv.push_back(a.data());
    // argv ends in a null pointer as it does for main. The count passed below is that of `args`,
    // so it leaves this entry out.
    argv.push_back(nullptr);
    // Callers use one string for several calls, and a message left from the last one would be
    // taken for this one's.
    error.clear();
    try {
        auto parsed = ParseCommandLine(static_cast<int>(args.size()), argv.data());
        // The parser returns either Options or an int. The options are moved out because `parsed`
        // ends with this block.
        if (Options* o = std::get_if<Options>(&parsed))
            return std::move(*o);
        // An int instead of options becomes text such as "exit 0", so a test that expected options
        // or a usage error shows what it got.
        error = "exit " + std::to_string(std::get<int>(parsed));
    } catch (const Error& e) {
        error = e.what();
        // An EXPECT and not an ASSERT, since a fatal assertion can't be used in a function that
        // returns a value. The kind is checked here once, for the refusals of all the tests below.
        EXPECT_EQ(e.Kind(), ErrorKind::Usage) << e.what();
    }
    return std::nullopt;
}

// One command line, without the program name, and the complete message it must give.
struct Refusal {
    std::vector<std::string> args;
    std::string error;
};

void ExpectRefused(const std::vector<Refusal>& cases)
{
    for (const Refusal& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::string error;
        // Parse gives nullopt for an exit code too. It is the comparison of the text that tells
        // such a result from the refusal wanted.
        EXPECT_FALSE(Parse(c.args, error).has_value());
        EXPECT_EQ(error, c.error);
    }
}

TEST(CommandLine, Delimiters)
{
    struct Case {
        std::string given;
        char delimiter;
    };
    // Three spellings give a tab: the word, the two characters backslash and t as a shell passes
    // them on, and the tab itself.
    for (const Case& c : {Case{";", ';'}, Case{"|", '|'}, Case{"tab", '\t'}, Case{"\\t", '\t'}, Case{"\t", '\t'},
                          Case{",", ','}, Case{" ", ' '}}) {
        SCOPED_TRACE(c.given);
        std::string error;
        const auto o = Parse({"--delimiter", c.given, "in.csv"}, error);
        // Fatal, because the next line reads through `o`; the parser's message tells why there is
        // none.
        ASSERT_TRUE(o.has_value()) << error;
        EXPECT_EQ(o->table.delimiter, c.delimiter);
    }
    const std::string why = ": give one character (or 'tab'), not a quote or line break";
    // The line breaks go in raw and come back in the message as a backslash and a letter, which
    // keeps the error on one line. "TAB" fails where "tab" passes: the word is matched by case.
    ExpectRefused({
        {{"--delimiter", "\"", "in.csv"}, "--delimiter \"" + why},
        {{"--delimiter", "\n", "in.csv"}, "--delimiter \\n" + why},
        {{"--delimiter", "\r", "in.csv"}, "--delimiter \\r" + why},
        {{"--delimiter", ";;", "in.csv"}, "--delimiter ;;" + why},
        {{"--delimiter", "TAB", "in.csv"}, "--delimiter TAB" + why},
    });
}

TEST(CommandLine, Columns)
{
    std::string error;
    // A role is matched in either case and ends at the first '=', so "close==x" names a column
    // "=x". The option may be repeated, once for each role here.
    const auto o = Parse({"--column", "HIGH=Max", "--column", "low=3", "--column", "close==x", "in.csv"}, error);
    ASSERT_TRUE(o.has_value()) << error;
    EXPECT_EQ(o->table.named[static_cast<std::size_t>(Column::High)], "Max");
    // A column number is still text at this point, the same as a name.
    EXPECT_EQ(o->table.named[static_cast<std::size_t>(Column::Low)], "3");
    EXPECT_EQ(o->table.named[static_cast<std::size_t>(Column::Close)], "=x");
    EXPECT_FALSE(o->table.named[static_cast<std::size_t>(Column::Open)].has_value());
    const std::string why = ": expected ROLE=NAME or ROLE=N, ROLE one of date, time, open, high, low, close, volume, symbol";
    // In turn: no name, no '=', no role, a misspelt role and a word that is no role. All share one
    // message, which lists the roles and guesses at none.
    ExpectRefused({
        {{"--column", "high=", "in.csv"}, "--column high=" + why},
        {{"--column", "high", "in.csv"}, "--column high" + why},
        {{"--column", "=High", "in.csv"}, "--column =High" + why},
        {{"--column", "hgh=High", "in.csv"}, "--column hgh=High" + why},
        {{"--column", "price=Close", "in.csv"}, "--column price=Close" + why},
    });
}

// "--" ends the options: what follows is INPUT, even a name that begins
// with a dash; still one INPUT.
TEST(CommandLine, InputAfterTheEndOfTheOptions)
{
    std::string error;
    auto o = Parse({"--", "-prices.csv"}, error);
    ASSERT_TRUE(o.has_value()) << error;
    EXPECT_EQ(o->input, "-prices.csv");
    o = Parse({"--svg", "c.svg", "--", "-prices.csv"}, error);
    ASSERT_TRUE(o.has_value()) << error;
    EXPECT_EQ(o->input, "-prices.csv");
    EXPECT_EQ(o->svgPath, "c.svg");
    o = Parse({"-"}, error);
    ASSERT_TRUE(o.has_value()) << error;
    EXPECT_EQ(o->input, "-");
    // The empty list leaves the program name alone in argv. A lone "--" gives the same error, as
    // it ends the options without being INPUT.
    ExpectRefused({
        {{"a.csv", "--", "b.csv"},
         "'b.csv' is one argument too many: plugin-host reads one INPUT, here 'a.csv' (an option's value comes right "
         "after the option)"},
        {{}, "no INPUT given: name the CSV file of price bars, or - for standard input"},
        {{"--"}, "no INPUT given: name the CSV file of price bars, or - for standard input"},
        // "-" is standard input, a word like any other past INPUT.
        {{"a.csv", "-"},
         "'-' is one argument too many: plugin-host reads one INPUT, here 'a.csv' (an option's value comes right "
         "after the option)"},
        // An unknown option is named before a word too many, even a short one.
        {{"a.csv", "b.csv", "-x"}, "unknown option -x"},
    });
}

// An unknown option of three letters or more names the option it begins
// or the nearest within two edits; shorter ones, and farther ones, none.
TEST(CommandLine, DidYouMean)
{
    // A swap of neighbours counts as one edit: "oclunm" is two swaps from "column" and still gets
    // the hint, as do two letters too many, while three do not. "sv" begins "svg" but is too
    // short. For "--svgg=c.svg" the message names the option without its value.
    ExpectRefused({
        {{"--colum", "x", "in.csv"}, "unknown option --colum (did you mean --column?)"},
        {{"--col", "x", "in.csv"}, "unknown option --col (did you mean --column?)"},
        {{"--colunm", "x", "in.csv"}, "unknown option --colunm (did you mean --column?)"},
        {{"--oclunm", "x", "in.csv"}, "unknown option --oclunm (did you mean --column?)"}, // two swaps
        {{"--columnxy", "x", "in.csv"}, "unknown option --columnxy (did you mean --column?)"},
        {{"--columnxyz", "x", "in.csv"}, "unknown option --columnxyz"},
        {{"--svgg=c.svg", "in.csv"}, "unknown option --svgg (did you mean --svg?)"},
        {{"--sym", "AAPL", "in.csv"}, "unknown option --sym (did you mean --symbol?)"},
        {{"--sv", "c.svg", "in.csv"}, "unknown option --sv"},
        {{"--xyzzy", "in.csv"}, "unknown option --xyzzy"},
        {{"-x", "in.csv"}, "unknown option -x"},
    });
}

// The static charts' size and window at the ends of their ranges: the ends
// themselves are taken, one past them refused.
TEST(CommandLine, ChartSizeAndBarsAtTheirLimits)
{
    struct Case {
        std::vector<std::string> args;
        // Zero means the case doesn't set this one, so it isn't compared.
        double width, height;
        std::size_t last; // 0: no --last
    };
    for (const Case& c : {Case{{"--width", "480"}, 480, 0, 0}, Case{{"--width", "8192"}, 8192, 0, 0},
                          Case{{"--height", "240"}, 0, 240, 0}, Case{{"--height", "8192"}, 0, 8192, 0},
                          Case{{"--last", "1"}, 0, 0, 1}, Case{{"--last", "1000000000"}, 0, 0, 1000000000}}) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> args = c.args;
        // A chart file and INPUT follow the option under test, to make a complete command line.
        args.insert(args.end(), {"--svg", "c.svg", "in.csv"});
        std::string error;
        const auto o = Parse(args, error);
        ASSERT_TRUE(o.has_value()) << error;
        if (c.width > 0) {
            EXPECT_EQ(o->chartView.width, c.width);
        }
        if (c.height > 0) {
            EXPECT_EQ(o->chartView.height, c.height);
        }
        if (c.last > 0) {
            EXPECT_EQ(o->chartWindow.last, c.last);
        }
    }
    // The height is refused with --png and the width with --svg. The last case has two valid dates
    // in the wrong order, and its message names both.
    ExpectRefused({
        {{"--width", "479", "--svg", "c.svg", "in.csv"}, "--width 479: give a width in pixels from 480 to 8192"},
        {{"--width", "8193", "--svg", "c.svg", "in.csv"}, "--width 8193: give a width in pixels from 480 to 8192"},
        {{"--height", "239", "--png", "c.png", "in.csv"}, "--height 239: give a height in pixels from 240 to 8192"},
        {{"--last", "0", "--svg", "c.svg", "in.csv"}, "--last 0: give a number of bars from 1 to 1000000000"},
        {{"--last", "1000000001", "--svg", "c.svg", "in.csv"},
         "--last 1000000001: give a number of bars from 1 to 1000000000"},
        {{"--from", "2024-01-03", "--to", "2024-01-02", "--svg", "c.svg", "in.csv"},
         "--from 2024-01-03 is later than --to 2024-01-02"},
    });
    // A window of one day: --from and --to the same time.
    std::string error;
    // The size is the PNG's too, without an SVG.
    const auto png = Parse({"--width", "800", "--png", "c.png", "in.csv"}, error);
    ASSERT_TRUE(png.has_value()) << error;
    // The width given must arrive although no --svg asks for a chart.
    EXPECT_EQ(png->chartView.width, 800);
    // Equal ends are accepted; the refusal above is for a --from strictly later.
    const auto o = Parse({"--from", "2024-01-02", "--to", "2024-01-02", "--svg", "c.svg", "in.csv"}, error);
    ASSERT_TRUE(o.has_value()) << error;
    EXPECT_EQ(o->chartWindow.from, o->chartWindow.to);
}

TEST(CommandLine, OptionsThatNeedAnother)
{
    // A repeated option is reported with its values in the order given, "twice" for two and a
    // count from three on. Among the numbers, "++1" has a sign too many and 1e999 is past the
    // range of a double.
    ExpectRefused({
        {{"-o", "a.csv", "-o", "b.csv", "in.csv"}, "-o given twice ('a.csv', 'b.csv'); give it once"},
        {{"--svg", "a", "--svg", "b", "--svg", "c", "in.csv"}, "--svg given 3 times ('a', 'b', 'c'); give it once"},
        {{"in.csv", "--svg"}, "--svg needs a value (FILE)"},
        {{"--ticks", "2", "in.csv"}, "--ticks needs --mode live"},
        {{"--ticks", "1", "in.csv"}, "--ticks needs --mode live"},
        {{"--follow", "in.csv"}, "--follow needs --mode live"},
        {{"-o", "", "in.csv"}, "--output needs a file name (or - for standard output), not an empty one"},
        {{"--param", "++1", "in.csv"}, "--param ++1: not a finite number"},
        {{"--param", "1e999", "in.csv"}, "--param 1e999: not a finite number"},
        {{"--date-format", "%z %d.%m.%Y", "in.csv"}, "--date-format %z %d.%m.%Y: a UTC offset (%z) can only come at its end"},
    });
    // With --mode live present the value itself is judged. The "-1" is taken as the value of
    // --ticks and not as an unknown option.
    ExpectRefused({
        {{"--mode", "live", "--ticks", "1000001", "in.csv"},
         "--ticks: give a whole number from 0 to 1000000, not '1000001'"},
        {{"--mode", "live", "--ticks", "-1", "in.csv"}, "--ticks: give a whole number from 0 to 1000000, not '-1'"},
    });
    std::string error;
    // Both ends of the range are accepted, 0 included.
    for (const char* ticks : {"0", "1000000"}) {
        const auto live = Parse({"--mode", "live", "--ticks", ticks, "in.csv"}, error);
        ASSERT_TRUE(live.has_value()) << error;
        EXPECT_EQ(live->run.ticks, std::stoi(ticks));
    }
    // The mode is matched in either case. Unlike -o, --param may be repeated and its values add up
    // in order; a leading plus and spaces around the number are allowed.
    const auto o = Parse({"--mode", "LIVE", "--ticks", "2", "--follow", "--param", "+0.02", "--param", " 0.3 ", "in.csv"}, error);
    ASSERT_TRUE(o.has_value()) << error;
    EXPECT_EQ(o->run.mode, RunMode::Live);
    // Exact equality holds if the text is read to the same nearest double as the literal here.
    EXPECT_EQ(o->run.params, (std::vector<double>{0.02, 0.3}));
}

} // namespace
