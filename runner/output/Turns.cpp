/*
 * Writes a study's reversals as CSV lines, for a whole table at once or bar by bar as a live feed
 * arrives. Both ways end in TurnsWriter::Turn, which builds each line cell by cell in m_line. That
 * string is also the output buffer: finished lines stay in it until it is large enough or Flush is
 * called, and the destructor flushes what is left. Start must come before the first Turn, and the
 * stream and layout must outlive the writer, which holds references to both.
 */
#include "runner/output/Turns.h"

#include "runner/output/CsvOutput.h"
#include "runner/session/Study.h"

#include <cmath>

TurnsWriter::TurnsWriter(std::ostream& out, const PriceLayout& layout) : m_out(out), m_layout(layout)
{
    // Put into the buffer directly, not through Cell, so that no delimiter follows it and the
    // header's first cell still counts as first.
    if (layout.byteOrderMark)
        m_line = "\xEF\xBB\xBF";
}

void TurnsWriter::Cell(std::string_view text)
{
    if (!m_first)
        m_line += m_layout.delimiter;
    m_first = false;
    m_line += CsvQuote(text, m_layout.delimiter);
}

void TurnsWriter::Number(std::optional<double> v)
{
    // A missing value still makes a cell, an empty one, so the cells after it stay under their
    // headings.
    Cell(v ? WrittenNumber(*v, m_layout.decimalComma, m_number) : std::string_view());
}

void TurnsWriter::Start()
{
    if (m_layout.Has(Column::Symbol))
        Cell("Symbol");
    Cell(m_layout.Has(Column::Date) || m_layout.Has(Column::Time) ? "Time" : "Bar");
    Cell("Side");
    Cell("Stop");
    Cell("Close");
    m_line += m_layout.lineEnd;
    m_first = true;
}

void TurnsWriter::Turn(std::string_view rowText, const CBarRecord& bar, std::size_t number, std::optional<double> stop,
                       bool toLong)
{
    CsvReader reader(rowText, m_layout.source, m_layout.delimiter, 0);
    // A row that yields no record leaves no fields, so its cells come out empty instead of
    // repeating the previous row's.
    if (!reader.Next(m_record))
        m_record.fields.clear();
    const auto field = [&](Column c) {
        const auto at = m_layout.columns[static_cast<std::size_t>(c)];
        // A row may be shorter than the header: with 4 fields, a column at index 4 gives an empty
        // cell.
        return at && *at < m_record.fields.size() ? m_record.fields[*at] : std::string_view();
    };
    if (m_layout.Has(Column::Symbol))
        Cell(field(Column::Symbol));
    if (m_layout.Has(Column::Date) && m_layout.Has(Column::Time)) {
        std::string time(field(Column::Date));
        time += ' ';
        time += field(Column::Time);
        Cell(time);
    } else if (m_layout.Has(Column::Date) || m_layout.Has(Column::Time)) {
        Cell(field(m_layout.Has(Column::Date) ? Column::Date : Column::Time));
    } else {
        Cell(std::to_string(number));
    }
    Cell(toLong ? "long" : "short");
    Number(stop);
    Number(m_layout.Has(Column::Close) ? std::optional<double>(bar.m_close) : std::nullopt);
    m_line += m_layout.lineEnd;
    m_first = true;
    // Tested only after a line end, so this flush hands over whole lines.
    if (m_line.size() >= 1 << 16)
        Flush();
}

void TurnsWriter::Flush()
{
    m_out.write(m_line.data(), static_cast<std::streamsize>(m_line.size()));
    m_line.clear();
}

void WriteTurns(std::ostream& out, const PriceTable& table, const std::vector<CBarRecord>& bars,
                const std::vector<PlotSeries>& plots, const std::vector<PlotSeries>& state)
{
    TurnsWriter writer(out, table.layout);
    writer.Start();
    // Columns of kStateNames: the position first, the turn last.
    const PlotSeries& position = state.front();
    const PlotSeries& turn = state.back();
    const PlotSeries* stops = study::StopSeries(plots);
    std::vector<std::size_t> rowOfBar(bars.size());
    // Turns BarOfRow around, skipping rows that made no bar; where rows share a bar, the last one
    // stands for it.
    for (std::size_t row = 0; row < table.RowCount(); ++row)
        if (const std::uint32_t bar = table.BarOfRow(row); bar != PriceTable::kNoBar)
            rowOfBar[bar] = row;
    for (const PriceTable::Series& series : table.series)
        for (std::size_t b = series.first; b < series.first + series.count; ++b) {
            if (!turn.plotted[b] || turn.values[b] == 0.0)
                continue;
            const std::optional<double> stop =
                stops != nullptr && stops->plotted[b] ? std::optional<double>(stops->values[b]) : std::nullopt;
            // Bars are indexed across the whole table but numbered within their series: with first
            // = 100, bar 103 is written as 3.
            writer.Turn(table.RowText(rowOfBar[b]), bars[b], b - series.first, stop,
                        study::BarState{position.values[b]}.Long());
        }
}

void LiveTurns::Forming(bool revised, bool turned, std::string_view rowText, const CBarRecord& bar, std::size_t number,
                        std::optional<double> stop, bool toLong)
{
    // Must run before the fields below are overwritten, as they still hold the previous bar's
    // turn.
    if (!revised)
        Close();
    m_held = turned;
    if (!turned)
        return;
    // Copied, because the line is written by a later call, when the caller's text may be gone.
    m_text.assign(rowText);
    m_bar = bar;
    m_number = number;
    m_stop = stop;
    m_long = toLong;
}

void LiveTurns::Close()
{
    if (m_held)
        m_writer.Turn(m_text, m_bar, m_number, m_stop, m_long);
    // A second Close therefore writes nothing.
    m_held = false;
}
