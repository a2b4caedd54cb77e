/*
 * Keeps one line on standard error up to date by returning to its start and writing over it.
 */
#include "runner/text/Progress.h"

#include <cstdio>

Progress::Progress(bool onTerminal) : m_enabled(onTerminal), m_start(std::chrono::steady_clock::now()), m_last(m_start) {}

void Progress::Show()
{
    const auto now = std::chrono::steady_clock::now();
    if (now - m_start < std::chrono::seconds(1) || now - m_last < std::chrono::milliseconds(250))
        return;
    m_last = now;
    // At least 1 after the check above, so the division holds: 5000000 rows in 2 seconds show as
    // 2.50.
    const double seconds = std::chrono::duration<double>(now - m_start).count();
    std::fprintf(stderr, "\rplugin-host: %zu rows read, %.2f million rows a second ", m_rows,
                 static_cast<double>(m_rows) / seconds / 1e6);
    std::fflush(stderr);
    m_shown = true;
}

void Progress::Done()
{
    if (!m_shown)
        return;
    // Blanks out 72 columns.
    std::fprintf(stderr, "\r%72s\r", "");
    std::fflush(stderr);
    m_shown = false;
}
