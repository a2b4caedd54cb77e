// plugin-host following a live feed through a real pipe: each output line
// comes before the next input line is sent; updates of a forming bar; a
// step back in time mid-stream; SIGTERM mid-stream; a growing file, with
// the charts and the output file on disk following it.

#include "tests/support/Compress.h"
#include "tests/support/CsvText.h"
#include "tests/support/Feed.h"
#include "tests/support/HostRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#  include <csignal>
#  include <fcntl.h>
#  include <poll.h>
#  include <sys/ioctl.h>
#  include <sys/wait.h>
#  include <unistd.h>
#endif

namespace fs = std::filesystem;
using namespace host_run;

namespace {

using LiveTest = RunnerTest;

#if !defined(_WIN32)
// An SVG read by an XML parser (xmllint, on a copy in `scratch`): the text
// of each <text> element, or what the parser found wrong.
struct SvgRead {
    std::vector<std::string> texts;
    std::string error;
};

SvgRead ReadSvg(const std::string& svg, const fs::path& scratch)
{
    SvgRead read;
    const fs::path copy = scratch / "read.svg";
    const fs::path log = scratch / "xmllint.txt";
    Spit(copy, svg);
    if (std::system((Quoted(SAR_XMLLINT) + " --noout " + Quoted(copy) + " 2> " + Quoted(log)).c_str()) != 0) {
        read.error = "xmllint: " + Slurp(log);
        return read;
    }
    for (std::size_t at = svg.find("<text"); at != std::string::npos; at = svg.find("<text", at + 1)) {
        const std::size_t open = svg.find('>', at);
        const std::size_t close = svg.find("</text>", open);
        if (close == std::string::npos)
            break;
        read.texts.push_back(svg.substr(open + 1, close - open - 1));
    }
    return read;
}
#endif

// A run that fails or stops before its first output line leaves the file
// named with -o as it was, and no temporary file.
TEST_F(LiveTest, OutputFileKeptUntilTheFirstLine)
{
    struct Case {
        const char* name;
        std::string input;
    };
    for (const Case& c : {Case{"an empty file", ""}, Case{"a header without rows", "Date,High,Low\n"},
                          Case{"no High column", "Date,Low\n2024-01-02,9\n"},
                          Case{"a bad first row", "Date,High,Low\n2024-01-02,x,9\n"}}) {
        SCOPED_TRACE(c.name);
        const fs::path output = Write("out.csv", "the old contents\n");
        const Outcome r = Host("--mode live " + Quoted(Write("in.csv", c.input)) + " -o " + Quoted(output));
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_EQ(Slurp(output), "the old contents\n");
        for (const auto& e : fs::directory_iterator(Dir()))
            EXPECT_EQ(e.path().string().find(".tmp-"), std::string::npos) << e.path();
    }
}

// Updates of a forming bar: a line each, and the last update of every bar
// gives what a batch run on the final bars gives.
TEST_F(LiveTest, UpdatesOfAFormingBar)
{
    const std::string feed = "Date,High,Low\n"
                             "2024-01-02 09:30,10,9\n"
                             "2024-01-02 09:31,10.4,9.6\n"
                             "2024-01-02 09:31,10.9,9.6\n" // the 09:31 bar moves
                             "2024-01-02 09:31,11,9.5\n"
                             "2024-01-02 09:32,11.2,10.5\n"
                             "2024-01-02 09:33,10.8,8\n"
                             "2024-01-02 09:33,10.9,7.5\n";
    const std::string final = "Date,High,Low\n"
                              "2024-01-02 09:30,10,9\n"
                              "2024-01-02 09:31,11,9.5\n"
                              "2024-01-02 09:32,11.2,10.5\n"
                              "2024-01-02 09:33,10.9,7.5\n";
    const Outcome batch = Host(Quoted(Write("final.csv", final)));
    ASSERT_EQ(batch.exitCode, 0) << batch.err;
    const std::vector<std::string> expected = Lines(batch.out);
    for (const std::string& ticks : {std::string(), std::string(" --ticks 3")}) {
        SCOPED_TRACE(ticks);
        const Outcome live = Host("--mode live" + ticks + " -", Write("feed.csv", feed).string());
        ASSERT_EQ(live.exitCode, 0) << live.err;
        const std::vector<std::string> lines = Lines(live.out);
        ASSERT_EQ(lines.size(), 8u) << live.out; // the header and one line per row
        EXPECT_EQ(lines[0], expected[0]);
        // The last line of each bar is the batch line of that bar.
        EXPECT_EQ(lines[1], expected[1]);
        EXPECT_EQ(lines[4], expected[2]);
        EXPECT_EQ(lines[5], expected[3]);
        EXPECT_EQ(lines[7], expected[4]);
    }
}

// A step back in time mid-stream ends the run with exit 2 naming the line;
// the lines written before it stay, complete, in the file asked for too.
TEST_F(LiveTest, StepBackMidStream)
{
    const fs::path input = Write("feed.csv", "Date,High,Low\n2024-01-02,10,9\n2024-01-03,11,10\n2024-01-04,12,11\n"
                                             "2024-01-03,12,11\n2024-01-05,12,11\n");
    const fs::path output = Dir() / "out.csv";
    const Outcome r = Host("--mode live " + Quoted(input) + " -o " + Quoted(output));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("feed.csv:5: the time '2024-01-03' is earlier than '2024-01-04' on line 4"),
              std::string::npos)
        << r.err;
    const Outcome before = Host(Quoted(Write("before.csv", "Date,High,Low\n2024-01-02,10,9\n2024-01-03,11,10\n2024-01-04,12,11\n")));
    EXPECT_EQ(Slurp(output), before.out);

    // Newest first cannot be followed: the hint says what to do.
    const Outcome newest = Host("--mode live " + Quoted(Write("newest.csv", "Date,High,Low\n2024-01-03,10,9\n2024-01-02,11,10\n")));
    EXPECT_EQ(newest.exitCode, 2);
    EXPECT_NE(newest.err.find("use --mode batch"), std::string::npos) << newest.err;
}

// Every line end a file may have, in live mode as in batch: the same lines,
// ended as the input's are, from a file and from a pipe.
TEST_F(LiveTest, LineEnds)
{
    const std::string rows = "Date,High,Low\n2024-01-02,10,9\n2024-01-03,11,10\n2024-01-04,12,11\n2024-01-05,11.5,10\n";
    const Outcome lf = Host(Quoted(Write("lf.csv", rows)));
    ASSERT_EQ(lf.exitCode, 0) << lf.err;
    const auto ended = [](const std::string& text, const std::string& eol) {
        std::string out;
        for (const char c : text)
            out += c == '\n' ? eol : std::string(1, c);
        return out;
    };
    for (const std::string eol : {"\r", "\r\n", "\n"}) {
        SCOPED_TRACE(eol == "\r" ? "CR" : eol == "\r\n" ? "CRLF" : "LF");
        const fs::path input = Write("in.csv", ended(rows, eol));
        const Outcome batch = Host(Quoted(input));
        ASSERT_EQ(batch.exitCode, 0) << batch.err;
        EXPECT_EQ(batch.out, ended(lf.out, eol));
        for (const std::string& how : {std::string("a file"), std::string("standard input")}) {
            SCOPED_TRACE(how);
            const Outcome live = how == "a file" ? Host("--mode live " + Quoted(input)) : Host("--mode live -", input.string());
            ASSERT_EQ(live.exitCode, 0) << live.err;
            EXPECT_EQ(live.out, batch.out);
        }
    }
}

// Updates of a forming bar, by a plug-in that leaves m_curBar one past the
// last bar: the host starts each update on the forming bar all the same.
TEST_F(LiveTest, UpdatesDoNotRelyOnWhereThePluginLeftTheBar)
{
    const std::string feed = "Date,High,Low\n"
                             "2024-01-02 09:30,10,9\n"
                             "2024-01-02 09:31,10.5,9.5\n"
                             "2024-01-02 09:31,11,9.5\n" // the 09:31 bar moves
                             "2024-01-02 09:32,12,11\n"
                             "2024-01-02 09:32,12,10\n";
    const std::vector<std::string> mids = {"9.5", "10", "10.25", "11.5", "11"};
    const std::string plugin = "--plugin " + Quoted(SAR_ONE_PAST_THE_END_PLUGIN) + " ";
    for (const std::string& args : {std::string("--mode live"), std::string("--mode live --ticks 1"),
                                    std::string("--mode live --ticks 4"), std::string("--mode batch")}) {
        SCOPED_TRACE(args);
        const std::string text = args == "--mode batch" ? "Date,High,Low\n2024-01-02 09:30,10,9\n2024-01-02 09:31,11,9.5\n"
                                                          "2024-01-02 09:32,12,10\n"
                                                        : feed;
        const Outcome r = Host(plugin + args + " " + Quoted(Write("feed.csv", text)));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<std::string> lines = Lines(r.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], "Date,High,Low,Mid");
        std::vector<std::string> values;
        for (std::size_t i = 1; i < lines.size(); ++i)
            values.push_back(lines[i].substr(lines[i].rfind(',') + 1));
        const std::vector<std::string> batchMids = {"9.5", "10.25", "11"};
        EXPECT_EQ(values, args == "--mode batch" ? batchMids : mids);
    }
}

#if !defined(_WIN32)

// Each output line comes before the next input line is sent.
TEST_F(LiveTest, EachLineBeforeTheNextRow)
{
    Feed feed({"--mode", "live", "-"});
    feed.Send("Date,High,Low\n2024-01-02,10,9\n");
    EXPECT_EQ(feed.ReadLine(), "Date,High,Low,ParCl");
    EXPECT_EQ(feed.ReadLine(), "2024-01-02,10,9,9");
    feed.Send("2024-01-03,11,10\n");
    EXPECT_EQ(feed.ReadLine(), "2024-01-03,11,10,9");
    feed.Send("2024-01-03,12,10\n"); // an update of the forming bar
    EXPECT_EQ(feed.ReadLine(), "2024-01-03,12,10,9");
    feed.CloseInput();
    EXPECT_EQ(feed.Rest(), "");
    EXPECT_EQ(feed.Wait(), 0);
}

// Rows sent in bursts, each burst at hand at once: the run may let a burst's
// lines gather while it reads its rows, but every one of them is out before
// it waits for the next burst, which is sent only once they have all come
// (a line kept back fails the wait for it). Bursts from one row to several
// reads' worth; the lines are the batch run's, with and without --ticks.
TEST_F(LiveTest, EveryLineOfABurstBeforeTheRunWaits)
{
    const std::vector<std::size_t> bursts = {1, 2, 5, 1200, 1, 700, 3};
    std::vector<std::string> rows;
    for (std::size_t i = 0; rows.size() < 1912; ++i) {
        using namespace std::chrono;
        const year_month_day day{sys_days{year{2020} / 1 / 1} + days{i}};
        char row[64];
        const double low = 100.0 + static_cast<double>((i * 37) % 61) / 4.0;
        const double high = low + 0.25 + static_cast<double>((i * 11) % 13) / 8.0;
        if (i % 97 == 50) // a day without prices
            std::snprintf(row, sizeof row, "%04d-%02u-%02u,,\n", static_cast<int>(day.year()),
                          static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
        else
            std::snprintf(row, sizeof row, "%04d-%02u-%02u,%.3f,%.2f\n", static_cast<int>(day.year()),
                          static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()), high, low);
        rows.emplace_back(row);
    }
    std::string all = "Date,High,Low\n";
    for (const std::string& r : rows)
        all += r;
    const Outcome batch = Host(Quoted(Write("all.csv", all)));
    ASSERT_EQ(batch.exitCode, 0) << batch.err;
    const std::vector<std::string> expected = Lines(batch.out);
    ASSERT_EQ(expected.size(), rows.size() + 1);

    for (const char* ticks : {"0", "3"}) {
        SCOPED_TRACE(std::string("--ticks ") + ticks);
        Feed feed({"--mode", "live", "--ticks", ticks, "-"});
        feed.Send("Date,High,Low\n");
        std::size_t next = 0;
        for (const std::size_t n : bursts) {
            std::string burst;
            for (std::size_t k = next; k < next + n; ++k)
                burst += rows[k];
            feed.Send(burst);
            if (next == 0) {
                ASSERT_EQ(feed.ReadLine(), expected[0]);
            }
            for (std::size_t k = next; k < next + n; ++k)
                ASSERT_EQ(feed.ReadLine(), expected[k + 1]) << "row " << k << ", burst of " << n;
            next += n;
        }
        ASSERT_EQ(next, rows.size());
        feed.CloseInput();
        EXPECT_EQ(feed.Rest(), "");
        EXPECT_EQ(feed.Wait(), 0);
    }
}

// A warning about a row comes after the lines of the rows before it, where
// both go to one pipe, however many rows the run has at hand at once.
TEST_F(LiveTest, WarningsInOrderWithTheLines)
{
    const std::string input = "Date,Open,High,Low\n2024-01-02,9.5,10,9\n2024-01-03,10.5,11,10\n2024-01-04,20,12,11\n"
                              "2024-01-05,12,13,11\n";
    const Outcome batch = Host(Quoted(Write("batch.csv", input)));
    ASSERT_EQ(batch.exitCode, 0) << batch.err;
    const std::vector<std::string> lines = Lines(batch.out);
    ASSERT_EQ(lines.size(), 5u);
    Feed feed({"--mode", "live", "-"}, "/dev/stdout"); // standard error into the same pipe
    feed.Send(input);
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_EQ(feed.ReadLine(), lines[k]);
    EXPECT_EQ(feed.ReadLine().rfind("plugin-host: warning: <stdin>:4: Open 20 lies outside High-Low", 0), 0u);
    for (std::size_t k = 3; k < 5; ++k)
        EXPECT_EQ(feed.ReadLine(), lines[k]);
    feed.CloseInput();
    EXPECT_EQ(feed.Rest(), "");
    EXPECT_EQ(feed.Wait(), 0);
}

// A compressed feed is decompressed as it comes: each row's line before the
// next row is sent (the sender flushes its compressor after each row).
TEST_F(LiveTest, CompressedFeedRowByRow)
{
    const std::vector<std::string> rows = {"Date,High,Low\n", "2024-01-02,10,9\n", "2024-01-03,11,10\n",
                                           "2024-01-03,12,10\n", "2024-01-04,12.5,11\n"};
    const std::vector<std::string> lines = {"Date,High,Low,ParCl", "2024-01-02,10,9,9", "2024-01-03,11,10,9",
                                            "2024-01-03,12,10,9", "2024-01-04,12.5,11,9"};
    struct Format {
        const char* name;
        std::function<std::string(const std::string&, bool)> add;
    };
    std::vector<Format> formats;
#  if defined(SAR_HAVE_ZLIB)
    auto gzip = std::make_shared<packed::GzipWriter>();
    formats.push_back({"gzip", [gzip](const std::string& t, bool last) { return gzip->Add(t, last); }});
#  endif
#  if defined(SAR_HAVE_ZSTD)
    auto zstd = std::make_shared<packed::ZstdWriter>();
    formats.push_back({"zstd", [zstd](const std::string& t, bool last) { return zstd->Add(t, last); }});
#  endif
    if (formats.empty())
        GTEST_SKIP() << "this build has neither gzip nor zstd";
    for (const Format& f : formats) {
        SCOPED_TRACE(f.name);
        Feed feed({"--mode", "live", "-"});
        feed.Send(f.add(rows[0] + rows[1], false));
        EXPECT_EQ(feed.ReadLine(), lines[0]);
        EXPECT_EQ(feed.ReadLine(), lines[1]);
        for (std::size_t i = 2; i < rows.size(); ++i) {
            feed.Send(f.add(rows[i], false));
            EXPECT_EQ(feed.ReadLine(), lines[i]);
        }
        feed.Send(f.add("", true));
        feed.CloseInput();
        EXPECT_EQ(feed.Rest(), "");
        EXPECT_EQ(feed.Wait(), 0);
    }
}

// SIGTERM while a compressed feed waits for more: the run ends cleanly
// with the lines written so far (for a ZIP, before its file's first row
// came, nothing but the signal's status).
TEST_F(LiveTest, SigtermInACompressedFeed)
{
    const std::string csv = "Date,High,Low\n2024-01-02,10,9\n2024-01-03,11,10\n";
    struct Case {
        const char* name;
        std::string first; // what is sent before the signal
        std::string lines; // what comes out
    };
    std::vector<Case> cases;
#  if defined(SAR_HAVE_ZLIB)
    packed::GzipWriter gzip;
    cases.push_back({"gzip", gzip.Add(csv), "Date,High,Low,ParCl\n2024-01-02,10,9,9\n2024-01-03,11,10,9\n"});
#  endif
#  if defined(SAR_HAVE_ZSTD)
    packed::ZstdWriter zstd;
    cases.push_back({"zstd", zstd.Add(csv), "Date,High,Low,ParCl\n2024-01-02,10,9,9\n2024-01-03,11,10,9\n"});
#  endif
#  if defined(SAR_HAVE_LIBARCHIVE)
    const std::string zip = packed::Zip({{"a.csv", csv}});
    cases.push_back({"ZIP", zip.substr(0, 20), ""});
#  endif
    if (cases.empty())
        GTEST_SKIP() << "this build reads no compressed input";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Feed feed({"--mode", "live", "-"});
        feed.Send(c.first);
        std::string out;
        for (std::size_t n = 0; n < 3 && !c.lines.empty(); ++n)
            out += feed.ReadLine() + "\n";
        feed.WaitUntilReading();
        feed.Signal(SIGTERM);
        EXPECT_EQ(feed.Wait(), 128 + SIGTERM);
        EXPECT_EQ(out + feed.Rest(), c.lines);
    }
}

#  if defined(SAR_HAVE_LIBARCHIVE)
// A ZIP through a pipe: its one file read as it comes; a second file there
// ends the run with the lines of the first kept and the files listed.
TEST_F(LiveTest, ZipThroughAPipe)
{
    const std::string csv = "Date,High,Low\n2024-01-02,10,9\n2024-01-03,11,10\n";
    for (const bool several : {false, true}) {
        SCOPED_TRACE(several ? "two files" : "one file");
        std::vector<std::pair<std::string, std::string>> members = {{"a.csv", csv}};
        if (several)
            members.push_back({"b.csv", csv});
        Feed feed({"--mode", "live", "-"});
        feed.Send(packed::Zip(members));
        feed.CloseInput();
        EXPECT_EQ(feed.Rest(), "Date,High,Low,ParCl\n2024-01-02,10,9,9\n2024-01-03,11,10,9\n");
        EXPECT_EQ(feed.Wait(), several ? 2 : 0);
    }
}
#  endif

// SIGTERM mid-stream: the lines written are complete, the chart shows the
// bars seen, no temporary file stays, the status is 128 + 15.
TEST_F(LiveTest, SigtermMidStream)
{
    const fs::path chart = Dir() / "chart.svg";
    const fs::path csv = Dir() / "out.csv";
    for (const bool toFile : {false, true}) {
        SCOPED_TRACE(toFile ? "-o file" : "standard output");
        std::vector<std::string> args = {"--mode", "live", "-", "--svg", chart.string()};
        if (toFile) {
            args.push_back("-o");
            args.push_back(csv.string());
        }
        Feed feed(args);
        feed.Send("Date,High,Low\n2024-01-02,10,9\n2024-01-03,11,10\n");
        if (!toFile) {
            EXPECT_EQ(feed.ReadLine(), "Date,High,Low,ParCl");
            EXPECT_EQ(feed.ReadLine(), "2024-01-02,10,9,9");
            EXPECT_EQ(feed.ReadLine(), "2024-01-03,11,10,9");
        } else {
            // The rows are in once the file holds their lines.
            EXPECT_TRUE(WaitFor([&] { return Lines(Slurp(csv)).size() == 3; }));
        }
        feed.Send("2024-01-04,1"); // half a row, never finished
        feed.Signal(SIGTERM);
        EXPECT_EQ(feed.Wait(), 128 + SIGTERM);
        EXPECT_EQ(feed.Rest(), "");
        if (toFile) {
            EXPECT_EQ(Slurp(csv), "Date,High,Low,ParCl\n2024-01-02,10,9,9\n2024-01-03,11,10,9\n");
        }
        const std::string svg = Slurp(chart);
        EXPECT_EQ(svg.rfind("<svg", 0), 0u);
        EXPECT_NE(svg.find("</svg>"), std::string::npos);
        for (const auto& e : fs::directory_iterator(Dir()))
            EXPECT_EQ(e.path().string().find(".tmp-"), std::string::npos) << e.path();
    }
}

// --follow reads what is appended to the file, as tail -f does, until
// interrupted.
TEST_F(LiveTest, FollowsAGrowingFile)
{
    const fs::path file = Write("growing.csv", "Date,High,Low\n2024-01-02,10,9\n");
    Feed feed({"--mode", "live", "--follow", file.string()});
    EXPECT_EQ(feed.ReadLine(), "Date,High,Low,ParCl");
    EXPECT_EQ(feed.ReadLine(), "2024-01-02,10,9,9");
    {
        std::ofstream append(file, std::ios::app | std::ios::binary);
        append << "2024-01-03,11,10\n";
    }
    EXPECT_EQ(feed.ReadLine(), "2024-01-03,11,10,9");
    feed.Signal(SIGINT);
    EXPECT_EQ(feed.Wait(), 128 + SIGINT);
}

// A growing gzip or zstd file, followed: what is appended (flushed) is
// read.
TEST_F(LiveTest, FollowsAGrowingCompressedFile)
{
    struct Format {
        const char* name;
        std::function<std::string(const std::string&)> add;
    };
    std::vector<Format> formats;
#  if defined(SAR_HAVE_ZLIB)
    auto gzip = std::make_shared<packed::GzipWriter>();
    formats.push_back({"gzip", [gzip](const std::string& t) { return gzip->Add(t); }});
#  endif
#  if defined(SAR_HAVE_ZSTD)
    auto zstd = std::make_shared<packed::ZstdWriter>();
    formats.push_back({"zstd", [zstd](const std::string& t) { return zstd->Add(t); }});
#  endif
    if (formats.empty())
        GTEST_SKIP() << "this build has neither gzip nor zstd";
    for (const Format& f : formats) {
        SCOPED_TRACE(f.name);
        const fs::path file = Write(std::string("growing.") + f.name, f.add("Date,High,Low\n2024-01-02,10,9\n"));
        Feed feed({"--mode", "live", "--follow", file.string()});
        EXPECT_EQ(feed.ReadLine(), "Date,High,Low,ParCl");
        EXPECT_EQ(feed.ReadLine(), "2024-01-02,10,9,9");
        {
            std::ofstream append(file, std::ios::app | std::ios::binary);
            append << f.add("2024-01-03,11,10\n");
        }
        EXPECT_EQ(feed.ReadLine(), "2024-01-03,11,10,9");
        feed.Signal(SIGINT);
        EXPECT_EQ(feed.Wait(), 128 + SIGINT);
    }
}

// --follow by name, as tail -F: a file truncated, renamed and created again,
// replaced by a rename over it, deleted and created again. Each change is
// said in a warning; the new file is read from its start, its header again;
// its rows must go on from the last bar in time.
class FollowTest : public LiveTest {
protected:
    void SetUp() override
    {
        LiveTest::SetUp();
        m_file = Write("prices.csv", "Date,High,Low\n2024-01-02,10,9\n2024-01-03,11,10\n");
        m_errors = Dir() / "errors.txt";
        m_feed = std::make_unique<Feed>(std::vector<std::string>{"--mode", "live", "--follow", m_file.string()},
                                        m_errors);
        EXPECT_EQ(m_feed->ReadLine(), "Date,High,Low,ParCl");
        EXPECT_EQ(m_feed->ReadLine(), "2024-01-02,10,9,9");
        EXPECT_EQ(m_feed->ReadLine(), "2024-01-03,11,10,9");
    }

    // The lines a batch run writes for `rows` (without the header).
    std::vector<std::string> Batch(const std::string& rows) const
    {
        const Outcome r = Host(Quoted(Write("batch.csv", "Date,High,Low\n" + rows)));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::string> lines = Lines(r.out);
        lines.erase(lines.begin());
        return lines;
    }

    // Standard error once it holds `text`.
    std::string ErrorsWith(const std::string& text) const
    {
        std::string errors;
        EXPECT_TRUE(WaitFor([&] { return (errors = Slurp(m_errors)).find(text) != std::string::npos; }))
            << "no '" << text << "' in: " << errors;
        return errors;
    }

    // Once the program has read the file to its end.
    void ReadToTheEnd() const
    {
        const auto size = fs::file_size(m_file);
        EXPECT_TRUE(WaitFor([&] {
            std::error_code error;
            for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(m_feed->Pid()) + "/fd", error)) {
                if (fs::read_symlink(e.path(), error) != m_file)
                    continue;
                const std::string info = Slurp("/proc/" + std::to_string(m_feed->Pid()) + "/fdinfo/" +
                                               e.path().filename().string());
                if (info.rfind("pos:\t" + std::to_string(size) + "\n", 0) == 0)
                    return true;
            }
            return false;
        }));
    }

    void Replace(const std::string& text) const
    {
        const fs::path next = Write("next.csv", text);
        fs::rename(next, m_file);
    }

    fs::path m_file;
    fs::path m_errors;
    std::unique_ptr<Feed> m_feed;
};

TEST_F(FollowTest, TruncatedOrRewritten)
{
    const std::string old = "2024-01-02,10,9\n2024-01-03,11,10\n";
    // Half a row, never finished: left out with a warning.
    { std::ofstream(m_file, std::ios::app | std::ios::binary) << "2024-01-04,1"; }
    ReadToTheEnd();
    // Written again, shorter than what was read: a truncation.
    m_feed->WhileStopped([&] { Spit(m_file, "Date,High,Low\n2024-01-04,12,11\n"); });
    EXPECT_EQ(m_feed->ReadLine(), Batch(old + "2024-01-04,12,11\n")[2]);
    std::string errors = ErrorsWith("prices.csv: the file was truncated (to 31 bytes, fewer than the 59 already read); "
                                    "reading it again from its start");
    EXPECT_NE(errors.find("prices.csv:4: the line was not finished when the file was truncated; it is left out"),
              std::string::npos)
        << errors;

    // Written again, longer than what was read: read on at the old offset,
    // this would make bars of pieces of rows. The new rows start before the
    // last bar: the run ends, the lines written stay.
    ReadToTheEnd();
    m_feed->WhileStopped([&] {
        Spit(m_file, "Date,High,Low\n2024-01-03,12,11\n2024-01-05,126.5,126.25\n2024-01-06,127,126\n");
    });
    EXPECT_EQ(m_feed->Rest(), "");
    EXPECT_EQ(m_feed->Wait(), 2);
    errors = Slurp(m_errors);
    EXPECT_NE(errors.find("prices.csv: the file was rewritten (the text before the point read changed); reading it "
                          "again from its start"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("prices.csv:2: the time '2024-01-03' is earlier than '2024-01-04', the last bar before the "
                          "file was rewritten; the rows that follow must go on from it in time"),
              std::string::npos)
        << errors;
}

// A followed file written again with lines before its header (a title, a
// report's heading): they are passed over as at the start, with a note,
// and the rows go on; the header after them must still be the first's.
TEST_F(FollowTest, WrittenAgainWithLinesBeforeItsHeader)
{
    struct Case {
        const char* what;
        std::string again; // the file as written again
        std::string told;
        std::vector<std::string> lines; // the rows' lines, then the run ends
        int exitCode = 128 + SIGINT;
    };
    const std::string initial = Slurp(m_file);
    const std::vector<Case> cases = {
        {"a title, a blank line and a symbol", "Daily prices\n\nSymbol: AAPL\nDate,High,Low\n2024-01-04,12,11\n",
         ", and its first 3 lines ('Daily prices', ...) are not of the table: skipped, as at the start",
         {Batch("2024-01-02,10,9\n2024-01-03,11,10\n2024-01-04,12,11\n")[2]}},
        {"a report's heading of three fields",
         "Report,Daily prices,2024-01-31\nAccount,Main,USD\nDate,High,Low\n2024-01-04,12,11\n",
         ", and its first 2 lines ('Report,Daily prices,2024-01-31', ...) are not of the table: skipped, as at the start",
         {Batch("2024-01-02,10,9\n2024-01-03,11,10\n2024-01-04,12,11\n")[2]}},
        {"another header after the title", "Daily prices\nDate,High,Low,Close\n2024-01-04,12,11,11.5\n",
         "prices.csv:2: the file was rewritten, and the new header 'Date,High,Low,Close' is not the one read before "
         "('Date,High,Low')",
         {}, 2},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.what);
        if (k > 0) {
            m_feed.reset();
            Spit(m_file, initial);
            m_feed = std::make_unique<Feed>(std::vector<std::string>{"--mode", "live", "--follow", m_file.string()},
                                            m_errors);
            EXPECT_EQ(m_feed->ReadLine(), "Date,High,Low,ParCl");
            EXPECT_EQ(m_feed->ReadLine(), "2024-01-02,10,9,9");
            EXPECT_EQ(m_feed->ReadLine(), "2024-01-03,11,10,9");
        }
        ReadToTheEnd();
        m_feed->WhileStopped([&] { Spit(m_file, c.again); });
        for (const std::string& line : c.lines)
            EXPECT_EQ(m_feed->ReadLine(), line);
        const std::string errors = ErrorsWith(c.told);
        if (c.exitCode == 128 + SIGINT) {
            m_feed->Signal(SIGINT);
            EXPECT_EQ(m_feed->Rest(), "");
        }
        EXPECT_EQ(m_feed->Wait(), c.exitCode) << errors;
    }
}

// Rotation as log rotators do it: the file renamed, a last row still
// written to it, a new file made under the name.
TEST_F(FollowTest, RenamedAndCreatedAgain)
{
    m_feed->WhileStopped([&] {
        fs::rename(m_file, Dir() / "prices.csv.1");
        { std::ofstream(Dir() / "prices.csv.1", std::ios::app | std::ios::binary) << "2024-01-04,12,11\n"; }
        Spit(m_file, "Date,High,Low\n2024-01-05,13,11\n");
    });
    const std::vector<std::string> expected =
        Batch("2024-01-02,10,9\n2024-01-03,11,10\n2024-01-04,12,11\n2024-01-05,13,11\n");
    EXPECT_EQ(m_feed->ReadLine(), expected[2]); // the old file's last row first
    EXPECT_EQ(m_feed->ReadLine(), expected[3]);
    const std::string errors =
        ErrorsWith("prices.csv: the file was replaced by another file of that name; reading the new one from its start");
    EXPECT_EQ(Lines(errors).size(), 1u) << errors;
    m_feed->Signal(SIGINT);
    EXPECT_EQ(m_feed->Rest(), "");
    EXPECT_EQ(m_feed->Wait(), 128 + SIGINT);
}

// Replaced by a rename over it, as a writer that never shows a half-written
// file does: the new file's row at the last bar's time is an update of that
// forming bar.
TEST_F(FollowTest, ReplacedByARenameOverIt)
{
    Replace("Date,High,Low\n2024-01-03,11.5,10\n2024-01-04,12,11\n");
    const std::vector<std::string> expected = Batch("2024-01-02,10,9\n2024-01-03,11.5,10\n2024-01-04,12,11\n");
    EXPECT_EQ(m_feed->ReadLine(), expected[1]);
    EXPECT_EQ(m_feed->ReadLine(), expected[2]);
    ErrorsWith("prices.csv: the file was replaced by another file of that name; reading the new one from its start");

    // A header that is not the one read before ends the run.
    Replace("Date,Low,High\n2024-01-05,11,13\n");
    EXPECT_EQ(m_feed->Rest(), "");
    EXPECT_EQ(m_feed->Wait(), 2);
    const std::string errors = Slurp(m_errors);
    EXPECT_NE(errors.find("prices.csv:1: the file was replaced by another file of that name, and the new header "
                          "'Date,Low,High' is not the one read before ('Date,High,Low')"),
              std::string::npos)
        << errors;
}

#  if defined(SAR_HAVE_ZLIB)
// A followed gzip file replaced by another (a new gzip stream): read from
// its start, its format told afresh; so is plain text in its place.
TEST_F(LiveTest, FollowsAReplacedCompressedFile)
{
    packed::GzipWriter first;
    const fs::path file = Write("prices.csv.gz", first.Add("Date,High,Low\n2024-01-02,10,9\n"));
    const fs::path errors = Dir() / "errors.txt";
    Feed feed({"--mode", "live", "--follow", file.string()}, errors);
    EXPECT_EQ(feed.ReadLine(), "Date,High,Low,ParCl");
    EXPECT_EQ(feed.ReadLine(), "2024-01-02,10,9,9");
    packed::GzipWriter second;
    fs::rename(Write("next.gz", second.Add("Date,High,Low\n2024-01-03,11,10\n", true)), file);
    EXPECT_EQ(feed.ReadLine(), "2024-01-03,11,10,9");
    fs::rename(Write("next.csv", "Date,High,Low\n2024-01-04,12,11\n"), file);
    EXPECT_EQ(feed.ReadLine(), "2024-01-04,12,11,9");
    feed.Signal(SIGINT);
    EXPECT_EQ(feed.Rest(), "");
    EXPECT_EQ(feed.Wait(), 128 + SIGINT);
    const std::vector<std::string> warnings = Lines(Slurp(errors));
    ASSERT_EQ(warnings.size(), 2u) << Slurp(errors);
    for (const std::string& w : warnings)
        EXPECT_NE(w.find("prices.csv.gz: the file was replaced by another file of that name; reading the new one from "
                         "its start"),
                  std::string::npos)
            << w;
}
#  endif

// Deleted: a warning, and a wait for the name to come back.
TEST_F(FollowTest, DeletedAndCreatedAgain)
{
    fs::remove(m_file);
    ErrorsWith("prices.csv: the file was deleted or renamed; waiting for a file of that name to appear "
               "(Ctrl-C ends the run)");
    Spit(m_file, "Date,High,Low\n2024-01-04,12,11\n");
    EXPECT_EQ(m_feed->ReadLine(), Batch("2024-01-02,10,9\n2024-01-03,11,10\n2024-01-04,12,11\n")[2]);
    const std::string errors = ErrorsWith("prices.csv: the file was deleted or renamed, and a new file took its "
                                          "name; reading the new one from its start");
    EXPECT_EQ(Lines(errors).size(), 2u) << errors;
    m_feed->Signal(SIGTERM);
    EXPECT_EQ(m_feed->Rest(), "");
    EXPECT_EQ(m_feed->Wait(), 128 + SIGTERM);
}

// A file replaced before its header was read whole: the new file's header
// is the header.
TEST_F(LiveTest, FollowReplacedBeforeItsHeader)
{
    const fs::path file = Write("prices.csv", "Date,Hi");
    Feed feed({"--mode", "live", "--follow", file.string()});
    EXPECT_TRUE(WaitFor([&] {
        std::error_code error;
        for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(feed.Pid()) + "/fd", error))
            if (fs::read_symlink(e.path(), error) == file)
                return true;
        return false;
    }));
    fs::rename(Write("next.csv", "Date,High,Low\n2024-01-02,10,9\n"), file);
    EXPECT_EQ(feed.ReadLine(), "Date,High,Low,ParCl");
    EXPECT_EQ(feed.ReadLine(), "2024-01-02,10,9,9");
    feed.Signal(SIGINT);
    EXPECT_EQ(feed.Rest(), "");
    EXPECT_EQ(feed.Wait(), 128 + SIGINT);
}

// --follow on a pipe: the end comes when its writer closes it.
TEST_F(LiveTest, FollowingAPipeEndsWithIt)
{
    Feed feed({"--mode", "live", "--follow", "-"});
    feed.Send("Date,High,Low\n2024-01-02,10,9\n");
    EXPECT_EQ(feed.ReadLine(), "Date,High,Low,ParCl");
    EXPECT_EQ(feed.ReadLine(), "2024-01-02,10,9,9");
    feed.CloseInput();
    EXPECT_EQ(feed.Rest(), "");
    EXPECT_EQ(feed.Wait(), 0);
}

// --serve on a feed that ends before anyone opens the page: the page was
// up only for that instant, and the note at the end says how to keep it
// up; a followed file's run (stopped here by a signal) is not told so.
TEST_F(LiveTest, AServedPageNobodyOpenedSaysHowToKeepItUp)
{
    const fs::path input = Write("prices.csv", "Date,High,Low\n2024-01-02,10,9\n2024-01-03,11,10\n");
    const Outcome ended = Host("--mode live --serve 0 -o " + Quoted(Dir() / "out.csv") + " " + Quoted(input));
    if (ended.err.find("built without an HTTP server") != std::string::npos)
        GTEST_SKIP() << ended.err;
    EXPECT_EQ(ended.exitCode, 0) << ended.err;
    EXPECT_NE(ended.err.find("0 pages served, 0 event streams, 0 dropped for falling behind; no page was opened while "
                             "the feed ran (to keep serving a file as it grows: --follow)"),
              std::string::npos)
        << ended.err;

    const fs::path errors = Dir() / "followed-errors.txt";
    Feed followed({"--mode", "live", "--follow", "--serve", "0", input.string(), "-o", (Dir() / "out2.csv").string()},
                  errors);
    ASSERT_TRUE(WaitFor([&] { return Slurp(Dir() / "out2.csv").find("2024-01-03") != std::string::npos; }));
    followed.Signal(SIGTERM);
    EXPECT_EQ(followed.Wait(), 128 + SIGTERM);
    const std::string said = Slurp(errors);
    EXPECT_NE(said.find("0 pages served"), std::string::npos) << said;
    EXPECT_EQ(said.find("--follow)"), std::string::npos) << said;
}

// --follow with both charts and an output file: while rows still arrive,
// each row's line is in the file, which only ever holds whole lines, and
// the SVG (read by an XML parser) and the page on disk are whole and show
// the latest bar.
TEST_F(LiveTest, ChartsAndOutputFollowTheFeed)
{
    if (std::string(SAR_XMLLINT).empty()) {
        if (SAR_REQUIRE_SHARED_DATA)
            FAIL() << "xmllint is needed";
        GTEST_SKIP() << "xmllint missing";
    }
    const std::string header = "Date,Open,High,Low,Close\n";
    // Each bar's High (x.75) is found in no other price; its Close is shown
    // as the latest close.
    const std::vector<std::string> rows = {"2024-01-02,100,101.75,99.5,101.5", "2024-01-03,102,103.75,101.5,103.5",
                                           "2024-01-04,104,105.75,103.5,105.5", "2024-01-05,106,107.75,105.5,107"};
    const std::vector<std::string> highs = {"101.75", "103.75", "105.75", "107.75"};
    const std::vector<std::string> closes = {"101.5", "103.5", "105.5", "107"};
    std::string all = header;
    for (const std::string& r : rows)
        all += r + "\n";
    const Outcome batch = Host(Quoted(Write("all.csv", all)));
    ASSERT_EQ(batch.exitCode, 0) << batch.err;
    const std::vector<std::string> expected = Lines(batch.out);
    ASSERT_EQ(expected.size(), rows.size() + 1);

    const fs::path input = Write("feed.csv", header + rows[0] + "\n");
    const fs::path output = Write("out.csv", "the old contents\n"); // named as output: replaced
    const fs::path svg = Dir() / "chart.svg";
    const fs::path html = Dir() / "chart.html";
    const fs::path scratch = Dir() / "scratch";
    fs::create_directories(scratch);
    Feed feed({"--mode", "live", "--follow", input.string(), "-o", output.string(), "--svg", svg.string(), "--html",
               html.string()});

    // What the charts on disk lack to show bar k; empty when they show it.
    const auto chartsLack = [&](std::size_t k) -> std::string {
        const SvgRead read = ReadSvg(Slurp(svg), scratch);
        if (!read.error.empty())
            return "the SVG: " + read.error;
        bool closeShown = false;
        for (const std::string& t : read.texts)
            closeShown = closeShown || (t.find("close") != std::string::npos && t.find(closes[k]) != std::string::npos);
        if (!closeShown)
            return "the SVG shows no close " + closes[k];
        const std::string page = Slurp(html);
        if (page.rfind("<!DOCTYPE html>", 0) != 0 || page.size() < 8 || page.compare(page.size() - 8, 8, "</html>\n") != 0)
            return "the page is not whole";
        // The bars: [[time,open,high,low,close],...]; the latest is the last.
        const std::size_t data = page.find("window.sarData");
        const std::size_t bars = page.find("bars: [", data);
        const std::size_t end = page.find("]]", bars);
        if (data == std::string::npos || bars == std::string::npos || end == std::string::npos)
            return "the page has no bars";
        const std::size_t last = page.rfind('[', end);
        const std::string latest = page.substr(last, end + 1 - last);
        if (latest.find("," + highs[k] + ",") == std::string::npos)
            return "the page's latest bar is " + latest + ", not one with the High " + highs[k];
        return "";
    };

    std::string seen; // the first look at the file that was not whole lines of the output
    for (std::size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE("row " + std::to_string(k + 1));
        if (k > 0) {
            std::ofstream append(input, std::ios::app | std::ios::binary);
            append << rows[k] << "\n";
        }
        std::string want;
        for (std::size_t i = 0; i <= k + 1; ++i)
            want += expected[i] + "\n";
        ASSERT_TRUE(WaitFor([&] {
            const std::string text = Slurp(output);
            const bool whole = text == "the old contents\n" ||
                               (!text.empty() && text.back() == '\n' && batch.out.compare(0, text.size(), text) == 0);
            if (!whole && seen.empty())
                seen = text.empty() ? "(empty)" : text;
            return text == want;
        })) << Slurp(output);
        std::string lack;
        ASSERT_TRUE(WaitFor([&] { return (lack = chartsLack(k)).empty(); })) << lack;
    }
    EXPECT_EQ(seen, "");
    feed.Signal(SIGTERM);
    EXPECT_EQ(feed.Wait(), 128 + SIGTERM);
    EXPECT_EQ(Slurp(output), batch.out);
    EXPECT_EQ(chartsLack(rows.size() - 1), "");
    for (const auto& e : fs::directory_iterator(Dir()))
        EXPECT_EQ(e.path().string().find(".tmp-"), std::string::npos) << e.path();
}

// An output that cannot be written ends a run that follows a file as soon
// as the feed pauses, not when the input ends (which it never does).
TEST_F(LiveTest, FailedOutputEndsAFollowingRun)
{
    const fs::path input = Write("feed.csv", "Date,High,Low\n2024-01-02,10,9\n");
    Feed feed({"--mode", "live", "--follow", input.string(), "-o", "/dev/full"});
    ASSERT_TRUE(WaitFor([&] { return feed.Ended(); }));
    EXPECT_EQ(feed.Wait(), 1);
}

// Stopped before the first row comes, a run leaves the file named with -o
// as it was.
TEST_F(LiveTest, StoppedBeforeTheFirstRow)
{
    const fs::path input = Write("feed.csv", "Date,High,Low\n");
    const fs::path output = Write("out.csv", "the old contents\n");
    Feed feed({"--mode", "live", "--follow", input.string(), "-o", output.string()});
    // The run has begun once it holds the input open (its outputs are open
    // and a signal stops it cleanly by then).
    ASSERT_TRUE(WaitFor([&] {
        std::error_code error;
        for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(feed.Pid()) + "/fd", error))
            if (fs::equivalent(e.path(), input, error))
                return true;
        return false;
    }));
    feed.Signal(SIGTERM);
    EXPECT_EQ(feed.Wait(), 128 + SIGTERM);
    EXPECT_EQ(Slurp(output), "the old contents\n");
    for (const auto& e : fs::directory_iterator(Dir()))
        EXPECT_EQ(e.path().string().find(".tmp-"), std::string::npos) << e.path();
}

// A write the system takes only in part (here: the file size limit falls
// inside a line, past the first write) is cut back to the last line end:
// the file holds whole lines of the output, and the run ends saying why.
TEST_F(LiveTest, OutputCutBackToWholeLines)
{
    const fs::path input = Write("in.csv", WalkCsv(5000));
    const Outcome full = Host(Quoted(input));
    ASSERT_EQ(full.exitCode, 0) << full.err;
    ASSERT_GT(full.out.size(), 200u * 512u);
    const fs::path output = Dir() / "out.csv";
    const fs::path err = Dir() / "err.txt";
    const std::string command = "trap '' XFSZ; ulimit -f 200; " + Quoted(SAR_PLUGIN_HOST) + " --mode live " +
                                Quoted(input) + " -o " + Quoted(output) + " 2> " + Quoted(err);
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(Slurp(err).find("cannot write '" + output.string() + "': File too large"), std::string::npos)
        << Slurp(err);
    const std::string written = Slurp(output);
    EXPECT_GT(written.size(), 1u << 16); // a first write went in whole
    EXPECT_LE(written.size(), 200u * 512u);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.back(), '\n');
    EXPECT_EQ(full.out.compare(0, written.size(), written), 0);
}

// A repeated time in the hour New York's clocks repeat, of local times as
// written, fed through a pipe: a row that cannot be an update of the bar
// (its open moved, its range narrowed) is the hour's second pass, refused
// with the zone and --timezone; one that can is an update, with one note.
// Outside the repeated hour, or with the zone given, an update as always.
TEST_F(LiveTest, ARepeatedTimeWhereTheClocksGoBack)
{
    const std::string before = "Date,Open,High,Low\n2024-11-03 00:00,10,11,9\n2024-11-03 01:00,10,11,9\n";
    const std::string refused = "<stdin>:4: the time '2024-11-03 01:00' repeats that of line 3, but the row cannot be "
                                "an update of that bar (";
    const std::string zone = "; the clocks went back here, if these are local times: both fall in the hour that "
                             "comes twice as the clocks go back in America/New_York, for one; give the zone the times "
                             "are in, e.g. --timezone America/New_York; if they are UTC times and the row corrects "
                             "the bar, give --timezone UTC";
    const std::string noted = "<stdin>:4: the time '2024-11-03 01:00' repeats that of line 3 and is read as an update "
                              "of that bar, as live mode reads a repeated time; if these are local times, it falls in "
                              "the hour that comes twice as the clocks go back in America/New_York, for one, and may "
                              "be that hour's second pass, a bar of its own: give the zone the times are in, e.g. "
                              "--timezone America/New_York";
    const auto corrected = [](const std::string& line, const std::string& clock, const std::string& of) {
        const std::string time = clock.empty() ? "2024-11-04" : "2024-11-03 " + clock;
        return "<stdin>:" + line + ": the time '" + time + "' repeats that of line " + of +
               ", but the row cannot be an update of that bar (its Open 10.5 is not the bar's 10: a bar's updates "
               "keep its open and only widen its range)";
    };
    struct Case {
        const char* what;
        std::string rows; // after `before`
        std::string told; // on standard error; empty: nothing
        int exitCode = 0;
        std::string args = "";
        std::string input = "";
    };
    const std::vector<Case> cases = {
        {"the open moved", "2024-11-03 01:00,10.5,11.5,8.5\n", refused + "its Open 10.5 is not the bar's 10" +
             ": a bar's updates keep its open and only widen its range)" + zone, 2},
        {"the high came down", "2024-11-03 01:00,10,10.75,8.5\n", refused + "its High 10.75 is below the bar's 11", 2},
        {"the low went up", "2024-11-03 01:00,10,11.5,9.25\n", refused + "its Low 9.25 is above the bar's 9", 2},
        {"updates that widen the bar", "2024-11-03 01:00,10,11.5,9\n2024-11-03 01:00,10,11.5,8.5\n2024-11-03 02:00,9,10,8\n",
         noted},
        // Outside that hour, or with the zone given: a correction of the
        // bar, or a bar whose time lacks a part; read as the correction, and
        // said once.
        {"before the repeated hour", "", corrected("3", "00:00", "2") + "; it is read as a correction", 0, "",
         "Date,Open,High,Low\n2024-11-03 00:00,10,11,9\n2024-11-03 00:00,10.5,10.75,9.25\n"},
        {"the zone given", "2024-11-03 01:00,10.5,10.75,9.25\n", corrected("4", "01:00", "3") + "; it is read as a correction",
         0, "--timezone UTC"},
        {"updates that widen, the zone given", "2024-11-03 01:00,10,11.5,9\n", "", 0, "--timezone UTC"},
        {"a day's hours in a column of their own", "", corrected("3", "", "2") +
             "; it is read as a correction of the bar, as live mode reads a repeated time; if the rows are bars of "
             "their own, their times lack a part (an hour, a time of day)", 0, "",
         "Date,Hour,Open,High,Low\n2024-11-04,0,10,11,9\n2024-11-04,1,10.5,10.75,9.25\n2024-11-04,2,10.25,10.5,9\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path errors = Dir() / "errors.txt";
        std::vector<std::string> args = {"--mode", "live"};
        if (!c.args.empty()) {
            args.push_back(c.args.substr(0, c.args.find(' ')));
            args.push_back(c.args.substr(c.args.find(' ') + 1));
        }
        args.push_back("-");
        Feed feed(args, errors);
        const std::string input = c.input.empty() ? before + c.rows : c.input;
        feed.Send(input);
        feed.CloseInput();
        const std::vector<std::string> lines = Lines(feed.Rest());
        EXPECT_EQ(feed.Wait(), c.exitCode);
        const std::string told = Slurp(errors);
        if (c.told.empty()) {
            EXPECT_EQ(told, "");
            continue;
        }
        const std::size_t at = told.find(c.told);
        EXPECT_NE(at, std::string::npos) << told;
        // Once, however many updates follow.
        EXPECT_EQ(at, told.rfind(c.told)) << told;
        EXPECT_EQ(told.find("--timezone America/New_York"), told.rfind("--timezone America/New_York")) << told;
        if (c.exitCode == 0) // the header and a line for every row, the updates too
            EXPECT_EQ(lines.size(), static_cast<std::size_t>(std::count(input.begin(), input.end(), '\n')));
        else
            EXPECT_EQ(lines.size(), 3u); // the lines before the refused row stay
    }
}

// A line that is not a row, after the rows of a feed: written as it stands
// when it comes; it ends nothing yet. The feed ending after it: the table
// ended before it, and a note says so. A row after it: the line did not
// end the table after all, an error naming it.
TEST_F(LiveTest, ALineAfterTheRowsOfAFeed)
{
    for (const bool rowAfter : {false, true}) {
        SCOPED_TRACE(rowAfter ? "a row after it" : "the feed ends");
        const fs::path errors = Dir() / "errors.txt";
        Feed feed({"--mode", "live", "-"}, errors);
        feed.Send("Date,High,Low\n2024-01-02,10,9\n");
        EXPECT_EQ(feed.ReadLine(), "Date,High,Low,ParCl");
        EXPECT_EQ(feed.ReadLine(), "2024-01-02,10,9,9");
        feed.Send("Downloaded from example.com\n");
        EXPECT_EQ(feed.ReadLine(), "Downloaded from example.com");
        if (rowAfter)
            feed.Send("2024-01-03,11,10\n");
        feed.CloseInput();
        EXPECT_EQ(feed.Wait(), rowAfter ? 2 : 0);
        const std::string told = Slurp(errors);
        EXPECT_NE(told.find(rowAfter ? "<stdin>:3: line 3 ('Downloaded from example.com') is not a row"
                                     : "<stdin>: line 3 ('Downloaded from example.com') is not a row: the table "
                                       "ends before it"),
                  std::string::npos)
            << told;
    }
}

#endif

} // namespace
