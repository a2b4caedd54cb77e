#pragma once

#include "runner/chart/ChartData.h"
#include "runner/session/HostSession.h"
#include "runner/input/live/LiveReader.h"
#include "runner/input/table/PriceTable.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

// A live feed: each row is read as it arrives, given to the plug-in (a
// new time: a new bar; the time of the last bar again: an update of that
// forming bar, recomputed) and its output line written. The rows are read
// and checked on a thread of their own, a few blocks of rows ahead of the
// plug-in's calls and the writing, which stay on the calling thread; its
// errors and warnings come in order, at the row they belong to. Lines gather
// while more input is at hand and are handed to `csv` (and flushed) before
// any read that may wait, so no line waits while the run waits for input. Without a date column every row is a new bar. A
// row that goes back in time, or a bad row, throws an input Error naming
// its line; the lines written before it stay. `layout` is the header as
// read, for the chart; `warn` prints a warning, `note` what the user should
// know of how the input was read. `texts`, when given, keeps each bar's
// prices as written, for the charts. A file of several symbols is followed
// one symbol at a time: --symbol chooses it, and without it a second symbol
// is an error.
//
// Following a file (RecordStream), a file that starts again - truncated,
// rewritten, replaced, deleted and created again - must be laid out as the
// first was (the same header), and its rows must go on from the last bar in
// time (the same time: an update of the forming bar); otherwise an input
// Error says what happened.
//
// `idle` is called whenever the feed has nothing more at once, after the
// lines so far are handed to `csv`, with the number of updates the session
// has taken (new bars and revisions); it returns how long the run may wait
// for input before calling it again (zero: as long as the input takes). It
// is also called, its answer unused and the lines perhaps still gathering,
// each time more input at hand is read (every 64 KiB of a file), so that
// the charts follow a long file too.
//
// `study` asks for the study's state besides the plots: its columns in each
// line after the plotted ones (read from the record after the row's last
// call), and its turns, each written once its bar is closed (LiveTurns).
// The record must hold the study's series by the first bar's line
// (study::ReadState says why not, before any line is written).
//
// `bar`, when given, is called after each row's bar is computed (a new bar
// or the forming bar revised, the last of the session's bars), with the
// number of updates so far, its line written.
using LiveIdle = std::function<std::chrono::milliseconds(std::size_t updates)>;
struct LiveStudy {
    bool state = false;
    std::ostream* turns = nullptr;
    // Put before the reason the record does not hold the state.
    std::string asked;
};
using LiveBar = std::function<void(std::size_t updates)>;
void RunLive(const LiveInput& input, const PriceTableOptions& options, HostSession& session, PriceLayout& layout,
             std::ostream& csv, const std::function<void(const std::string&)>& warn,
             const std::function<void(const std::string&)>& note, PriceTexts* texts = nullptr,
             const LiveIdle& idle = {}, const LiveStudy& study = {},
             const LiveBar& bar = {});

// When a live run redraws its charts: the time since the last redraw ended
// must exceed max(1 s, 10 x what a redraw of the bars now is expected to
// take). So a chart follows a feed about once a second, and redrawing takes
// about a tenth of the run's time at most however many bars there are: a
// run that reads a long file as fast as it can is not held up to redraw.
// The expected time is the last redraw's, plus 1 us for each bar added
// since (both charts take about 1.4 us a bar where this was measured; a
// small redraw's own time a bar is mostly its fixed part, so it is not
// what the bars to come are reckoned at).
class RedrawSchedule {
public:
    using Clock = std::chrono::steady_clock;
    explicit RedrawSchedule(Clock::time_point start) : m_last(start) {}

    // When a redraw of `bars` bars is due.
    Clock::time_point Due(std::size_t bars) const;
    // A redraw of `bars` bars ran from `begin` to `end`.
    void Drawn(std::size_t bars, Clock::time_point begin, Clock::time_point end);

private:
    static constexpr double kSecondsPerBar = 1e-6;
    Clock::time_point m_last;
    double m_seconds = 0.0; // the last redraw's time
    std::size_t m_bars = 0; // and its bars
};
