#pragma once

#include "runner/input/csv/Csv.h"
#include "runner/input/rows/RowRules.h"
#include "runner/input/rows/TableLines.h"
#include "runner/text/Error.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// What a record of data comes to.
enum class RowOutcome {
    Skipped,  // a row of another symbol than the one --symbol chose, unread
    NoPrices, // every price empty or null: a day without data
    Bar,      // a new bar
    Revision, // live: the last bar's time again, an update of that bar
    After,    // not a row, after the rows (a source's credit, a totals line): the table has ended
};

// Where the row path puts what each record comes to: the batch table, one
// piece of it read on a thread of its own, or a live run's hand-over. A
// sink derives from RowSink and hides the steps it wants told of; RowPath's
// Take calls them directly (each row goes through here: no call through a
// table of functions).
struct RowSink {
    // A row of the symbol chosen (`taken` rows so far, this one counted),
    // before it is read.
    void Taking(const CsvRecord&, std::size_t /*taken*/) {}
    // The row has been read; its warnings, if any, are the last of
    // `warnings`.
    void Read(const std::vector<std::string>& /*warnings*/) {}
    // The first row of a series (by symbol; without a Symbol column series
    // 0 is there from the start).
    void Series(std::uint32_t /*series*/, std::string_view /*symbol*/) {}
    // What the record came to; `row` is read unless it was Skipped. A sink
    // must have its own:
    // void Take(const CsvRecord& record, std::size_t line, const PriceRow& row, RowOutcome outcome,
    //           std::uint32_t series);
};

// The one path of a row of data, in batch and live alike: the symbol
// choice, the row reader, its series (batch: one per symbol; live follows
// one), the time order within the series, the rows without prices; then
// the outcome, pushed into a sink.
class RowPath {
public:
    // `headerLine`: the header's first line, for SymbolChoice's message.
    // Throws as SymbolChoice does.
    RowPath(const PriceLayout& layout, const PriceTableOptions& options, RunMode mode, std::size_t headerLine);

    // Takes `record` (starting on `line`) to its outcome and pushes it into
    // `sink`. Throws an input Error naming the line.
    template <class Sink>
    RowOutcome Take(const CsvRecord& record, std::size_t line, Sink& sink);

    // Live, following a file: the file started again (`reason`: "was
    // truncated", ...); the next row must not go back in time from the last.
    void Restarted(const std::string& reason);

    const RowReader& Reader() const { return m_rows; }
    const SymbolChoice& Symbols() const { return m_symbols; }
    // Rows of the symbol chosen.
    std::size_t Rows() const { return m_taken; }
    std::size_t SeriesCount() const { return m_series.size(); }
    TimeOrder& Order(std::size_t series) { return m_series[series].order; }
    MissingRows& Missing() { return m_missing; }
    // Warnings about single rows, in file order.
    std::vector<std::string>& Warnings() { return m_warnings; }
    // The lines after the rows that are not rows (After): the note that
    // names them; empty when there were none.
    std::string AfterNote() const;
    std::size_t AfterLines() const { return m_after.count; }

private:
    // The row's series; a new one is added (batch) or refused (live, which
    // follows one symbol). `added` tells of a new one.
    std::uint32_t SeriesOf(const PriceRow& row, std::size_t line, bool& added);
    // The time order within series `s`, as the mode says; true when the
    // time repeats the last row's.
    bool InOrder(const PriceRow& row, std::size_t line, std::uint32_t s);
    // The first row after a restart goes on from the last in time.
    void CheckRestart(const PriceRow& row, std::size_t line, const TimeOrder& order) const;
    [[noreturn]] void TooLong(std::size_t line) const;
    // Without a Symbol column: the text columns no role took, and a hash of
    // each one's field on the last row, so that a step back in time where
    // one of them changes can name it as the symbol's column.
    void Remember(const std::vector<std::string_view>& fields);
    [[noreturn]] void SteppedBack(const Error& error, const std::vector<std::string_view>& fields) const;
    // A record that did not read (`error`): a line after the rows, or the
    // error again.
    void NotRead(const Error& error, const CsvRecord& record, std::size_t line);
    // A row after a line taken as after the rows: that line did not end the
    // table after all.
    [[noreturn]] void RowAfter(std::size_t line) const;

    struct Series {
        std::string symbol;
        std::size_t firstLine = 0;
        TimeOrder order;
        bool haveBar = false;
        double lastBarTime = 0.0;
        // Live: the last bar as read, and its line, for a revision's checks.
        CBarRecord lastBar;
        std::size_t lastBarLine = 0;
    };
    // Live: a revision whose time lies in an hour the clocks repeat in a
    // common zone, taken as written, may be that hour's second pass, a bar
    // of its own. Refused where the row cannot be an update of the bar (its
    // open moved, its range narrowed); else taken, with a note the first
    // time (true: a note to tell).
    bool CheckRevision(const PriceRow& row, std::size_t line, const Series& series);

    const PriceLayout& m_layout;
    const PriceTableOptions& m_options;
    RunMode m_mode;
    bool m_bySymbol;
    SymbolChoice m_symbols;
    RowReader m_rows;
    std::vector<std::string> m_warnings;
    std::vector<Series> m_series;
    std::unordered_map<std::string, std::uint32_t> m_symbolIndex;
    std::uint32_t m_lastSeries = 0;
    std::size_t m_taken = 0;
    MissingRows m_missing;
    std::string m_restartReason; // since the last row, if any
    bool m_restarted = false;
    bool m_textColumnsKnown = false;
    std::vector<std::size_t> m_textColumns;
    std::vector<std::uint64_t> m_textHashes;
    struct After {
        std::size_t count = 0;
        std::size_t first = 0;
        std::size_t last = 0;
        std::string text;   // the first, as messages show it
        std::string reason; // why it did not read as a row
    } m_after;
    // The last revision's time looked at for a repeated hour, and its zone.
    double m_revisionTime = std::numeric_limits<double>::quiet_NaN();
    std::optional<std::string> m_revisionZone;
    bool m_revisionNoted = false;
    bool m_correctionNoted = false;
};

template <class Sink>
RowOutcome RowPath::Take(const CsvRecord& record, std::size_t line, Sink& sink)
{
    static const PriceRow kUnread{};
    if (record.markTakenOff)
        m_rows.MarkTakenOff(line);
    PriceRow row;
    bool other = false;
    bool taken = false;
    try {
        if (!m_symbols.Takes(m_rows, record.fields, line)) {
            other = true;
        } else {
            taken = true;
            sink.Taking(record, ++m_taken);
            row = m_rows.Read(record.fields, line, m_warnings);
        }
    } catch (const Error& e) {
        // Not a row: a line after the rows, which the table ends before,
        // unless a row follows it.
        if (taken)
            --m_taken;
        NotRead(e, record, line);
        sink.Take(record, line, kUnread, RowOutcome::After, 0);
        return RowOutcome::After;
    }
    if (m_after.count != 0)
        RowAfter(line);
    if (other) {
        sink.Take(record, line, kUnread, RowOutcome::Skipped, 0);
        return RowOutcome::Skipped;
    }
    sink.Read(m_warnings);
    std::uint32_t s = 0;
    if (m_bySymbol) {
        bool added = false;
        s = SeriesOf(row, line, added);
        if (added)
            sink.Series(s, row.symbol);
    }
    Series& series = m_series[s];
    bool repeat = false;
    if (m_layout.timed) {
        try {
            repeat = InOrder(row, line, s);
        } catch (const Error& e) {
            SteppedBack(e, record.fields);
        }
        if (!m_bySymbol)
            Remember(record.fields);
    }
    RowOutcome outcome = RowOutcome::NoPrices;
    if (!row.hasBar) {
        m_missing.Add(line);
    } else {
        // An update: the time of the last bar again (live only; batch
        // refuses a repeated time).
        const double time = row.bar.m_dateTime;
        outcome = repeat && series.haveBar && time == series.lastBarTime ? RowOutcome::Revision : RowOutcome::Bar;
        if (m_mode == RunMode::Live) {
            if (outcome == RowOutcome::Revision && CheckRevision(row, line, series))
                sink.Read(m_warnings);
            series.lastBar = row.bar;
            series.lastBarLine = line;
        }
        series.haveBar = true;
        series.lastBarTime = time;
    }
    if (record.end - record.begin > std::numeric_limits<std::uint32_t>::max())
        TooLong(line);
    sink.Take(record, line, row, outcome, s);
    return outcome;
}

inline bool RowPath::InOrder(const PriceRow& row, std::size_t line, std::uint32_t s)
{
    Series& series = m_series[s];
    if (m_restarted) {
        CheckRestart(row, line, series.order);
        m_restarted = false;
    }
    // Batch names the series in its messages; live follows one.
    if (m_bySymbol && m_mode == RunMode::Batch)
        return series.order.Take(row, m_rows.TimeText(), line, m_mode, m_layout.source, " of " + series.symbol);
    return series.order.Take(row, m_rows.TimeText(), line, m_mode, m_layout.source);
}
