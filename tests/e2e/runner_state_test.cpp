// The study's state and turns through the real plugin-host on real files:
// --state's columns after ParCl, --turns' signal list, both the same in
// batch and live (from a file, a pipe, tick by tick), for every symbol of a
// file; and the error for a plug-in whose study plugin-host does not know.

#include "tests/support/CsvText.h"
#include "tests/support/Feed.h"
#include "tests/support/HostRun.h"
#include "tests/support/SharedData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#  include <fcntl.h>
#  include <sys/wait.h>
#  include <unistd.h>
#endif

namespace fs = std::filesystem;
using namespace host_run;

namespace {

std::vector<std::string> Fields(const std::string& line, char delimiter = ',')
{
    std::vector<std::string> fields;
    std::size_t at = 0;
    for (;;) {
        const std::size_t next = line.find(delimiter, at);
        fields.push_back(line.substr(at, next - at));
        if (next == std::string::npos)
            return fields;
        at = next + 1;
    }
}

// Every line but its last `n` fields.
std::string WithoutLast(const std::string& text, std::size_t n)
{
    std::string out;
    for (const std::string& line : Lines(text)) {
        std::vector<std::string> f = Fields(line);
        f.resize(f.size() > n ? f.size() - n : 0);
        for (std::size_t i = 0; i < f.size(); ++i)
            out += (i > 0 ? "," : "") + f[i];
        out += "\n";
    }
    return out;
}

class StateRunTest : public RunnerTest {};

// SPY's daily bars: the last bar's stop is exactly its Low, a stop the side
// test ParCl < Low gets wrong; its state says it turned long there. ParCl
// is what it is without --state, byte for byte.
TEST_F(StateRunTest, SpyEndsLongOnItsLow)
{
    SAR_SHARED_DATA_OR_SKIP(data);
    const fs::path spy = data / "spy-daily-2007-12-31_2017-12-29.csv";
    const Outcome plain = Host(Quoted(spy));
    const Outcome state = Host("--state " + Quoted(spy) + " --turns " + Quoted(Dir() / "turns.csv"));
    ASSERT_EQ(state.exitCode, 0) << state.err;
    const std::vector<std::string> lines = Lines(state.out);
    ASSERT_EQ(lines.size(), 2520u);
    EXPECT_EQ(lines.front(), "Date,Open,High,Low,Close,Adj Close,Volume,ParCl,Position,Factor,NextStop,Extreme,Turn");
    EXPECT_EQ(lines.back(), "2017-12-29,268.529999,268.549988,266.640015,266.859985,266.859985,96007400,"
                            "266.640015,1,0.02,266.640015,268.549988,1");
    EXPECT_EQ(WithoutLast(state.out, 5), WithoutLast(plain.out, 0));

    // Each turn is a row whose Turn is 1: its date, side, stop and close.
    const std::vector<std::string> turns = Lines(Slurp(Dir() / "turns.csv"));
    ASSERT_FALSE(turns.empty());
    EXPECT_EQ(turns.front(), "Time,Side,Stop,Close");
    std::vector<std::string> expected{"Time,Side,Stop,Close"};
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = Fields(lines[i]);
        ASSERT_EQ(f.size(), 13u);
        EXPECT_TRUE(f[8] == "1" || f[8] == "-1") << lines[i];
        EXPECT_TRUE(f[12] == "0" || f[12] == "1") << lines[i];
        // The close as a number, shortest round-trip as the stops are
        // (133.5 where the file writes 133.500000).
        char close[32];
        const auto end = std::to_chars(close, close + sizeof close, std::stod(f[4])).ptr;
        if (f[12] == "1")
            expected.push_back(f[0] + "," + (f[8] == "1" ? "long" : "short") + "," + f[7] + "," +
                               std::string(close, end));
        // The extreme is the side's: at or above the high while long, at or
        // below the low while short; the next stop on the far side of it.
        const double low = std::stod(f[3]), high = std::stod(f[2]), extreme = std::stod(f[11]);
        if (f[8] == "1")
            EXPECT_GE(extreme, high) << lines[i];
        else
            EXPECT_LE(extreme, low) << lines[i];
    }
    EXPECT_EQ(turns, expected);
    EXPECT_EQ(turns.size(), 263u); // 262 turns
    EXPECT_EQ(turns.back(), "2017-12-29,long,266.640015,266.859985");
}

// Batch, live from the file, from a pipe and tick by tick write the same
// state and turns, for a real file and for rows that reverse on every bar.
TEST_F(StateRunTest, BatchAndLiveWriteTheSameStateAndTurns)
{
    SAR_SHARED_DATA_OR_SKIP(data);
    std::string flat = "Date,High,Low,Close\n";
    for (int i = 0; i < 12; ++i)
        flat += IsoDay(static_cast<std::size_t>(i)) + ",5,5,5\n";
    for (const fs::path& input : {data / "spy-daily-2007-12-31_2017-12-29.csv",
                                  data / "sp500-index-1min-2019-11-05_08.csv", Write("flat.csv", flat)}) {
        SCOPED_TRACE(input.filename().string());
        const Outcome batch = Host("--state " + Quoted(input) + " --turns " + Quoted(Dir() / "batch.csv"));
        ASSERT_EQ(batch.exitCode, 0) << batch.err;
        const std::string batchTurns = Slurp(Dir() / "batch.csv");
        for (const std::string how : {"--mode live", "--mode live --ticks 3", "--mode live --acceleration 0.02"}) {
            SCOPED_TRACE(how);
            const Outcome live = Host(how + " --state " + Quoted(input) + " --turns " + Quoted(Dir() / "live.csv"));
            EXPECT_EQ(live.exitCode, 0) << live.err;
            EXPECT_EQ(live.out, batch.out);
            EXPECT_EQ(Slurp(Dir() / "live.csv"), batchTurns);
        }
        const Outcome piped =
            Host("--mode live --state - --turns " + Quoted(Dir() / "piped.csv"), input.string());
        EXPECT_EQ(piped.out, batch.out);
        EXPECT_EQ(Slurp(Dir() / "piped.csv"), batchTurns);
    }
}

// A file of several symbols: each symbol's state and turns are those of a
// run over its rows alone; the turns name their symbol, a symbol's all
// together, oldest first.
TEST_F(StateRunTest, EverySymbolOfAFile)
{
    std::string rows = "Symbol,Date,High,Low,Close\n";
    for (std::size_t i = 0; i < 60; ++i) {
        const double a = 100 + static_cast<double>((i * 7) % 13) - static_cast<double>(i % 5) * 1.5;
        const double b = 50 - static_cast<double>((i * 5) % 11) * 0.5 + static_cast<double>(i % 3);
        rows += "AAA," + IsoDay(i) + "," + std::to_string(a + 1) + "," + std::to_string(a - 1) + "," +
                std::to_string(a) + "\n";
        rows += "BBB," + IsoDay(i) + "," + std::to_string(b + 0.5) + "," + std::to_string(b - 0.5) + "," +
                std::to_string(b) + "\n";
    }
    const fs::path input = Write("two.csv", rows);
    const Outcome both = Host("--state " + Quoted(input) + " --turns " + Quoted(Dir() / "both.csv"));
    ASSERT_EQ(both.exitCode, 0) << both.err;
    const std::vector<std::string> all = Lines(both.out);
    std::string turnsOfEach = "Symbol,Time,Side,Stop,Close\n";
    for (const std::string symbol : {"AAA", "BBB"}) {
        SCOPED_TRACE(symbol);
        const Outcome one = Host("--state --symbol " + symbol + " " + Quoted(input) + " --turns " +
                                 Quoted(Dir() / "one.csv"));
        ASSERT_EQ(one.exitCode, 0) << one.err;
        std::vector<std::string> mine{all.front()};
        std::copy_if(all.begin() + 1, all.end(), std::back_inserter(mine),
                     [&](const std::string& l) { return l.rfind(symbol + ",", 0) == 0; });
        EXPECT_EQ(mine, Lines(one.out));
        const std::vector<std::string> turns = Lines(Slurp(Dir() / "one.csv"));
        ASSERT_GT(turns.size(), 2u);
        for (std::size_t i = 1; i < turns.size(); ++i)
            turnsOfEach += turns[i] + "\n";
    }
    EXPECT_EQ(Slurp(Dir() / "both.csv"), turnsOfEach);
}

// A live feed's forming bar may be revised: each line shows the state as
// the row left it, and a turn is written once its bar is closed, so a turn
// a revision takes back is never written, and one a revision makes is.
TEST_F(StateRunTest, LiveTurnsOfRevisedBars)
{
    const std::string head = "Date,High,Low,Close\n2024-01-02,10,9,9.5\n2024-01-03,11,10,10.5\n2024-01-04,12,11,11.5\n";
    const std::string turn = "2024-01-05,11.5,8.8,9\n";   // reaches the stop: short
    const std::string noTurn = "2024-01-05,12.5,11.9,12\n"; // stays above it
    const std::string tail = "2024-01-08,11,8.5,9\n";
    struct Case {
        const char* what;
        std::string live;  // with a revision of the fourth bar
        std::string final; // the same bars, each as it ended
    };
    for (const Case& c : {Case{"a turn taken back", head + turn + noTurn + tail, head + noTurn + tail},
                          Case{"a turn made", head + noTurn + turn + tail, head + turn + tail},
                          Case{"a turn on the forming bar at the end", head + noTurn + turn, head + turn}}) {
        SCOPED_TRACE(c.what);
        const Outcome live =
            Host("--mode live --state " + Quoted(Write("live.csv", c.live)) + " --turns " + Quoted(Dir() / "lt.csv"));
        const Outcome batch =
            Host("--state " + Quoted(Write("final.csv", c.final)) + " --turns " + Quoted(Dir() / "bt.csv"));
        ASSERT_EQ(live.exitCode, 0) << live.err;
        ASSERT_EQ(batch.exitCode, 0) << batch.err;
        EXPECT_EQ(Slurp(Dir() / "lt.csv"), Slurp(Dir() / "bt.csv"));
        // Line 5 is the fourth bar as it first came, line 6 its revision.
        const std::vector<std::string> lines = Lines(live.out);
        ASSERT_GE(lines.size(), 6u);
        EXPECT_EQ(Fields(lines[4]).back(), c.live.find(turn) < c.live.find(noTurn) ? "1" : "0") << lines[4];
        EXPECT_EQ(Fields(lines[5]).back(), c.live.find(turn) < c.live.find(noTurn) ? "0" : "1") << lines[5];
    }
    // The turn of the example bars: short at the ended trend's high.
    const std::vector<std::string> turns = Lines(Slurp(Dir() / "bt.csv"));
    EXPECT_EQ(turns, (std::vector<std::string>{"Time,Side,Stop,Close", "2024-01-05,short,12,9"}));
}

// The turns file is written as the input is: its delimiter and decimal
// mark; without a time column each turn names its bar, counting from 0;
// without a close the field is empty.
TEST_F(StateRunTest, TurnsWrittenAsTheInputIs)
{
    struct Case {
        const char* what;
        std::string text;
        std::string args;
        std::string turns;
    };
    for (const Case& c : {
             Case{"semicolons and decimal commas", "Date;High;Low;Close\n2024-01-02;10,5;9,5;10\n"
                                                   "2024-01-03;10,5;9,25;9,75\n2024-01-04;9,5;8;8,5\n",
                  "--decimal-comma", "Time;Side;Stop;Close\n2024-01-03;short;10,5;9,75\n"},
             Case{"no time column", "High,Low\n5,5\n5,5\n5,5\n", "",
                  "Bar,Side,Stop,Close\n1,short,5,\n2,long,5,\n"},
             Case{"a date and a time column", "Date,Time,High,Low\n2024-01-02,09:30,5,5\n2024-01-02,09:31,5,5\n", "",
                  "Time,Side,Stop,Close\n2024-01-02 09:31,short,5,\n"},
             Case{"CRLF", "Date,High,Low\r\n2024-01-02,5,5\r\n2024-01-03,5,5\r\n", "",
                  "Time,Side,Stop,Close\r\n2024-01-03,short,5,\r\n"},
         }) {
        SCOPED_TRACE(c.what);
        for (const std::string mode : {"batch", "live"}) {
            SCOPED_TRACE(mode);
            const fs::path out = Dir() / ("turns-" + mode + ".csv");
            const Outcome r = Host("--mode " + mode + " " + c.args + " " + Quoted(Write("in.csv", c.text)) +
                                   " -o " + Quoted(Dir() / "out.csv") + " --turns " + Quoted(out));
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(Slurp(out), c.turns);
        }
    }
}

// A newest-first file is computed oldest first and written in its own
// order: each line's state is that of the same row oldest first, and the
// turns, a list in time, are the same file. A file plugin-host wrote with
// --state, read again, has its state columns replaced, not doubled.
TEST_F(StateRunTest, NewestFirstAndWrittenAgain)
{
    const std::string oldest = WalkCsv(80);
    std::vector<std::string> rows = Lines(oldest);
    std::string newest = rows.front() + "\n";
    for (std::size_t i = rows.size() - 1; i > 0; --i)
        newest += rows[i] + "\n";
    const Outcome a = Host("--state " + Quoted(Write("oldest.csv", oldest)) + " --turns " + Quoted(Dir() / "a.csv"));
    const Outcome b = Host("--state " + Quoted(Write("newest.csv", newest)) + " --turns " + Quoted(Dir() / "b.csv"));
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;
    std::vector<std::string> reversed = Lines(b.out);
    std::reverse(reversed.begin() + 1, reversed.end());
    EXPECT_EQ(reversed, Lines(a.out));
    EXPECT_EQ(Slurp(Dir() / "b.csv"), Slurp(Dir() / "a.csv"));
    EXPECT_GT(Lines(Slurp(Dir() / "a.csv")).size(), 3u);

    const Outcome again = Host("--state " + Quoted(Write("again.csv", a.out)));
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, a.out);
}

// The state is the record's as the plug-in left it, never computed again: a
// plug-in that stores values of its own in the study's series has them
// written, and a bar its series do not cover has no state (nor turn), in
// batch and live alike.
TEST_F(StateRunTest, TheRecordAsThePlugInLeftIt)
{
    std::string rows = "Date,High,Low,Close\n";
    for (std::size_t i = 0; i < 12; ++i)
        rows += IsoDay(i) + ",11,9,10\n";
    const fs::path input = Write("in.csv", rows);
    std::string expected = "Date,High,Low,Close,ParCl,Position,Factor,NextStop,Extreme,Turn\n";
    std::string turns = "Time,Side,Stop,Close\n";
    for (std::size_t b = 0; b < 12; ++b) {
        const std::string n = std::to_string(b);
        expected += IsoDay(b) + ",11,9,10," + n;
        if (b >= 10) {
            expected += ",,,,,\n";
            continue;
        }
        const bool isLong = (b / 2) % 2 == 0;
        const bool turn = b > 0 && b % 2 == 0;
        // Position, then series 1 and 2, then 4 (long) or 5 (short).
        expected += std::string(isLong ? ",1," : ",-1,") + std::to_string(1000 + b) + "," +
                    std::to_string(2000 + b) + "," + std::to_string((isLong ? 4000 : 5000) + b) + "," +
                    (turn ? "1" : "0") + "\n";
        if (turn)
            turns += IsoDay(b) + "," + (isLong ? "long" : "short") + "," + n + ",10\n";
    }
    for (const std::string mode : {"batch", "live"}) {
        SCOPED_TRACE(mode);
        const Outcome r = Host("--mode " + mode + " --state --plugin " + Quoted(SAR_FAKE_STATE_PLUGIN) + " " +
                               Quoted(input) + " --turns " + Quoted(Dir() / "turns.csv"));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, expected);
        EXPECT_EQ(Slurp(Dir() / "turns.csv"), turns);
    }
}

// --turns is an output as the others are: standard output where the CSV
// goes elsewhere, refused where it names the input or another output (the
// files left as they were).
TEST_F(StateRunTest, TurnsAreAnOutputAsTheOthers)
{
    const std::string text = "Date,High,Low\n2024-01-02,5,5\n2024-01-03,5,5\n";
    const fs::path input = Write("in.csv", text);
    const Outcome toStdout = Host(Quoted(input) + " -o " + Quoted(Dir() / "out.csv") + " --turns -");
    EXPECT_EQ(toStdout.exitCode, 0) << toStdout.err;
    EXPECT_EQ(toStdout.out, "Time,Side,Stop,Close\n2024-01-03,short,5,\n");
    const fs::path kept = Write("kept.csv", "mine\n");
    for (const std::string& args : {"--turns " + Quoted(input), "-o " + Quoted(kept) + " --turns " + Quoted(kept),
                                   std::string("--turns -")}) {
        SCOPED_TRACE(args);
        const Outcome r = Host(Quoted(input) + " " + args);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Slurp(input), text);
        EXPECT_EQ(Slurp(kept), "mine\n");
    }
}

// A plug-in of another study keeps no such series in the record: --state
// and --turns are refused, naming the option, the plug-in and the series
// it lacks, and nothing is written. The study's own plug-in under another
// name has its state read as ever.
TEST_F(StateRunTest, APlugInWhoseStudyIsUnknown)
{
    const fs::path input = Write("walk.csv", WalkCsv(50));
    for (const std::string mode : {"batch", "live"})
        for (const std::string asked : {"--state", "--turns"}) {
            SCOPED_TRACE(mode + " " + asked);
            const fs::path out = Dir() / "out.csv";
            const fs::path turns = Dir() / "turns.csv";
            const Outcome r = Host("--mode " + mode + " --plugin " + Quoted(SAR_ONE_PAST_THE_END_PLUGIN) + " " +
                                   (asked == "--state" ? "--state --turns " : "--turns ") + Quoted(turns) + " -o " +
                                   Quoted(out) + " " + Quoted(input));
            EXPECT_EQ(r.exitCode, 1);
            std::string err = r.err;
            err.erase(std::remove(err.begin(), err.end(), '\r'), err.end());
            EXPECT_EQ(err, "plugin-host: error: " + asked + " with the plug-in '" + Native(SAR_ONE_PAST_THE_END_PLUGIN) +
                               "': the record holds no series \"/s_SAR,1/v1\" (the factor of the Parabolic SAR): the "
                               "plug-in keeps no such state, and plugin-host knows the state of that study alone\n");
            EXPECT_FALSE(fs::exists(out));
            EXPECT_FALSE(fs::exists(turns));
        }

    const fs::path folder = Dir() / "another name";
    fs::create_directories(folder);
    const fs::path plugin = fs::path(SAR_PLUGIN_PATH);
    const fs::path renamed = folder / ("MyStudy" + plugin.extension().string());
    fs::copy_file(plugin, renamed);
    fs::copy_file(SAR_SYSFUNCS_PATH, folder / fs::path(SAR_SYSFUNCS_PATH).filename());
    const Outcome own = Host("--state " + Quoted(input));
    const Outcome other = Host("--state --plugin " + Quoted(renamed) + " " + Quoted(input));
    EXPECT_EQ(other.exitCode, 0) << other.err;
    EXPECT_EQ(other.out, own.out);
}

#if !defined(_WIN32)
// Fed through a pipe a row at a time, the turns file grows as the bars
// close: after each row's line, it holds the turns of the bars before that
// row, and at the end of the feed the last bar's too.
TEST_F(StateRunTest, TurnsGrowAsBarsClose)
{
    const fs::path out = Dir() / "out.csv";
    const fs::path turns = Dir() / "turns.csv";
    Feed feed({"--mode", "live", "-", "-o", out.string(), "--turns", turns.string()});
    // Prices that never move: every bar after the first is a turn.
    feed.Send("Date,High,Low\n");
    const std::size_t bars = 6;
    for (std::size_t i = 0; i < bars; ++i) {
        feed.Send(IsoDay(i) + ",5,5\n");
        ASSERT_TRUE(WaitFor([&] { return Lines(Slurp(out)).size() == i + 2; })) << Slurp(out);
        // Bar i is forming; bars 1 to i - 1 are closed turns, after the
        // header.
        const std::size_t closed = i > 1 ? i - 1 : 0;
        EXPECT_TRUE(WaitFor([&] { return Lines(Slurp(turns)).size() == closed + 1; }))
            << "after row " << i << ":\n" << Slurp(turns);
    }
    feed.CloseInput();
    EXPECT_EQ(feed.Wait(), 0);
    const std::vector<std::string> written = Lines(Slurp(turns));
    ASSERT_EQ(written.size(), bars);
    EXPECT_EQ(written.back(), IsoDay(bars - 1) + ",short,5,");
}
#endif

} // namespace
