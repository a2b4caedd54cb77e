// plugin-host in whatever environment its caller leaves it: standard streams
// closed by the shell, an input that cannot be read, a reader that goes
// away; text from the input shown escaped in messages and made legal in the
// charts.

#include "tests/support/HostRun.h"
#include "tests/support/OpenFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#  include <csignal>
#  include <sys/wait.h>
#endif

namespace fs = std::filesystem;
using namespace host_run;

namespace {

const std::vector<std::string> kModes = {"", "--mode live "};

// Bytes of `text` that a terminal would act on: C0 controls but the line
// ends of the messages themselves (CRLF on Windows), DEL.
bool HasTerminalControls(const std::string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        const bool lineEnd = b == '\n' || (b == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
        if ((b < 0x20 && !lineEnd) || b == 0x7F)
            return true;
    }
    return false;
}

#if !defined(_WIN32)

// The rows of `csv` (Date,High,Low) with a Close column: the Low, but on
// data row `outside` a Close far above the High, which plugin-host warns
// about.
std::string WithCloseOutside(const std::string& csv, std::size_t outside)
{
    std::string out;
    std::size_t row = 0;
    for (std::size_t begin = 0; begin < csv.size();) {
        const std::size_t end = csv.find('\n', begin);
        const std::string line = csv.substr(begin, end - begin);
        begin = end + 1;
        if (row == 0)
            out += line + ",Close\n";
        else
            out += line + "," + (row == outside ? std::string("1e6") : line.substr(line.rfind(',') + 1)) + "\n";
        ++row;
    }
    return out;
}

class StreamTest : public RunnerTest {
protected:
    void SetUp() override
    {
        RunnerTest::SetUp();
        m_input = Write("in.csv", WalkCsv(60));
        const Outcome r = Host(Quoted(m_input) + " -o " + Quoted(Dir() / "ref.csv") + " --svg " + Quoted(Dir() / "ref.svg"));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        m_csv = Slurp(Dir() / "ref.csv");
        m_svg = Slurp(Dir() / "ref.svg");
        fs::remove(Dir() / "ref.csv");
        fs::remove(Dir() / "ref.svg");
    }

    // Which of the standard streams the shell closes (<&-, >&-, 2>&-); the
    // others go to and come from files.
    struct Closed {
        bool in = false;
        bool out = false;
        bool err = false;
    };

    // plugin-host run by the shell with `args`, the streams in `closed`
    // closed, standard input from `input` (a shell redirection) otherwise.
    Outcome Run(const std::string& args, Closed closed, const std::string& input = "") const
    {
        const fs::path out = Dir() / "stdout.txt";
        const fs::path err = Dir() / "stderr.txt";
        fs::remove(out);
        fs::remove(err);
        const std::string command = Quoted(SAR_PLUGIN_HOST) + " " + args + (closed.in ? " <&-" : " " + input) +
                                    (closed.out ? " >&-" : " > " + Quoted(out)) +
                                    (closed.err ? " 2>&-" : " 2> " + Quoted(err));
        const int status = std::system(command.c_str());
        return Outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err)};
    }

    // Files in the work folder other than the input and the captured streams.
    std::vector<std::string> Leftovers(const std::vector<std::string>& expected = {}) const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(Dir())) {
            const std::string name = e.path().filename().string();
            if (name != "in.csv" && name != "stdout.txt" && name != "stderr.txt" &&
                std::find(expected.begin(), expected.end(), name) == expected.end())
                names.push_back(name);
        }
        return names;
    }

    fs::path m_input;
    std::string m_csv; // what the input gives, CSV and chart
    std::string m_svg;
};

// A descriptor the caller closed is never taken for an output: a CSV meant
// for a closed standard output is an error (exit 1, as for any output that
// cannot be written) and replaces nothing; a warning for a closed standard
// error goes nowhere; the outputs named are written byte for byte as ever.
TEST_F(StreamTest, ClosedStandardStreams)
{
    const std::string in = Quoted(m_input);
    const std::string csv = Quoted(Dir() / "w.csv");
    const std::string svg = Quoted(Dir() / "x.svg");
    struct Case {
        const char* what;
        std::string args;
        Closed closed;
        int exitCode;
        std::string message; // on standard error; empty: none
        bool written;        // w.csv and x.svg hold the run's outputs; else x.svg stays "old"
    };
    const std::vector<Case> cases = {
        {"the CSV for a closed standard output", in + " --svg " + svg, {false, true, false}, 1,
         "plugin-host: error: cannot write standard output: it is closed; name a file with -o\n", false},
        {"-o - on a closed standard output", in + " -o - --svg " + svg, {false, true, false}, 1,
         "cannot write standard output: it is closed; name a file with -o\n", false},
        {"a name for a closed standard output", in + " -o /dev/stdout --svg " + svg, {false, true, false}, 1,
         "plugin-host: error: cannot write '/dev/stdout': standard output is closed\n", false},
        {"--help on a closed standard output", "--help", {false, true, false}, 1,
         "plugin-host: error: cannot write standard output: it is closed\n", false},
        {"--svg to a closed standard error's name", in + " -o " + csv + " --svg /dev/fd/2", {false, false, true}, 1, "",
         false},
        {"standard output closed, the CSV to a file", in + " -o " + csv + " --svg " + svg, {false, true, false}, 0, "",
         true},
        {"input - from a closed standard input", "- -o " + csv + " --svg " + svg, {true, false, false}, 2,
         "plugin-host: error: cannot read standard input: it is closed\n", false},
        {"a name for a closed standard input", "/dev/stdin -o " + csv + " --svg " + svg, {true, false, false}, 2,
         "plugin-host: error: cannot read '/dev/stdin': standard input is closed\n", false},
        {"standard input closed, the input a file", in + " -o " + csv + " --svg " + svg, {true, false, false}, 0, "",
         true},
        {"all three closed", in + " -o " + csv + " --svg " + svg, {true, true, true}, 0, "", true},
    };
    for (const std::string& mode : kModes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(mode + c.what);
            fs::remove(Dir() / "w.csv");
            Spit(Dir() / "x.svg", "old");
            const Outcome r = Run(mode + c.args, c.closed);
            EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
            EXPECT_EQ(r.out, "");
            if (c.message.empty()) {
                EXPECT_EQ(r.err, "");
            } else {
                EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            }
            if (c.written) {
                EXPECT_EQ(Slurp(Dir() / "w.csv"), m_csv);
                EXPECT_EQ(Slurp(Dir() / "x.svg"), m_svg);
            } else {
                EXPECT_FALSE(fs::exists(Dir() / "w.csv"));
                EXPECT_EQ(Slurp(Dir() / "x.svg"), "old");
            }
            EXPECT_EQ(Leftovers({"w.csv", "x.svg"}), std::vector<std::string>{});
        }
    }
}

// Warnings for a closed standard error go nowhere, neither into the CSV
// file nor into standard output.
TEST_F(StreamTest, WarningsForAClosedStandardError)
{
    const fs::path input = Write("warns.csv", WithCloseOutside(WalkCsv(60), 7));
    for (const std::string& mode : kModes) {
        SCOPED_TRACE(mode);
        const Outcome open = Run(mode + Quoted(input), {});
        ASSERT_EQ(open.exitCode, 0) << open.err;
        ASSERT_NE(open.err.find("plugin-host: warning: "), std::string::npos) << open.err;
        const Outcome toFile = Run(mode + Quoted(input) + " -o " + Quoted(Dir() / "w.csv"), {false, false, true});
        EXPECT_EQ(toFile.exitCode, 0);
        EXPECT_EQ(toFile.out, "");
        EXPECT_EQ(Slurp(Dir() / "w.csv"), open.out);
        const Outcome toOutput = Run(mode + Quoted(input), {false, false, true});
        EXPECT_EQ(toOutput.exitCode, 0);
        EXPECT_EQ(toOutput.out, open.out);
    }
}

// An input that cannot be had fails alike in batch and live: exit 2, one
// line naming it and why.
TEST_F(StreamTest, UnreadableInputIsTheSameInBothModes)
{
    struct Case {
        const char* what;
        std::string args;
        Closed closed;
        std::string input;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"standard input closed", "-", {true, false, false}, "", "plugin-host: error: cannot read standard input: it is closed\n"},
        {"standard input a directory", "-", {}, "< /", "plugin-host: error: cannot read standard input: it is a directory\n"},
        {"the input a directory", Quoted(Dir()), {}, "", "plugin-host: error: cannot read '" + Dir().string() + "': it is a directory\n"},
        {"no such input", Quoted(Dir() / "none.csv"), {}, "", "none.csv': No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Outcome> outcomes;
        for (const std::string& mode : kModes) {
            outcomes.push_back(Run(mode + c.args + " --svg " + Quoted(Dir() / "x.svg"), c.closed, c.input));
            const Outcome& r = outcomes.back();
            EXPECT_EQ(r.exitCode, 2) << mode;
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << mode << r.err;
            EXPECT_EQ(Leftovers(), std::vector<std::string>{});
        }
        EXPECT_EQ(outcomes[0].err, outcomes[1].err);
    }
}

#if defined(SAR_FS_SHIM)
// However a run ends - a bad first row, a step back after bars, an output
// that cannot be made or written, success - every descriptor it opened (the
// input in either mode, the outputs, the temporary files) is closed before
// main returns, with the same status in both modes (and, for an output, the
// same message). The shim lists what is still open once main has returned.
TEST_F(StreamTest, NoDescriptorOutlivesTheRun)
{
    struct Case {
        const char* what;
        std::string input;
        std::string output;
        int exitCode;
        std::string message;
    };
    const std::string out = Quoted(Dir() / "out.csv");
    const std::vector<Case> cases = {
        {"a bad first row", "Date,High,Low\n2024-01-02,1,9\n", out, 2, "High 1 is below Low 9"},
        {"a step back after bars", "Date,High,Low\n2024-01-02,10,9\n2024-01-03,10,9\n2024-01-01,10,9\n", out, 2,
         "is earlier than"},
        {"a full output", WalkCsv(20), "/dev/full", 1, "cannot write '/dev/full': No space left on device"},
        {"an output in a missing folder", WalkCsv(20), Quoted(Dir() / "none" / "out.csv"), 1,
         "cannot write '" + (Dir() / "none" / "out.csv").string() + "': No such file or directory"},
        {"success", WalkCsv(20), out, 0, ""},
    };
    const fs::path listed = Dir() / ".." / "fds-at-exit.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path input = Write("input.csv", c.input);
        std::vector<std::string> errors;
        for (const std::string& mode : kModes) {
            SCOPED_TRACE(mode);
            fs::remove(listed);
            const std::string command = "env LD_PRELOAD=" + PreloadedShim() + " SAR_SHIM_FDS_AT_EXIT=" +
                                        Quoted(listed) + " ASAN_OPTIONS=verify_asan_link_order=0 " +
                                        Quoted(SAR_PLUGIN_HOST) + " " + mode + Quoted(input) + " -o " + c.output +
                                        " --svg " + Quoted(Dir() / "x.svg") + " > " + Quoted(Dir() / "stdout.txt") +
                                        " 2> " + Quoted(Dir() / "stderr.txt");
            const int status = std::system(command.c_str());
            ASSERT_TRUE(WIFEXITED(status)) << status;
            EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
            const std::string err = Slurp(Dir() / "stderr.txt");
            EXPECT_NE(err.find(c.message), std::string::npos) << err;
            errors.push_back(err);
            const std::string open = Slurp(listed);
            ASSERT_FALSE(open.empty()) << "the shim listed nothing";
            std::istringstream lines(open);
            for (std::string line; std::getline(lines, line);) {
                if (std::atoi(line.c_str()) < 3)
                    continue; // the standard streams, the caller's
                EXPECT_EQ(line.find(Dir().string()), std::string::npos) << "left open: " << line;
                EXPECT_EQ(line.find("/dev/full"), std::string::npos) << "left open: " << line;
            }
        }
        if (c.exitCode == 1) { // a row's error may say how the mode reads
            EXPECT_EQ(errors[0], errors[1]);
        }
        fs::remove(Dir() / "out.csv");
        fs::remove(Dir() / "x.svg");
    }
}
#endif

// A reader that goes away ends the run at once, with no message and the
// status of SIGPIPE (141), whether or not the caller ignores that signal;
// a live run, even one following a file, stops then too. Batch replaces no
// file output; live leaves its charts as last redrawn, whole. Any other lost output also ends a live run at once, with the
// system's reason (exit 1).
TEST_F(StreamTest, AnOutputLost)
{
    // More than a pipe holds, so the writer must wait for the reader.
    const fs::path big = Write("big.csv", WalkCsv(20000));
    struct sigaction current {};
    ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &current), 0);
    // A shell cannot restore a signal ignored when it started.
    std::vector<std::string> handling = {"trap '' PIPE; "};
    if (current.sa_handler != SIG_IGN)
        handling.push_back("");
    const fs::path status = Dir() / "status.txt";
    const fs::path err = Dir() / "stderr.txt";
    for (const std::string& trap : handling) {
        for (const std::string& mode : {std::string(), std::string("--mode live "), std::string("--mode live --follow ")}) {
            SCOPED_TRACE(trap + mode);
            Spit(Dir() / "x.svg", "old");
            // The reader takes one byte and leaves.
            const std::string command = "( " + trap + Quoted(SAR_PLUGIN_HOST) + " " + mode + Quoted(big) + " --svg " +
                                        Quoted(Dir() / "x.svg") + " 2> " + Quoted(err) + "; echo $? > " +
                                        Quoted(status) + " ) | head -c 1 > /dev/null";
            ASSERT_EQ(std::system(command.c_str()), 0);
            EXPECT_EQ(Slurp(status), "141\n");
            EXPECT_EQ(Slurp(err), "");
            const std::string svg = Slurp(Dir() / "x.svg");
            if (mode.empty()) {
                EXPECT_EQ(svg, "old");
            } else {
                // Live redraws its charts whenever the feed pauses for a
                // second or more, as a slow machine may make it do before
                // the reader leaves: the chart is then that redraw, whole.
                EXPECT_TRUE(svg == "old" || (svg.starts_with("<svg ") && svg.ends_with("</svg>\n")))
                    << svg.substr(0, 200);
            }
            if (!trap.empty()) {
                EXPECT_EQ(Leftovers({"big.csv", "x.svg", "status.txt"}), std::vector<std::string>{});
            }
        }
    }
    // A full device: a followed file would otherwise be read for ever.
    const Outcome full = Run("--mode live --follow " + Quoted(big) + " -o /dev/full", {});
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_EQ(full.err, "plugin-host: error: cannot write '/dev/full': No space left on device\n");
}

#endif

// Text from the input that reaches an error or a warning is shown escaped:
// controls, NULs and bytes that are not UTF-8 can neither act on the
// terminal nor cut the message short; valid UTF-8 shows as it is.
TEST(MessageTest, InputTextIsShownEscaped)
{
    struct Case {
        const char* what;
        std::string column; // a column name, listed in the error for a missing High
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"a window title", "T\x1b]0;owned\x07x", "'T\\x1b]0;owned\\x07x'"},
        {"clearing the screen", "\x1b[2J\x1b[H", "'\\x1b[2J\\x1b[H'"},
        {"a carriage return, quoted", "\"a\rb\"", "'a\\rb'"},
        {"a NUL", std::string("a\0b", 3), "'a\\0b'"},
        // A byte that is not UTF-8 in text that is: shown as the byte.
        {"not UTF-8", "\xc3\xa9 caf\xe9 \xc3\xa9", "'\xc3\xa9 caf\\xe9 \xc3\xa9'"},
        // Text that is not UTF-8 at all is Windows-1252: shown as its letters.
        {"Windows-1252", "caf\xe9", "'caf\xc3\xa9'"},
        {"a C1 control", "\xc2\x9b" "2J", "'\\u009b2J'"},
        {"a direction override", "ab\xe2\x80\xae" "cd", "'ab\\u202ecd'"},
        // Format characters that would hide in the name.
        {"a byte-order mark inside a name", "Hi\xef\xbb\xbfgh", "'Hi\\ufeffgh'"},
        {"a zero-width space", "Hi\xe2\x80\x8bgh", "'Hi\\u200bgh'"},
        {"UTF-8", "\xc3\xa9t\xc3\xa9 \xd0\x96 \xf0\x9f\x98\x80", "'\xc3\xa9t\xc3\xa9 \xd0\x96 \xf0\x9f\x98\x80'"},
    };
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const fs::path dir = fs::absolute(fs::path(SAR_TEST_WORK_DIR) / ("MessageTest." + name));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const auto run = [&](const std::string& args) {
        const fs::path err = dir / "stderr.txt";
        std::string command = "\"" + Native(SAR_PLUGIN_HOST) + "\" " + args + " > \"" + Native(dir / "stdout.txt") +
                              "\" 2> \"" + Native(err) + "\"";
#if defined(_WIN32)
        command = "\"" + command + "\"";
#endif
        std::system(command.c_str());
        return Slurp(err);
    };
    for (const std::string& mode : kModes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(mode + c.what);
            const fs::path input = dir / "bad.csv";
            Spit(input, "Date," + c.column + ",Low\n2024-01-02,2,1\n");
            const std::string err = run(mode + Quoted(input));
            EXPECT_NE(err.find("no High column in the header"), std::string::npos) << err;
            EXPECT_NE(err.find(", " + c.shown + ", 'Low' (read with"), std::string::npos) << err;
            EXPECT_FALSE(HasTerminalControls(err)) << err;
        }
        // A NUL inside a field: the message goes on past it.
        SCOPED_TRACE(mode + "a NUL in a price");
        const fs::path input = dir / "zero.csv";
        Spit(input, std::string("Date,High,Low\n2024-01-02,2,1\n2024-01-03,1") + '\0' + "5,1\n");
        const std::string err = run(mode + Quoted(input));
        EXPECT_NE(err.find("zero.csv:3: High '1\\05' is not a number"), std::string::npos) << err;
    }
}

#if !defined(_WIN32)

// A file name with controls or bytes that are not UTF-8 is shown escaped in
// a warning that names it.
TEST_F(StreamTest, FileNamesAreShownEscaped)
{
    const fs::path input = Write("in\x1b[2J\xff.csv", WithCloseOutside(WalkCsv(60), 7));
    for (const std::string& mode : kModes) {
        SCOPED_TRACE(mode);
        const Outcome r = Run(mode + Quoted(input), {});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find("plugin-host: warning: " + (Dir() / "in\\x1b[2J\\xff.csv:8: Close").string()),
                  std::string::npos)
            << r.err;
        EXPECT_FALSE(HasTerminalControls(r.err)) << r.err;
    }
}

// The charts' text is legal XML and HTML whatever the file is called: a
// Latin-1 byte, U+FFFE, a control and markup in the input's name give an
// SVG that an XML parser and a renderer accept and a page a browser draws,
// with U+FFFD where the name could not be written.
TEST_F(StreamTest, ChartsOfAnyFileName)
{
    const std::string rsvg = SAR_RSVG_CONVERT;
    const std::string xmllint = SAR_XMLLINT;
    const std::string chromium = SAR_CHROMIUM;
    if (rsvg.empty() || xmllint.empty() || chromium.empty()) {
        if (SAR_REQUIRE_SHARED_DATA)
            FAIL() << "rsvg-convert, xmllint and chromium are needed";
        GTEST_SKIP() << "rsvg-convert, xmllint or chromium missing";
    }
    const std::string fffd = "\xef\xbf\xbd";
    struct Case {
        const char* what;
        std::string name;
        std::string title; // as the chart writes it, escaped for markup
        std::string read;  // as the browser serialises what it read
    };
    const std::vector<Case> cases = {
        {"Latin-1", "caf\xe9.csv", "caf" + fffd + ".csv", "caf" + fffd + ".csv"},
        {"U+FFFE", "a\xef\xbf\xbe" "b.csv", "a" + fffd + "b.csv", "a" + fffd + "b.csv"},
        {"a control and markup", "x\x01<&>'.csv", "x" + fffd + "&lt;&amp;&gt;&#39;.csv", "x" + fffd + "&lt;&amp;&gt;'.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path input = Dir() / c.name;
        fs::copy_file(m_input, input, fs::copy_options::overwrite_existing);
        const fs::path svg = Dir() / "chart.svg";
        const fs::path page = Dir() / "page.html";
        const Outcome r = Host(Quoted(input) + " -o " + Quoted(Dir() / "out.csv") + " --svg " + Quoted(svg) +
                               " --html " + Quoted(page));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string title = "ParabolicSAR on " + c.title + " (no inputs passed";
        EXPECT_NE(Slurp(svg).find("font-size=\"16\">" + title), std::string::npos);
        EXPECT_NE(Slurp(page).find("<title>" + title), std::string::npos);

        const fs::path log = Dir() / "tool.txt";
        EXPECT_EQ(std::system((Quoted(xmllint) + " --noout " + Quoted(svg) + " 2> " + Quoted(log)).c_str()), 0)
            << Slurp(log);
        const fs::path png = Dir() / "chart.png";
        fs::remove(png);
        EXPECT_EQ(std::system((Quoted(rsvg) + " -o " + Quoted(png) + " " + Quoted(svg) + " 2> " + Quoted(log)).c_str()),
                  0);
        EXPECT_EQ(Slurp(log), "");
        EXPECT_GT(fs::exists(png) ? fs::file_size(png) : 0u, 10000u);

        // The page as the browser reads it: its script run, the name in its
        // title.
        const fs::path dom = Dir() / "dom.html";
        const std::string browse = Quoted(chromium) + " --headless --no-sandbox --disable-gpu --no-first-run" +
                                   " --user-data-dir=" + Quoted(Dir() / "profile") +
                                   " --virtual-time-budget=15000 --dump-dom \"file://" + page.string() + "\"" + " > " + Quoted(dom) +
                                   " 2> " + Quoted(log);
        ASSERT_EQ(std::system(browse.c_str()), 0) << Slurp(log);
        const std::string drawn = Slurp(dom);
        // The page's script ran to its end: the readout of the latest bar is
        // filled. (Whether every bar was drawn is the page test's part.)
        EXPECT_NE(drawn.find("<div id=\"readout\">2000-02-29"), std::string::npos);
        EXPECT_EQ(drawn.find("data-error="), std::string::npos);
        EXPECT_NE(drawn.find("<title>ParabolicSAR on " + c.read + " (no inputs passed"), std::string::npos)
            << drawn.substr(0, 300);
        fs::remove(input);
    }
}

#endif

} // namespace
