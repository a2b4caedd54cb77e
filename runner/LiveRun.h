#pragma once

#include "runner/ChartData.h"
#include "runner/HostSession.h"
#include "runner/PriceTable.h"

#include <ostream>
#include <string>

struct LiveInput {
    int fd = 0;
    std::string source; // for messages
    bool follow = false;
    bool (*stop)() = nullptr; // polled between rows and while waiting
    std::string path;         // the file's name, followed by name; empty: standard input
};

// A live feed: each row is read as it arrives, given to the plug-in (a
// new time: a new bar; the time of the last bar again: an update of that
// forming bar, recomputed) and its output line written and flushed before
// the next row is read. Without a date column every row is a new bar. A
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
void RunLive(const LiveInput& input, const PriceTableOptions& options, HostSession& session, PriceLayout& layout,
             std::ostream& csv, void (*warn)(const std::string&), void (*note)(const std::string&),
             PriceTexts* texts = nullptr);
