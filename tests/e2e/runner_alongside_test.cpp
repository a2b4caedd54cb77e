// Batch lines written while Execute runs: the real program, the output to a
// file (written alongside the plug-in) and through a real pipe (written after
// it, as before), byte for byte what the rows and the plots say; plug-ins
// that plot late, skip bars, plot a new name late or plot on a bar already
// written; the input's pages given back and read again.

#include "tests/support/HostRun.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace host_run;

namespace {

// Where two outputs part, for the message.
std::string Parting(const std::string& got, const std::string& want)
{
    std::size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i])
        ++i;
    const std::size_t from = want.rfind('\n', i == 0 ? 0 : i - 1);
    const std::size_t at = from == std::string::npos ? 0 : from + 1;
    return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size()) + "; got '" +
           got.substr(at, 80) + "' for '" + want.substr(at, 80) + "'";
}

class AlongsideTest : public RunnerTest {
protected:
    // plugin-host with `args` and standard output a real pipe, read to its end.
    Outcome HostThroughPipe(const std::string& args) const
    {
        const fs::path err = Dir() / "pipe-stderr.txt";
        const std::string command = "\"" + Native(SAR_PLUGIN_HOST) + "\" " + args + " 2> \"" + Native(err) + "\"";
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr)
            return {-1, "", "popen failed"};
        std::string out;
        char buffer[1 << 16];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        const int status = ::pclose(pipe);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out, Slurp(err)};
    }

    // The same run to a file (-o) and to a pipe; both must be `expected`.
    void ExpectBothWays(const std::string& args, const std::string& expected) const
    {
        const fs::path out = Dir() / "out.csv";
        const Outcome file = Host(args + " -o " + Quoted(out));
        ASSERT_EQ(file.exitCode, 0) << file.err;
        EXPECT_TRUE(Slurp(out) == expected) << "to a file, " << args << ": " << Parting(Slurp(out), expected);
        const Outcome piped = HostThroughPipe(args);
        ASSERT_EQ(piped.exitCode, 0) << piped.err;
        EXPECT_TRUE(piped.out == expected) << "through a pipe, " << args << ": " << Parting(piped.out, expected);
    }
};

// `rows` rows, every 997th without prices, `end` ending each line.
std::string Rows(std::size_t rows, const std::string& end = "\n")
{
    std::string text = "Timestamp,High,Low" + end;
    for (std::size_t i = 0; i < rows; ++i) {
        const double low = 100.0 + static_cast<double>(i % 1000) * 0.25;
        text += std::to_string(1000000000 + 60 * i) + "," +
                (i % 997 == 500 ? std::string(",") : std::to_string(low + 1.5) + "," + std::to_string(low));
        text += end;
    }
    return text;
}

// A number as plugin-host writes it: shortest round-trip.
std::string Number(double v)
{
    char buffer[32];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
}

// What the odd plug-in writes: each priced row's bar number as its value
// (`value(bar)` for the bar, nullptr: nothing), a second column from
// `lateFrom` on when given.
template <class Value>
std::string Expected(const std::string& input, Value value, long lateFrom = -1)
{
    std::string out;
    std::size_t begin = 0;
    long bar = 0;
    bool header = true;
    while (begin < input.size()) {
        const std::size_t end = input.find('\n', begin);
        const std::string line = input.substr(begin, end - begin);
        begin = end + 1;
        if (header) {
            out += line + ",Mid" + (lateFrom >= 0 ? ",Late" : "") + "\n";
            header = false;
            continue;
        }
        const bool priced = line.find(",,") == std::string::npos;
        out += line + ",";
        if (priced)
            out += value(bar);
        if (lateFrom >= 0)
            out += std::string(",") + (priced && bar >= lateFrom ? Number(static_cast<double>(-bar)) : "");
        out += "\n";
        bar += priced ? 1 : 0;
    }
    return out;
}

} // namespace

TEST_F(AlongsideTest, TheStudysOutputTheSameToAFileAndThroughAPipe)
{
    ExpectBothWays(Quoted(SAR_EXAMPLE_DATA), Slurp(SAR_EXAMPLE_REFERENCE));
    // Long enough that lines go out while Execute runs; rows without prices
    // among them; a byte-order mark and CRLF; the shared price files.
    std::vector<fs::path> inputs = {Write("long.csv", Rows(300000)),
                                    Write("crlf.csv", "\xEF\xBB\xBF" + Rows(100000, "\r\n"))};
    const fs::path shared = SAR_SHARED_DATA_DIR;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(shared, error))
        if (entry.path().extension() == ".csv")
            inputs.push_back(entry.path());
    for (const fs::path& input : inputs) {
        const Outcome piped = HostThroughPipe(Quoted(input));
        ASSERT_EQ(piped.exitCode, 0) << piped.err;
        ExpectBothWays(Quoted(input), piped.out);
    }
}

TEST_F(AlongsideTest, PlugInsThatPlotOddly)
{
    const std::string input = Rows(200000);
    const fs::path in = Write("in.csv", input);
    const auto number = [](long bar) { return Number(static_cast<double>(bar)); };
    struct Case {
        const char* what;
        std::string params;
        std::string expected;
    };
    const Case cases[] = {
        {"each bar plotted 5000 bars late", "--param 1 --param 0 --param 5000", Expected(input, number)},
        {"every third bar plotted", "--param 4", Expected(input, [](long bar) {
             return bar % 3 == 0 ? Number(static_cast<double>(bar)) : std::string();
         })},
        {"a second name from bar 150000", "--param 2 --param 150000", Expected(input, number, 150000)},
        {"bar 50000 plotted again at bar 150000", "--param 3 --param 150000 --param 100000",
         Expected(input, [](long bar) { return bar == 50000 ? std::string("-1") : Number(static_cast<double>(bar)); })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Before a plot on a bar written already, the plug-in waits until
        // that much of the output is in the file: the lines and the text
        // behind them are then out of memory, and must be had again.
        ::setenv("SAR_ODD_OUTPUT_DIR", Native(Dir()).c_str(), 1);
        ::setenv("SAR_ODD_OUTPUT_BYTES", "3000000", 1);
        const fs::path out = Dir() / "out.csv";
        const std::string args = "--plugin " + Quoted(SAR_ODD_PLOTS_PLUGIN) + " " + c.params + " " + Quoted(in);
        const Outcome file = Host(args + " -o " + Quoted(out));
        ::unsetenv("SAR_ODD_OUTPUT_DIR");
        ::unsetenv("SAR_ODD_OUTPUT_BYTES");
        ASSERT_EQ(file.exitCode, 0) << file.err;
        EXPECT_TRUE(Slurp(out) == c.expected) << "to a file: " << Parting(Slurp(out), c.expected);
        const Outcome piped = HostThroughPipe(args);
        ASSERT_EQ(piped.exitCode, 0) << piped.err;
        EXPECT_TRUE(piped.out == c.expected) << "through a pipe: " << Parting(piped.out, c.expected);
    }
}

TEST_F(AlongsideTest, AnInputChangedBeforeItMustBeReadAgain)
{
    const fs::path in = Write("in.csv", Rows(200000));
    const fs::path out = Write("out.csv", "the user's file\n");
    ::setenv("SAR_ODD_OUTPUT_DIR", Native(Dir()).c_str(), 1);
    ::setenv("SAR_ODD_OUTPUT_BYTES", "3000000", 1);
    ::setenv("SAR_ODD_TOUCH", Native(in).c_str(), 1);
    const Outcome r = Host("--plugin " + Quoted(SAR_ODD_PLOTS_PLUGIN) + " --param 5 --param 150000 --param 100000 " +
                           Quoted(in) + " -o " + Quoted(out));
    ::unsetenv("SAR_ODD_OUTPUT_DIR");
    ::unsetenv("SAR_ODD_OUTPUT_BYTES");
    ::unsetenv("SAR_ODD_TOUCH");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("plugin-host: error: cannot read '" + Native(in) +
                         "': it changed while plugin-host ran, and its text is needed again to write the output"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(Slurp(out), "the user's file\n");
}
