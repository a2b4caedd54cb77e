// plugin-host writes what it was asked to write, and nothing else: special
// files are written, not replaced; links are followed; the input is never an
// output; a failed or interrupted run leaves nothing behind.

#include "tests/support/HostRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#  include <csignal>
#  include <fcntl.h>
#  include <sys/stat.h>
#  include <sys/sysmacros.h>
#  include <sys/wait.h>
#  include <unistd.h>
#endif

namespace fs = std::filesystem;
using namespace host_run;

namespace {

class OutputTest : public RunnerTest {
protected:
    void SetUp() override
    {
        RunnerTest::SetUp();
        m_input = Write("in.csv", WalkCsv(60));
        m_expected = Host(Quoted(m_input)).out;
        ASSERT_FALSE(m_expected.empty());
    }

    // Files in the work folder other than the input and the captured streams.
    std::vector<std::string> Leftovers() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(Dir())) {
            const std::string name = e.path().filename().string();
            if (name != "in.csv" && name != "stdout.txt" && name != "stderr.txt")
                names.push_back(name);
        }
        return names;
    }

    fs::path m_input;
    std::string m_expected;
};

TEST_F(OutputTest, DashIsStandardOutput)
{
    const Outcome r = Host(Quoted(m_input) + " -o -");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, m_expected);
    EXPECT_TRUE(Leftovers().empty());
}

// Names of the input, or of one file twice, are refused before anything is
// read or written, however they are spelt.
TEST_F(OutputTest, TheInputIsNeverAnOutput)
{
    const std::string before = Slurp(m_input);
    struct Case {
        const char* what;
        std::string args;
        const char* message;
    };
    std::vector<Case> cases = {
        {"-o the input", "-o " + Quoted(m_input), "is the input file"},
        {"--svg the input", "--svg " + Quoted(m_input), "is the input file"},
        {"another spelling", "-o " + Quoted(Dir() / "." / "in.csv"), "is the input file"},
        {"two outputs, one file", "-o " + Quoted(Dir() / "out.csv") + " --svg " + Quoted(Dir() / "sub" / ".." / "out.csv"),
         "name the same file"},
        {"both on standard output", "-o - --svg -", "both name standard output"},
        {"the chart on standard output beside the CSV", "--svg -", "both name standard output"},
    };
#if !defined(_WIN32)
    fs::create_hard_link(m_input, Dir() / "hard.csv");
    fs::create_symlink(m_input, Dir() / "soft.csv");
    cases.push_back({"a hard link to it", "-o " + Quoted(Dir() / "hard.csv"), "is the input file"});
    cases.push_back({"a symbolic link to it", "-o " + Quoted(Dir() / "soft.csv"), "is the input file"});
#endif
    fs::create_directories(Dir() / "sub");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome r = Host(Quoted(m_input) + " " + c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Slurp(m_input), before);
        EXPECT_FALSE(fs::exists(Dir() / "out.csv"));
    }
#if !defined(_WIN32)
    // Standard input redirected from the file named as the output.
    const Outcome r = Host("- -o " + Quoted(m_input), m_input.string());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("is the input file"), std::string::npos) << r.err;
    EXPECT_EQ(Slurp(m_input), before);
#endif
}

#if !defined(_WIN32)

TEST_F(OutputTest, SpecialFilesAreWrittenNotReplaced)
{
    // A FIFO: its reader gets the CSV, and it stays a FIFO.
    const fs::path fifo = Dir() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = Slurp(fifo); });
    const Outcome toFifo = Host(Quoted(m_input) + " -o " + Quoted(fifo));
    reader.join();
    EXPECT_EQ(toFifo.exitCode, 0) << toFifo.err;
    EXPECT_EQ(received, m_expected);
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));

    // A device node, made here (never a system path): written, still a device.
    const fs::path node = Dir() / "null";
    if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        const Outcome toDevice = Host(Quoted(m_input) + " -o " + Quoted(node));
        EXPECT_EQ(toDevice.exitCode, 0) << toDevice.err;
        EXPECT_TRUE(fs::is_character_file(fs::symlink_status(node)));
    } else {
        std::printf("no device node test: mknod needs privileges here\n");
    }
}

TEST_F(OutputTest, LinksAreFollowedAndPermissionsKept)
{
    struct Case {
        const char* what;
        std::string link;   // empty: no link, the output is `target`
        std::string target; // relative to the work folder
        bool exists;
        fs::perms mode;
    };
    fs::create_directories(Dir() / "real");
    for (const Case& c : {Case{"link to a file", "link.csv", "real/a.csv", true, fs::perms(0644)},
                          Case{"dangling link", "dangling.csv", "real/b.csv", false, fs::perms(0644)},
                          Case{"mode 600 file", "", "c.csv", true, fs::perms(0600)},
                          Case{"mode 640 behind a link", "d-link.csv", "real/d.csv", true, fs::perms(0640)}}) {
        SCOPED_TRACE(c.what);
        const fs::path target = Dir() / c.target;
        if (c.exists) {
            Spit(target, "old\n");
            fs::permissions(target, c.mode);
        }
        fs::path output = target;
        if (!c.link.empty()) {
            output = Dir() / c.link;
            fs::create_symlink(fs::relative(target, Dir()), output);
        }
        const Outcome r = Host(Quoted(m_input) + " -o " + Quoted(output));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(Slurp(target), m_expected);
        if (!c.link.empty()) {
            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(output)));
        }
        if (c.exists) {
            EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, c.mode);
        }
    }
    for (const auto& e : fs::recursive_directory_iterator(Dir()))
        EXPECT_EQ(e.path().string().find(".tmp-"), std::string::npos) << e.path();
}

// Every failure to write names the path and the system's reason, and leaves
// nothing: no output, no temporary file, the old file as it was.
TEST_F(OutputTest, FailuresNameThePathAndTheReason)
{
    fs::create_directories(Dir() / "folder");
    Spit(Dir() / "kept.csv", "old\n");
    struct Case {
        const char* what;
        std::string args;
        std::string message;
    };
    for (const Case& c : {
             Case{"no such folder", "-o " + Quoted(Dir() / "none" / "x.csv"),
                  "cannot write '" + (Dir() / "none" / "x.csv").string() + "': No such file or directory"},
             Case{"a folder", "--svg " + Quoted(Dir() / "folder"), "': it is a directory"},
             Case{"a full device", "-o /dev/full", "cannot write '/dev/full': No space left on device"},
             Case{"a full device after a good file", "-o " + Quoted(Dir() / "kept.csv") + " --svg /dev/full",
                  "No space left on device"},
         }) {
        SCOPED_TRACE(c.what);
        const Outcome r = Host(Quoted(m_input) + " " + c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(Slurp(Dir() / "kept.csv"), "old\n");
        for (const auto& e : fs::recursive_directory_iterator(Dir()))
            EXPECT_EQ(e.path().string().find(".tmp-"), std::string::npos) << e.path();
    }
}

// The plug-in and the outputs are checked before the input is read: with an
// input that never arrives (a FIFO nobody writes), a bad plug-in or output
// must still end the run.
TEST_F(OutputTest, FailsBeforeReadingTheInput)
{
    const fs::path fifo = Dir() / "never";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& args : {"--plugin " + Quoted(Dir() / "none.so"), "-o " + Quoted(Dir() / "none" / "x.csv")}) {
        SCOPED_TRACE(args);
        // timeout ends a run that waits for the input (status 124).
        const fs::path err = Dir() / "stderr.txt";
        const int status = std::system(("timeout 20 " + Quoted(SAR_PLUGIN_HOST) + " " + args + " " + Quoted(fifo) +
                                        " 2> " + Quoted(err)).c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_NE(Slurp(err).find("plugin-host: error: cannot "), std::string::npos) << Slurp(err);
    }
}

// SIGINT or SIGTERM while a run waits for its input: the temporary files go,
// an existing output stays as it was, and the run ends by that signal.
TEST_F(OutputTest, InterruptRemovesTemporaryFiles)
{
    const fs::path fifo = Dir() / "feed";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path csv = Dir() / "out.csv";
    Spit(csv, "old\n");
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const std::string host = SAR_PLUGIN_HOST;
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);
            ::execl(host.c_str(), host.c_str(), fifo.c_str(), "-o", csv.c_str(), "--svg",
                    (Dir() / "out.svg").c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // The run opens its outputs, then the input: once the FIFO opens, the
        // temporary files exist.
        const int feed = ::open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(feed, 0);
        ASSERT_EQ(::write(feed, "Date,High,Low\n", 14), 14);
        std::size_t temporaries = 0;
        for (const auto& e : fs::directory_iterator(Dir()))
            temporaries += e.path().string().find(".tmp-") != std::string::npos ? 1u : 0u;
        EXPECT_EQ(temporaries, 2u);
        ::kill(child, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(feed);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        for (const auto& e : fs::directory_iterator(Dir()))
            EXPECT_EQ(e.path().string().find(".tmp-"), std::string::npos) << e.path();
        EXPECT_EQ(Slurp(csv), "old\n");
        EXPECT_FALSE(fs::exists(Dir() / "out.svg"));
    }
}

#endif

} // namespace
