// Batch and live read, check and write rows through one pipeline: for every
// input shape they give the same bytes, and for a bad input the same exit
// status and the same message. Each input is run four ways through the real
// plugin-host: batch from the file, batch from standard input, live from the
// file and live from a real pipe.

#include "tests/support/HostRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#if !defined(_WIN32)
#  include <sys/wait.h>
#endif

namespace fs = std::filesystem;
using namespace host_run;

namespace {

class PipelineTest : public RunnerTest {
protected:
    // plugin-host reading `input` through a pipe (a shell's `cat file |`).
    Outcome Piped(const std::string& args, const fs::path& input) const
    {
        const fs::path out = Dir() / "stdout.txt";
        const fs::path err = Dir() / "stderr.txt";
#if defined(_WIN32)
        std::string command = "type " + Quoted(input) + " | ";
#else
        std::string command = "cat " + Quoted(input) + " | ";
#endif
        command += "\"" + Native(SAR_PLUGIN_HOST) + "\" " + args + " > \"" + Native(out) + "\" 2> \"" + Native(err) + "\"";
#if defined(_WIN32)
        command = "\"" + command + "\"";
        const int code = std::system(command.c_str());
#else
        const int status = std::system(command.c_str());
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
        return Outcome{code, Slurp(out), Slurp(err)};
    }
};

// Prices that walk a little, one row a day, each row made by `row`.
template <class Row>
std::string Rows(std::string header, std::size_t count, Row row)
{
    for (std::size_t i = 0; i < count; ++i)
        header += row(i);
    return header;
}

std::string Day(std::size_t i)
{
    return IsoDay(8766 + i); // from 2024-01-01
}

std::string Price(std::size_t i, double base)
{
    return std::to_string(base + static_cast<double>((i * 7) % 11) - static_cast<double>((i * 3) % 5)).substr(0, 5);
}

// Every input shape, and the bad inputs both ways refuse alike.
struct Case {
    const char* what;
    std::string text;
    std::string args;
    // Nonzero: a bad input, refused alike with this status.
    int exitCode = 0;
};

std::vector<Case> Cases()
{
    const auto plain = [](std::size_t i) { return Day(i) + "," + Price(i, 20) + "," + Price(i, 10) + "\n"; };
    return {
        {"plain", Rows("Date,High,Low\n", 30, plain), ""},
        {"quoted fields", "Date,High,Low,Note\n\"2024-01-02\",10,9,\"a\"\n\"2024-01-03\",11,10,\"b, c\"\n"
                          "2024-01-04,\"12\",11,\"say \"\"hi\"\"\"\n", ""},
        {"a quoted line break", "Date,High,Low,Note\n2024-01-02,10,9,\"two\nlines\"\n2024-01-03,11,10,x\n", ""},
        {"a byte-order mark", "\xEF\xBB\xBF" + Rows("Date,High,Low\n", 5, plain), ""},
        {"CRLF", "Date,High,Low\r\n2024-01-02,10,9\r\n2024-01-03,11,10\r\n2024-01-04,12,11\r\n", ""},
        {"CR", "Date,High,Low\r2024-01-02,10,9\r2024-01-03,11,10\r", ""},
        {"no line end at the end", "Date,High,Low\n2024-01-02,10,9\n2024-01-03,11,10", ""},
        {"blank lines", "Date,High,Low\n\n2024-01-02,10,9\n \n2024-01-03,11,10\n\n", ""},
        {"semicolons", "Date;High;Low;Close\n2024-01-02;10;9;9.5\n2024-01-03;11;10;10.5\n", ""},
        {"decimal commas", "Date;High;Low\n2024-01-02;10,5;9,25\n2024-01-03;11,75;10\n", "--decimal-comma"},
        {"tabs", "Date\tHigh\tLow\n2024-01-02\t10\t9\n2024-01-03\t11\t10\n", ""},
        {"rows without prices", "Date,High,Low\n2024-01-01,,\n2024-01-02,10,9\n2024-01-03,null,NULL\n"
                                "2024-01-04,12,11\n2024-01-05,,\n", ""},
        {"a column the plot replaces", "Date,High,Low,ParCl\n\"2024-01-02\",10,9,old\n2024-01-03,11,10,old\n", ""},
        {"more row warnings than are shown", Rows("Date,Open,High,Low\n", 30, [](std::size_t i) {
             return Day(i) + ",99," + Price(i, 20) + "," + Price(i, 10) + "\n";
         }), ""},
        {"row warnings and rows without prices", "Date,Open,High,Low\n2024-01-02,99,10,9\n2024-01-03,,,\n"
                                                 "2024-01-04,10.5,11,10\n", ""},
        {"headerless", Rows("", 10, [](std::size_t i) {
             return Day(i) + "," + Price(i, 15) + "," + Price(i, 20) + "," + Price(i, 10) + "," + Price(i, 15) + "\n";
         }), ""},
        {"headerless, a byte-order mark", "\xEF\xBB\xBF\"2024-01-02\",9,10\n2024-01-03,10,11\n", "--header Date,Low,High"},
        {"headerless, named", "2024-01-02,9,10\n2024-01-03,10,11\n", "--header Date,Low,High"},
        {"headerless, asked for a header row", "2024-01-02,9,10\n2024-01-03,10,11\n", "--header Date,Low,High --output-header"},
        {"yfinance header", Rows("Price,Close,High,Low,Open,Volume\nTicker,X,X,X,X,X\nDate,,,,,\n", 10, [](std::size_t i) {
             return Day(i) + "," + Price(i, 15) + "," + Price(i, 20) + "," + Price(i, 10) + "," + Price(i, 15) + ",0\n";
         }), ""},
        {"one symbol of several", "Symbol,Date,High,Low\nA,2024-01-02,10,9\nB,2024-01-02,5,4\nA,2024-01-03,11,10\n",
         "--symbol a"},
        {"no time column", "High,Low\n10,9\n11,10\n10,10\n", ""},
        // Bad inputs: the same status and message.
        {"a step back", "Date,High,Low\n2024-01-02,10,9\n2024-01-03,11,10\n2024-01-01,12,11\n", "", 2},
        {"a step back in a row without prices", "Date,High,Low\n2024-01-02,10,9\n2024-01-03,11,10\n2024-01-01,,\n"
                                                 "2024-01-04,12,11\n",
         "", 2},
        {"a bad number", "Date,High,Low\n2024-01-02,10,9\n2024-01-03,1x,10\n", "", 2},
        {"an unclosed quote", "Date,High,Low\n2024-01-02,10,9\n\"2024-01-03,11,10\n", "", 2},
        {"too few fields", "Date,High,Low\n2024-01-02,10,9\n2024-01-03,11\n", "", 2},
        {"a header without rows", "Date,High,Low\n\n", "", 2},
        {"no row with prices", "Date,High,Low\n2024-01-02,,\n", "", 2},
        {"an empty file", "", "", 2},
        {"blank lines only", "\n \r\n", "", 2},
        {"no High column", "Date,Peak,Low\n2024-01-02,10,9\n", "", 2},
        {"no row of the symbol", "Symbol,Date,High,Low\nA,2024-01-02,10,9\n", "--symbol b", 2},
    };
}

TEST_F(PipelineTest, BatchAndLiveGiveTheSameBytes)
{
    const std::vector<Case> cases = Cases();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path input = Write("in.csv", c.text);
        const Outcome batch = Host("--mode batch " + c.args + " " + Quoted(input));
        const Outcome batchStdin = Host("--mode batch " + c.args + " -", input.string());
        const Outcome live = Host("--mode live " + c.args + " " + Quoted(input));
        const Outcome piped = Piped("--mode live " + c.args + " -", input);
        EXPECT_EQ(batch.exitCode, c.exitCode) << batch.err;
        if (c.exitCode == 0) {
            EXPECT_NE(batch.out, "");
        }
        for (const Outcome* o : {&batchStdin, &live, &piped}) {
            const char* how = o == &batchStdin ? "batch from standard input" : o == &live ? "live from the file"
                                                                                         : "live from a pipe";
            SCOPED_TRACE(how);
            EXPECT_EQ(o->exitCode, batch.exitCode) << o->err;
            // A bad input's rows before the fault may have gone out live.
            if (c.exitCode == 0) {
                EXPECT_EQ(o->out, batch.out);
            }
        }
        // The same words, naming the file or standard input.
        EXPECT_EQ(live.err, batch.err);
        EXPECT_EQ(piped.err, batchStdin.err);
    }
}

// With the study's state in each line and its turns in a file, every input
// shape gives the same bytes in batch and live, from the file, a pipe and
// tick by tick.
TEST_F(PipelineTest, StateAndTurnsTheSameInBatchAndLive)
{
    for (const Case& c : Cases()) {
        if (c.exitCode != 0)
            continue;
        SCOPED_TRACE(c.what);
        const fs::path input = Write("in.csv", c.text);
        const auto run = [&](const std::string& how, const std::string& turns, bool piped) {
            const std::string args = how + " --state " + c.args + " --turns " + Quoted(Dir() / turns) + " ";
            return piped ? Piped(args + "-", input) : Host(args + Quoted(input));
        };
        const Outcome batch = run("--mode batch", "batch.csv", false);
        ASSERT_EQ(batch.exitCode, 0) << batch.err;
        const std::string turns = Slurp(Dir() / "batch.csv");
        EXPECT_NE(turns, "");
        for (const auto& [how, piped] : {std::pair<std::string, bool>{"--mode live", false},
                                        std::pair<std::string, bool>{"--mode live", true},
                                        std::pair<std::string, bool>{"--mode live --ticks 2", false}}) {
            SCOPED_TRACE(how + (piped ? " from a pipe" : " from the file"));
            const Outcome live = run(how, "live.csv", piped);
            EXPECT_EQ(live.exitCode, 0) << live.err;
            EXPECT_EQ(live.out, batch.out);
            EXPECT_EQ(Slurp(Dir() / "live.csv"), turns);
        }
    }
}

} // namespace
