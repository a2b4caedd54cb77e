#include "runner/input/rows/RowPath.h"

#include "runner/input/rows/MessageParts.h"
#include "runner/text/Error.h"

RowPath::RowPath(const PriceLayout& layout, const PriceTableOptions& options, RunMode mode, std::size_t headerLine)
    : m_layout(layout), m_mode(mode), m_bySymbol(layout.Has(Column::Symbol)), m_symbols(layout, options, headerLine),
      m_rows(layout, options)
{
    if (!m_bySymbol)
        m_series.emplace_back();
}

std::uint32_t RowPath::SeriesOf(const PriceRow& row, std::size_t line, bool& added)
{
    if (m_lastSeries < m_series.size() && m_series[m_lastSeries].symbol == row.symbol)
        return m_lastSeries;
    if (m_mode == RunMode::Live) {
        // Live follows one symbol: the first one's.
        if (m_series.empty()) {
            m_series.emplace_back();
            m_series[0].symbol = row.symbol;
            m_series[0].firstLine = line;
            added = true;
            return m_lastSeries = 0;
        }
        const std::string& symbol = m_series[0].symbol;
        throw InputError(m_layout.source, line,
                         "the symbol " + std::string(row.symbol) + " after " + symbol + " (line " +
                             std::to_string(m_series[0].firstLine) +
                             "): live mode follows one symbol; choose it: " + "plugin-host --mode live --symbol " +
                             symbol + " ...");
    }
    const auto [it, isNew] = m_symbolIndex.try_emplace(std::string(row.symbol), static_cast<std::uint32_t>(m_series.size()));
    if (isNew) {
        m_series.emplace_back();
        m_series.back().symbol = row.symbol;
        m_series.back().firstLine = line;
        added = true;
    }
    return m_lastSeries = it->second;
}

void RowPath::CheckRestart(const PriceRow& row, std::size_t line, const TimeOrder& order) const
{
    if (order.Started() && row.bar.m_dateTime < order.LastTime())
        throw InputError(m_layout.source, line,
                         "the time " + Shown(m_rows.TimeText()) + " is earlier than " + Shown(order.LastText()) +
                             ", the last bar before the file " + m_restartReason +
                             "; the rows that follow must go on from it in time");
}

void RowPath::Restarted(const std::string& reason)
{
    m_restarted = true;
    m_restartReason = reason;
}

void RowPath::TooLong(std::size_t line) const
{
    throw InputError(m_layout.source, line, "the row is longer than 4 GiB");
}
