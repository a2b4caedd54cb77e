#pragma once

// plugin-host run as a person runs it: the real program on real files, its
// exit status and both output streams kept for the test.

#include "examples/PriceWalk.h"

#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#  include <csignal>
#  include <sys/wait.h>
#  include <unistd.h>
#endif

namespace host_run {

namespace fs = std::filesystem;


// A path as the system's shell takes it (Windows: drive letter, backslashes).
inline std::string Native(const fs::path& p)
{
    return fs::absolute(p).make_preferred().string();
}

struct Outcome {
    int exitCode;
    std::string out;
    std::string err;
};

inline std::string Slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void Spit(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

class RunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = fs::absolute(fs::path(SAR_TEST_WORK_DIR) / (std::string(info->test_suite_name()) + "." + info->name()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }

    fs::path Dir() const { return m_dir; }

    // Runs plugin-host with `args` (a shell command line fragment), standard
    // input from `stdinFile` when given.
    Outcome Host(const std::string& args, const std::string& stdinFile = "") const
    {
        const fs::path out = m_dir / "stdout.txt";
        const fs::path err = m_dir / "stderr.txt";
        std::string command = "\"" + Native(SAR_PLUGIN_HOST) + "\" " + args + " > \"" + Native(out) + "\" 2> \"" +
                              Native(err) + "\"";
        if (!stdinFile.empty())
            command += " < \"" + Native(stdinFile) + "\"";
#if defined(_WIN32)
        // cmd.exe strips the outer quotes of a command line that starts with one.
        command = "\"" + command + "\"";
#endif
        const int status = std::system(command.c_str());
#if defined(_WIN32)
        const int code = status;
#else
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
        return Outcome{code, Slurp(out), Slurp(err)};
    }

    fs::path Write(const std::string& name, const std::string& text) const
    {
        const fs::path path = m_dir / name;
        Spit(path, text);
        return path;
    }

private:
    fs::path m_dir;
};

inline std::string Quoted(const fs::path& p)
{
    return "\"" + Native(p) + "\"";
}

// Day `i` from 2000-01-01, as ISO 8601.
inline std::string IsoDay(std::size_t i)
{
    using namespace std::chrono;
    const year_month_day d{sys_days{year{2000} / 1 / 1} + days{static_cast<int>(i)}};
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                  static_cast<unsigned>(d.day()));
    return buffer;
}

inline std::string WalkCsv(std::size_t bars, std::uint64_t seed = 5)
{
    std::string text = "Date,High,Low\n";
    char buffer[64];
    std::size_t i = 0;
    for (const auto& b : PriceWalk(bars, seed)) {
        text += IsoDay(i++) + ",";
        text.append(buffer, std::to_chars(buffer, buffer + 64, b.high).ptr);
        text += ",";
        text.append(buffer, std::to_chars(buffer, buffer + 64, b.low).ptr);
        text += "\n";
    }
    return text;
}

// The last field of each line past the first `headerLines` (blank lines
// and line ends, LF or CRLF, left out): the plotted values as written (a
// quoted one, a decimal comma in a comma-delimited file, without its quotes).
inline std::vector<std::string> PlottedFields(std::string csv, char delimiter = ',', int headerLines = 1)
{
    for (char& c : csv)
        c = c == '\r' ? '\n' : c;
    std::vector<std::string> values;
    std::istringstream lines(csv);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty())
            continue;
        if (headerLines-- > 0)
            continue;
        if (line.size() > 1 && line.back() == '"') {
            const std::size_t open = line.rfind('"', line.size() - 2);
            values.push_back(line.substr(open + 1, line.size() - open - 2));
        } else {
            values.push_back(line.substr(line.rfind(delimiter) + 1));
        }
    }
    return values;
}

// The last column of each data row, as doubles.
inline std::vector<double> LastColumn(const std::string& csv)
{
    std::vector<double> values;
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line); // header
    while (std::getline(lines, line)) {
        const std::string field = line.substr(line.rfind(',') + 1);
        double v = 0.0;
        std::from_chars(field.data(), field.data() + field.size(), v);
        values.push_back(v);
    }
    return values;
}

#if !defined(_WIN32)
// Polls `ready` every 10 ms, for at most three minutes: a bound for a run
// gone wrong, far above what a loaded machine takes (the caller says what
// it waited for).
template <class Ready>
bool WaitFor(Ready ready)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end)
            return ready();
        ::usleep(10000);
    }
    return true;
}

// In a child after fork(): every signal as a fresh process has it, whatever
// the test's runner set (a suite started in the background by a shell
// without job control ignores SIGINT, which plugin-host, as a program
// should, would then keep ignoring), and none blocked.
inline void SignalsAsAFreshProcessHasThem()
{
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s = 1; s < NSIG; ++s)
        if (s != SIGKILL && s != SIGSTOP)
            ::signal(s, SIG_DFL);
}

// In a child after fork(), its descriptors set: becomes plugin-host with
// `args` (status 127 where it cannot).
[[noreturn]] inline void ExecPluginHost(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    const std::string host = SAR_PLUGIN_HOST;
    argv.push_back(const_cast<char*>(host.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(host.c_str(), argv.data());
    _exit(127);
}
#endif

} // namespace host_run
