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

    // The next output line, waiting at most 10 s; empty on a timeout or
    // the end of the output.
    std::string ReadLine()
    {
        for (;;) {
            const std::size_t eol = m_pending.find('\n');
            if (eol != std::string::npos) {
                std::string line = m_pending.substr(0, eol);
                m_pending.erase(0, eol + 1);
                return line;
            }
            pollfd p{m_out, POLLIN, 0};
            if (::poll(&p, 1, 10000) <= 0)
                return {};
            char buffer[4096];
            const ssize_t n = ::read(m_out, buffer, sizeof buffer);
            if (n <= 0)
                return {};
            m_pending.append(buffer, static_cast<std::size_t>(n));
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
    // Until plugin-host has read all that was sent and sleeps (Linux): each
    // of its threads waits, the reading one in its read, where a signal
    // interrupts it.
    void WaitUntilReading()
    {
        const auto asleep = [&] {
            std::error_code error;
            std::size_t threads = 0;
            for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(m_pid) + "/task", error)) {
                std::ifstream stat(task.path() / "stat");
                std::string line;
                std::getline(stat, line);
                const std::size_t name = line.rfind(')');
                if (name == std::string::npos || name + 2 >= line.size() || line[name + 2] != 'S')
                    return false;
                ++threads;
            }
            return threads > 0;
        };
        for (int i = 0; i < 2000; ++i) {
            int queued = -1;
            ::ioctl(m_in, FIONREAD, &queued);
            if (queued == 0 && asleep())
                return;
            ::usleep(5000);
        }
        ADD_FAILURE() << "plugin-host never waited for input";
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

private:
    pid_t m_pid = -1;
    bool m_ended = false;
    int m_in = -1;
    int m_out = -1;
    std::string m_pending;
};

} // namespace host_run
#endif
