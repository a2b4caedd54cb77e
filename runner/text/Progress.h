#pragma once

#include <chrono>
#include <cstddef>

// A progress line on standard error for a long run: rows read and rows a
// second, shown once the run has taken a second and rewritten at most four
// times a second; cleared at the end. Only on a terminal: where standard
// error is a file or a pipe, nothing (the caller tells which: see
// StandardErrorIsTerminal in runner/platform/StandardStreams.h).
class Progress {
public:
    explicit Progress(bool onTerminal);
    ~Progress() { Done(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Called for every row; looks at the clock only now and then.
    void Row()
    {
        if (m_enabled && (++m_rows & 0xFFFF) == 0)
            Show();
    }
    // Called for `n` rows at once, read elsewhere and counted in batches.
    void Rows(std::size_t n)
    {
        if (!m_enabled)
            return;
        const std::size_t before = m_rows;
        m_rows += n;
        if ((before >> 16) != (m_rows >> 16))
            Show();
    }
    // Clears the line, if one was shown.
    void Done();

private:
    void Show();

    bool m_enabled;
    bool m_shown = false;
    std::size_t m_rows = 0;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_last;
};
