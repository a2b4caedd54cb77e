#pragma once

#include "runner/input/csv/Csv.h"
#include "runner/input/table/PriceTable.h"
#include "runner/session/HostSession.h"
#include "runner/text/Text.h"

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// The study's turns (--turns): one line per reversal, the signals a trader
// takes, oldest first, as a CSV with a header row. Each line holds the
// bar's time as the input writes it (its date and time fields, joined by a
// space; without either, the bar's number in its series, counting from 0,
// under "Bar"), the side it turned to ("long" or "short"), the stop
// plotted on it and its close (empty without a close column), after its
// symbol where the input has a symbol column. Written with the input's
// delimiter, decimal mark, line end and byte-order mark, as the CSV is; the
// first bar opens the history and is no turn.
class TurnsWriter {
public:
    TurnsWriter(std::ostream& out, const PriceLayout& layout);
    ~TurnsWriter() { Flush(); }
    TurnsWriter(const TurnsWriter&) = delete;
    TurnsWriter& operator=(const TurnsWriter&) = delete;

    // The header row.
    void Start();
    // A turn to `toLong` on `bar`, number `number` of its series, whose
    // input row is `rowText` (its line end left out), `stop` plotted on it.
    void Turn(std::string_view rowText, const CBarRecord& bar, std::size_t number, std::optional<double> stop,
              bool toLong);
    // Hands what is written to the stream (lines gather in a buffer first).
    void Flush();

private:
    void Cell(std::string_view text);
    void Number(std::optional<double> v);

    std::ostream& m_out;
    const PriceLayout& m_layout;
    std::string m_line;
    bool m_first = true;
    ShortestBuffer m_number{};
    CsvRecord m_record;
};

// The turns of a whole table, each series' oldest first, the series in the
// order the table holds them; `bars` the table's bars (wherever they went
// to be computed), `plots` what was plotted on them and `state` the study's
// state columns (study::StateColumns) over them.
void WriteTurns(std::ostream& out, const PriceTable& table, const std::vector<CBarRecord>& bars,
                const std::vector<PlotSeries>& plots, const std::vector<PlotSeries>& state);

// A live run's turns. The forming bar may still be revised, and its turn
// with it: a turn is written once its bar is closed, when the next bar
// comes or the feed ends, so that the file only grows and holds what a
// batch run over the same rows writes.
class LiveTurns {
public:
    LiveTurns(std::ostream& out, const PriceLayout& layout) : m_writer(out, layout) { m_writer.Start(); }

    // The forming bar as computed now (its row `rowText`): a turn or not.
    // `revised`: the same bar as the last call's, else a new bar, which
    // closes the one before.
    void Forming(bool revised, bool turned, std::string_view rowText, const CBarRecord& bar, std::size_t number,
                 std::optional<double> stop, bool toLong);
    // The feed is over: the forming bar is closed.
    void Close();
    void Flush() { m_writer.Flush(); }

private:
    TurnsWriter m_writer;
    bool m_held = false;
    std::string m_text;
    CBarRecord m_bar;
    std::size_t m_number = 0;
    std::optional<double> m_stop;
    bool m_long = false;
};
