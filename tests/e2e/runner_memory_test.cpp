// plugin-host under a memory limit (an address-space limit, as `prlimit
// --as` sets, on one core so that the reading takes one thread's room): a
// failed allocation, in plugin-host or inside the plug-in's call, is told as
// "out of memory" with the phase, the rows so far and an estimate of what
// the run would need; the outputs named stay as they were and no temporary
// is left.

#include "tests/support/HostRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#if defined(__linux__)
#  include <fcntl.h>
#  include <sched.h>
#  include <sys/resource.h>
#  include <sys/wait.h>
#  include <unistd.h>
#endif

namespace fs = std::filesystem;
using namespace host_run;

namespace {

#if defined(__linux__)

constexpr std::size_t kRows = 2000000;

class MemoryTest : public RunnerTest {
protected:
    void SetUp() override
    {
        if (SAR_SANITIZED)
            GTEST_SKIP() << "a sanitizer's run time cannot run under an address-space limit";
        RunnerTest::SetUp();
    }

    static void SetUpTestSuite()
    {
        if (SAR_SANITIZED)
            return;
        // One file for the suite: 2,000,000 minute bars, 92 MB.
        const fs::path dir = fs::path(SAR_TEST_WORK_DIR) / "MemoryTest.prices";
        fs::create_directories(dir);
        s_prices = dir / "prices.csv";
        if (!fs::exists(s_prices)) {
            const std::string command = "\"" + std::string(SAR_GENERATE_PRICES) + "\" " + std::to_string(kRows) + " > " +
                                        Quoted(s_prices.string() + ".part") + " && mv " +
                                        Quoted(s_prices.string() + ".part") + " " + Quoted(s_prices);
            ASSERT_EQ(std::system(command.c_str()), 0);
        }
    }

    // plugin-host with `args`, its address space limited to `megabytes`, on
    // the first core it may use; standard output to `out`.
    Outcome Limited(std::size_t megabytes, const std::vector<std::string>& args, const fs::path& out) const
    {
        const fs::path err = Dir() / "stderr.txt";
        const pid_t child = ::fork();
        if (child == 0) {
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0)
                _exit(126);
            cpu_set_t allowed;
            if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
                for (std::size_t c = 0; c < CPU_SETSIZE; ++c)
                    if (CPU_ISSET(c, &allowed)) {
                        cpu_set_t one;
                        CPU_ZERO(&one);
                        CPU_SET(c, &one);
                        ::sched_setaffinity(0, sizeof one, &one);
                        break;
                    }
            }
            const rlimit limit{megabytes << 20, megabytes << 20};
            if (::setrlimit(RLIMIT_AS, &limit) != 0)
                _exit(126);
            ExecPluginHost(args);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return Outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, "", Slurp(err)};
    }

    // The test folder's names, but for the runs' standard streams.
    std::set<std::string> Listing() const
    {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(Dir()))
            names.insert(e.path().filename().string());
        names.erase("stderr.txt");
        names.erase("stdout.txt");
        return names;
    }

    static fs::path s_prices;
};

fs::path MemoryTest::s_prices;

// Each phase a limit reaches for sure: too little for the text (reading),
// room for the text and the bars but not for the plug-in's series
// (computing: the plug-in stops on bar 0, its series unable to grow, and
// that is told as memory, not as a fault of the plug-in's), and a live run,
// which holds no text but every bar.
TEST_F(MemoryTest, OutOfMemoryToldWithItsPhaseRowsAndNeed)
{
    struct Case {
        const char* what;
        std::size_t megabytes;
        std::vector<std::string> options;
        std::string phase; // what the message says of the phase and rows
        std::string need;
    };
    const std::vector<Case> cases = {
        {"batch, reading", 150, {}, "out of memory while reading; the run would need up to about ",
         "for the input's text"},
        {"batch, computing", 350, {}, "out of memory while computing, at row 0 of 2,000,000; the run would need about ",
         "180 bytes a row for its 2,000,000 rows"},
        {"batch with a chart, computing", 350, {"--svg", "chart.svg"},
         "out of memory while computing, at row 0 of 2,000,000; ", "for the input's text"},
        {"live", 100, {"--mode", "live"}, "out of memory while computing", "180 bytes a row for up to "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The outputs named are there before, and must stay as they were.
        const fs::path output = Write("out.csv", "the user's own\n");
        if (c.options.size() == 2 && c.options[0] == "--svg")
            Write("chart.svg", "<svg/>\n");
        const std::set<std::string> before = Listing();
        std::vector<std::string> args = c.options;
        for (std::string& a : args)
            if (a == "chart.svg")
                a = (Dir() / a).string();
        args.insert(args.end(), {"-o", output.string(), s_prices.string()});
        const Outcome r = Limited(c.megabytes, args, Dir() / "stdout.txt");
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(r.err.rfind("plugin-host: error: " + c.phase, 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.need), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("std::bad_alloc"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("was not checked out"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("give the run more memory"), std::string::npos) << r.err;
        if (c.options.empty() || c.options[0] != "--mode") {
            // Batch writes nothing until all is done; live's lines, once
            // written, stay (none are, this early).
            EXPECT_EQ(Slurp(output), "the user's own\n");
            EXPECT_NE(r.err.find("--mode live needs no room for the text"), std::string::npos) << r.err;
        }
        EXPECT_EQ(Listing(), before) << "a temporary was left behind";
        if (c.options.size() == 2 && c.options[0] == "--svg") {
            EXPECT_EQ(Slurp(Dir() / "chart.svg"), "<svg/>\n");
        }
    }
    // With room enough, the same run succeeds: the limits above are what
    // failed, not the file.
    const fs::path output = Dir() / "out.csv";
    const Outcome r = Limited(1024, {"-o", output.string(), s_prices.string()}, Dir() / "stdout.txt");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

#endif

} // namespace
