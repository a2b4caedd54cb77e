#pragma once

#include "runner/input/table/PriceTable.h"
#include "runner/session/HostSession.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <ostream>
#include <thread>

// The CSV of a table of one series, oldest first, written on a thread of
// its own while the session's RunAll runs: each row once its bar's plots are
// final (the plug-in has plotted on a later bar, or the call returned), so
// that the writing overlaps Execute and only a short tail is left after it.
// With `giveBackText`, the text behind the writer goes back to the system
// as it goes (PageText::ReleaseBefore). Should the plug-in change what was
// written (plot on a bar already final, or plot a new name), the writer
// stops first and Finish says the output must be written again whole.
// Nothing else reads or writes `out` or the table's text meanwhile.
class CsvAlongside {
public:
    CsvAlongside(std::ostream& out, PriceTable& table, HostSession& session, bool giveBackText);
    ~CsvAlongside(); // stops the writer, whatever it has written
    CsvAlongside(const CsvAlongside&) = delete;
    CsvAlongside& operator=(const CsvAlongside&) = delete;

    // Once RunAll has returned: waits for the last lines. True when the
    // output is whole; false when it must be discarded and written again
    // (the text restored first: PageText::Restore). Rethrows what the writer
    // threw.
    bool Finish();

private:
    void Write();
    void Stop();

    std::ostream& m_out;
    PriceTable& m_table;
    HostSession& m_session;
    bool m_giveBack;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::atomic<bool> m_stopped{false};
    bool m_wrote = false; // every line, header and all
    std::exception_ptr m_failure;
    std::thread m_thread;
};
