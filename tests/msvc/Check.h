#pragma once

// Plain checks for the programs of the build in MSVC's ABI (GoogleTest's
// streams do not work against Wine's C run time there): each check prints
// one line, and the program ends with "N passed, N failed" and exits 1 when
// any failed.

#include <cstdarg>
#include <cstdio>

class Checks {
public:
    // Records one check; the message (printf-style) says what was checked.
    bool That(bool ok, const char* format, ...)
    {
        std::va_list args;
        va_start(args, format);
        std::fputs(ok ? "ok   " : "FAIL ", stdout);
        std::vfprintf(stdout, format, args);
        std::fputc('\n', stdout);
        va_end(args);
        ++(ok ? m_passed : m_failed);
        std::fflush(stdout);
        return ok;
    }

    int Finish() const
    {
        std::printf("%d passed, %d failed\n", m_passed, m_failed);
        return m_failed == 0 && m_passed > 0 ? 0 : 1;
    }

private:
    int m_passed = 0;
    int m_failed = 0;
};
