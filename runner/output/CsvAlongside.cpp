/*
 * Writes the CSV on a second thread while the session is still computing, row by row as bars
 * become final. The session's first callback wakes the writer to look at the count of final bars
 * again; the second stops it and waits for it to end. The mutex and condition variable serve only
 * that waiting, while the result and any exception are read after the join. The session must be
 * given its callbacks before the run starts, and Finish called after it.
 */
#include "runner/output/CsvAlongside.h"

#include "runner/output/CsvOutput.h"

CsvAlongside::CsvAlongside(std::ostream& out, PriceTable& table, HostSession& session, bool giveBackText)
    : m_out(out), m_table(table), m_session(session), m_giveBack(giveBackText)
{
    session.ShareWhileRunning(
        [this] {
            // Taken though nothing is changed under it: the wake-up then cannot fall between the
            // writer's test of the count and its going to sleep, where it would be lost.
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_wake.notify_one();
        },
        [this] { Stop(); });
    m_thread = std::thread([this] { Write(); });
}

CsvAlongside::~CsvAlongside()
{
    Stop();
}

// Returns only once the thread has ended, so the caller may then change plots the writer was
// reading. Calling it again does no harm, as the thread is no longer joinable.
void CsvAlongside::Stop()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped.store(true, std::memory_order_relaxed);
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

bool CsvAlongside::Finish()
{
    // After the join, m_failure and m_wrote belong to this thread alone and need no lock.
    if (m_thread.joinable())
        m_thread.join();
    if (m_failure)
        std::rethrow_exception(m_failure);
    return m_wrote;
}

void CsvAlongside::Write()
{
    try {
        const PriceTable& table = m_table;
        // Until `bar` is final, or the writer is stopped (false).
        std::size_t final = 0;
        const auto awaitFinal = [&](std::size_t bar) {
            // The last count seen is kept, so rows of bars already known to be final take no lock.
            // Bar 5 is final once the count is at least 6.
            if (bar < final)
                return true;
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [&] {
                return m_stopped.load(std::memory_order_relaxed) || m_session.FinalBars() > bar;
            });
            final = m_session.FinalBars();
            return !m_stopped.load(std::memory_order_relaxed);
        };
        // The header waits for the first final bar: every name plotted
        // before it is known by then, and any later one stops the writer.
        if (!awaitFinal(0))
            return;
        const std::vector<PlotSeries>& plots = m_session.Plots();
        std::vector<std::string> names;
        for (const PlotSeries& p : plots)
            names.push_back(p.name);
        CsvWriter writer(m_out, table.layout);
        writer.Start(names);
        std::vector<std::optional<double>> values(names.size());
        const char* const text = table.text.data();
        std::size_t givenBack = 0;
        for (std::size_t row = 0; row < table.RowCount(); ++row) {
            const std::uint32_t bar = table.BarOfRow(row);
            if (bar != PriceTable::kNoBar && !awaitFinal(bar))
                return;
            if (m_stopped.load(std::memory_order_relaxed))
                return;
            const std::string_view line = table.RowText(row);
            if (m_giveBack) {
                // Every row before this one is in the writer's buffer.
                const auto at = static_cast<std::size_t>(line.data() - text);
                if (at - givenBack >= std::size_t{1} << 18) {
                    m_table.text.ReleaseBefore(at);
                    givenBack = at;
                }
            }
            PlottedOn(plots, bar, values);
            writer.InputRow(line, values);
        }
        for (const std::string& line : table.linesAfter)
            writer.Line(line);
        writer.Flush();
        // Set only after the last flush. An early return leaves it false, though the writer's
        // destructor may still have sent part of the output.
        m_wrote = true;
    } catch (...) {
        m_failure = std::current_exception();
    }
}
