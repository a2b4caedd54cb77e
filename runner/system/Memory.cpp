/*
 * Keeps track of how far a run has come, so that a message about exhausted memory can say where it
 * stopped and roughly what it needs. Enter, RowsSoFar and Input store the progress, and
 * OutOfMemoryText reads it back; WatchAllocations installs the handler that counts refused
 * allocations. The shared values are atomics used with relaxed order: each is read whole, but
 * values read together may stem from different moments.
 */
#include "runner/system/Memory.h"

#include <algorithm>
#include <atomic>
#include <new>

namespace memory {
namespace {

std::atomic<std::uint64_t> g_failures{0};
std::atomic<int> g_phase{static_cast<int>(Phase::Reading)};
std::atomic<std::size_t> g_rows{0};
std::atomic<std::size_t> g_total{0};
std::atomic<std::uint64_t> g_inputBytes{0};
std::atomic<bool> g_textHeld{false};

// Called by operator new when the system gives no memory: nothing can be
// freed here, so it is counted and refused as without a handler.
void Refused()
{
    g_failures.fetch_add(1, std::memory_order_relaxed);
    // The handler has to throw: if it returned with nothing freed, operator new would try again
    // and call it without end.
    throw std::bad_alloc();
}

const char* NameOf(Phase phase)
{
    switch (phase) {
    case Phase::Reading: return "reading";
    case Phase::Computing: return "computing";
    case Phase::Writing: return "writing";
    case Phase::Charting: return "charting";
    }
    return "running";
}

// 2000000 as "2,000,000", without allocating more than the string.
std::string Grouped(std::uint64_t n)
{
    std::string digits = std::to_string(n);
    // Works from the right, so the places still to come do not shift: 2000000 becomes 2000,000 and
    // then 2,000,000. The loop ends at 3 or fewer leading digits, which take no comma.
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
}

std::string Megabytes(std::uint64_t bytes)
{
    // Rounds up to whole units of 2^20 bytes, so one byte shows as 1 MB and only zero as 0 MB.
    return Grouped((bytes + (1u << 20) - 1) >> 20) + " MB";
}

} // namespace

void WatchAllocations()
{
    std::set_new_handler(Refused);
}

std::uint64_t Failures()
{
    return g_failures.load(std::memory_order_relaxed);
}

// Clears the row count, so a phase does not report rows of the one before; call it ahead of the
// phase's first RowsSoFar. A total of 0 stands for an unknown number of rows.
void Enter(Phase phase, std::size_t total)
{
    g_phase.store(static_cast<int>(phase), std::memory_order_relaxed);
    g_total.store(total, std::memory_order_relaxed);
    g_rows.store(0, std::memory_order_relaxed);
}

void RowsSoFar(std::size_t rows)
{
    g_rows.store(rows, std::memory_order_relaxed);
}

void Input(std::uint64_t inputBytes, bool textHeld)
{
    g_inputBytes.store(inputBytes, std::memory_order_relaxed);
    g_textHeld.store(textHeld, std::memory_order_relaxed);
}

std::string OutOfMemoryText()
{
    const auto phase = static_cast<Phase>(g_phase.load(std::memory_order_relaxed));
    const std::size_t rows = g_rows.load(std::memory_order_relaxed);
    const std::size_t total = g_total.load(std::memory_order_relaxed);
    const std::uint64_t bytes = g_inputBytes.load(std::memory_order_relaxed);
    const bool textHeld = g_textHeld.load(std::memory_order_relaxed);
    std::string text = std::string("out of memory while ") + NameOf(phase);
    if (total > 0)
        text += ", at row " + Grouped(rows) + " of " + Grouped(total);
    else if (rows > 0)
        text += ", after " + Grouped(rows) + " rows";
    // Rows not yet counted are bounded by the input's size: a row of prices
    // is rarely shorter than 32 bytes.
    const bool counted = total > 0;
    // An input of 3,200,000 bytes with 10 rows read so far is taken as up to 100,000 rows. The
    // rows read win once they exceed that estimate.
    const std::uint64_t rowsNeeded = counted ? total : std::max<std::uint64_t>(rows, bytes / 32);
    if (rowsNeeded > 0) {
        // The input's text counts only while it is held whole in memory.
        const std::uint64_t need = kProgramBytes + rowsNeeded * kBytesPerRow + (textHeld ? bytes : 0);
        text += std::string("; the run would need ") + (counted ? "about " : "up to about ") + Megabytes(need) + " (" +
                Megabytes(kProgramBytes) + " for the program, " +
                (textHeld ? Megabytes(bytes) + " for the input's text, " : std::string()) + Grouped(kBytesPerRow) +
                " bytes a row for " + (counted ? "its " : "up to ") + Grouped(rowsNeeded) +
                " rows: their bars, the plug-in's series, the stops)";
    }
    text += textHeld ? "; --mode live needs no room for the text (it reads the rows as they come), but it too keeps "
                       "every bar, as the plug-in's history needs: give the run more memory"
                     : "; every bar is kept, as the plug-in's history needs: give the run more memory";
    return text;
}

} // namespace memory
