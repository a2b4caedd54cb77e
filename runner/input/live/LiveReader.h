#pragma once

#include "runner/input/rows/layout/Layout.h"
#include "runner/input/rows/layout/ReadOptions.h"
#include "runner/input/rows/RowPath.h"
#include "host/ZelBaseData.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// A live run's input.
struct LiveInput {
    int fd = 0;
    std::string source; // for messages
    bool follow = false;
    std::function<bool()> stop; // polled between rows and while waiting
    std::string path;           // the file's name, followed by name; empty: standard input
};

// Where the live reader hands what it reads, in the input's order.
class LiveSink {
public:
    virtual ~LiveSink() = default;
    // The input's layout as known now: once read, and again when the symbol
    // followed or the first line's end becomes known.
    virtual void Layout(const PriceLayout& layout) = 0;
    virtual void Warning(const std::string& message) = 0;
    // The stream's own warnings, which may come while it waits (a followed
    // file gone): to be handed on at once.
    virtual void StreamWarning(const std::string& message) = 0;
    virtual void Note(const std::string& message) = 0;
    // A row's outcome (NoPrices, Bar or Revision) and its text as written;
    // `bar` unless NoPrices.
    virtual void Row(RowOutcome outcome, std::string_view text, std::size_t line, const CBarRecord* bar) = 0;
    // Before each read of more input, as RecordStream's BeforeWait.
    virtual std::chrono::milliseconds BeforeRead(bool mayWait) = 0;
    // No more rows come; the checks of the input's end follow.
    virtual void RowsEnd() = 0;
    // A stop, or the run gone: the reader ends.
    virtual bool Stops() = 0;
};

// Reads the feed as RunLive (runner/program/live/LiveRun.h) describes, every row
// checked by the row path batch reads with, and hands each over to `sink`:
// everything of a live run but the plug-in's calls and the writing. Throws
// an input Error naming the line.
void ReadLive(const LiveInput& input, const PriceTableOptions& options, LiveSink& sink);
