#pragma once

// plugin-host fed as a live feed is: its standard input and output on real
// pipes, written to and read from a line at a time, signalled and waited
// for (POSIX).

#include "tests/support/HostRun.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#  include <csignal>
#  include <fcntl.h>
#  include <poll.h>
#  include <sys/ioctl.h>
#  include <sys/wait.h>
#  include <unistd.h>

#  include <algorithm>
#  include <chrono>
#  include <filesystem>
#  include <fstream>
#  include <string>
#  include <system_error>
#  include <vector>

namespace host_run {

// plugin-host with its standard input and output on pipes.
class Feed {
public:
    // Standard error goes to `errors`, or nowhere.
    explicit Feed(const std::vector<std::string>& args, const fs::path& errors = {})
    {
        int in[2];
        int out[2];
        EXPECT_EQ(::pipe(in), 0);
        EXPECT_EQ(::pipe(out), 0);
        m_pid = ::fork();
        if (m_pid == 0) {
            SignalsAsAFreshProcessHasThem();
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            const int err = errors.empty() ? ::open("/dev/null", O_WRONLY)
                                           : ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(err, 2);
            ::close(in[1]);
            ::close(out[0]);
            ExecPluginHost(args);
        }
        ::close(in[0]);
        ::close(out[1]);
        m_in = in[1];
        m_out = out[0];
    }
    ~Feed()
    {
        CloseInput();
        if (m_out >= 0)
            ::close(m_out);
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    void Send(const std::string& text) { ASSERT_EQ(::write(m_in, text.data(), text.size()), static_cast<ssize_t>(text.size())); }
    void CloseInput()
    {
        if (m_in >= 0)
            ::close(m_in);
        m_in = -1;
    }

    // The next output line; empty at the end of the output. A line that
    // does not come fails the test, saying why: plugin-host waits for more
    // input without having written it (Idle), or is still busy after
    // kPatience.
    std::string ReadLine()
    {
        const auto begin = std::chrono::steady_clock::now();
        for (;;) {
            const std::size_t eol = m_pending.find('\n');
            if (eol != std::string::npos) {
                std::string line = m_pending.substr(0, eol);
                m_pending.erase(0, eol + 1);
                return line;
            }
            pollfd p{m_out, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) {
                char buffer[4096];
                const ssize_t n = ::read(m_out, buffer, sizeof buffer);
                if (n <= 0)
                    return {};
                m_pending.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            if (Idle() && ::poll(&p, 1, 0) == 0) {
                ADD_FAILURE() << "plugin-host waits for more input (it has read all that was sent, and every thread "
                                 "of it sleeps) without having written the line awaited; of that line it wrote '"
                              << m_pending << "'";
                return {};
            }
            if (std::chrono::steady_clock::now() - begin > kPatience) {
                ADD_FAILURE() << "no line from plugin-host in " << kPatience.count()
                              << " s, and it has not settled to wait for input; of the line it wrote '" << m_pending
                              << "'";
                return {};
            }
        }
    }
    // All the output left, once the program has closed it.
    std::string Rest()
    {
        std::string rest = m_pending;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(m_out, buffer, sizeof buffer)) > 0)
            rest.append(buffer, static_cast<std::size_t>(n));
        return rest;
    }
    void Signal(int signal) { ::kill(m_pid, signal); }
    // Until plugin-host has read all that was sent and waits for more
    // (Idle), where a signal interrupts its read.
    void WaitUntilReading()
    {
        const auto begin = std::chrono::steady_clock::now();
        while (!Idle()) {
            if (std::chrono::steady_clock::now() - begin > kPatience) {
                ADD_FAILURE() << "plugin-host did not settle to wait for input in " << kPatience.count()
                              << " s: it still ran, or had not read all it was sent";
                return;
            }
            ::usleep(5000);
        }
    }
    // Whether plugin-host waits for something from outside (Linux): it has
    // read all that was sent, and every thread of it sleeps, the same sleep
    // over a fifth of a second (no thread woke meanwhile: the counts of its
    // switches are unchanged). Looked at a thread at a time, a single look
    // could see one thread asleep just before it is woken by another, which
    // then sleeps too; the second look tells that apart. A thread that sleeps
    // for a set time (a followed file looked at again) wakes within the
    // fifth of a second, so such a run is never taken as waiting.
    bool Idle() const
    {
        const auto look = [&](std::vector<std::string>& threads) {
            threads.clear();
            std::error_code error;
            for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(m_pid) + "/task", error)) {
                std::ifstream status(task.path() / "status");
                std::string entry = task.path().filename().string();
                bool asleep = false;
                for (std::string line; std::getline(status, line);) {
                    if (line.rfind("State:", 0) == 0)
                        asleep = line.find("(sleeping)") != std::string::npos;
                    else if (line.find("ctxt_switches:") != std::string::npos)
                        entry += " " + line;
                }
                if (!asleep)
                    return false;
                threads.push_back(entry);
            }
            std::sort(threads.begin(), threads.end());
            return !error && !threads.empty();
        };
        std::vector<std::string> before;
        std::vector<std::string> after;
        if (m_pid <= 0 || !look(before))
            return false;
        ::usleep(200000);
        if (!look(after) || after != before)
            return false;
        int queued = -1;
        return m_in < 0 || (::ioctl(m_in, FIONREAD, &queued) == 0 && queued == 0);
    }
    pid_t Pid() const { return m_pid; }
    // Runs `change` while the program is stopped, so that it sees only the
    // change's end.
    template <class Change>
    void WhileStopped(Change change)
    {
        ::kill(m_pid, SIGSTOP);
        int status = 0;
        ASSERT_EQ(::waitpid(m_pid, &status, WUNTRACED), m_pid);
        ASSERT_TRUE(WIFSTOPPED(status));
        change();
        ::kill(m_pid, SIGCONT);
    }
    int Wait()
    {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    }
    // Whether the program has ended (then Wait returns at once).
    bool Ended()
    {
        if (m_pid < 0 || m_ended)
            return true;
        siginfo_t info{};
        m_ended = ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
        return m_ended;
    }

    // The longest wait for a line, or for the program to settle: a bound
    // for a run gone wrong, far above what a loaded machine takes.
    static constexpr std::chrono::seconds kPatience{180};

private:
    pid_t m_pid = -1;
    bool m_ended = false;
    int m_in = -1;
    int m_out = -1;
    std::string m_pending;
};

} // namespace host_run
#endif
