/*
 * Handles what a row's path needs to know of earlier rows: its series, a repeated time, a restart
 * of the file, and lines after the table. Take, the template in the header, reads a record, then
 * finds its series, checks the time order and, in live mode, judges a revision. A record that does
 * not read goes to NotRead, which holds it as a possible line after the table: a later row makes
 * RowAfter throw, otherwise AfterNote can report it. Without a Symbol column, Remember notes the
 * text fields of each row in order, and SteppedBack uses them to explain an order error.
 */
#include "runner/input/rows/RowPath.h"

#include "runner/input/rows/MessageParts.h"
#include "runner/text/Error.h"
#include "runner/text/Text.h"

#include <utility>

// The layout and options are held by reference and must outlive this object. Without a Symbol
// column series 0 is made here, because Take then uses it without calling SeriesOf.
RowPath::RowPath(const PriceLayout& layout, const PriceTableOptions& options, RunMode mode, std::size_t headerLine)
    : m_layout(layout), m_options(options), m_mode(mode), m_bySymbol(layout.Has(Column::Symbol)), m_symbols(layout, options, headerLine),
      m_rows(layout, options)
{
    if (!m_bySymbol)
        m_series.emplace_back();
}

std::uint32_t RowPath::SeriesOf(const PriceRow& row, std::size_t line, bool& added)
{
    // Runs of one symbol skip the map lookup. The size test covers the first row, when there is no
    // series yet. In live mode the followed symbol always returns here once it is known, so
    // getting past this with a series present means another symbol.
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
                             "): live mode follows one symbol; choose it: " +
                             Command(m_layout.source, "--mode live --symbol " + ShellWord(symbol)));
    }
    // The new number is the size before the series is added, so it is also its index in m_series:
    // symbols A, B, A give 0, 1, 0. A known symbol keeps its number.
    const auto [it, isNew] = m_symbolIndex.try_emplace(std::string(row.symbol), static_cast<std::uint32_t>(m_series.size()));
    if (isNew) {
        m_series.emplace_back();
        m_series.back().symbol = row.symbol;
        m_series.back().firstLine = line;
        added = true;
    }
    return m_lastSeries = it->second;
}

// An equal time passes, since the restarted file may give the last bar again; it then counts as a
// repeat. InOrder calls this for the first row after a restart only, before the order takes that
// row and replaces LastTime.
void RowPath::CheckRestart(const PriceRow& row, std::size_t line, const TimeOrder& order) const
{
    if (order.Started() && row.bar.m_dateTime < order.LastTime())
        throw InputError(m_layout.source, line,
                         "the time " + Shown(m_rows.TimeText()) + " is earlier than " + Shown(order.LastText()) +
                             ", the last bar before the file " + m_restartReason +
                             "; the rows that follow must go on from it in time");
}

// True means a note was added to the warnings, which Take must then show to the sink. Take calls
// this before it overwrites series.lastBar, as the comparison needs the bar as it stood.
bool RowPath::CheckRevision(const PriceRow& row, std::size_t line, const Series& series)
{
    const double time = row.bar.m_dateTime;
    // m_revisionTime starts as NaN, which equals nothing, so the first revision always looks its
    // zone up.
    if (time != m_revisionTime) {
        // Once a bar's time: a feed of updates revises one bar many times.
        m_revisionTime = time;
        m_revisionZone = row.asWritten ? ZoneWhoseClocksRepeat(row, row.instant, m_rows.TimeText()) : std::nullopt;
    }
    const CBarRecord& bar = series.lastBar;
    const auto price = [](const char* name, double value) { return std::string(name) + " " + Number(value); };
    // A forming bar keeps its open, and its range only widens.
    std::string moved;
    // Only the first difference is told. Against a bar with High 12 and Low 9, a row with High 11
    // and Low 10 gives "its High 11 is below the bar's 12". The open is compared only where the
    // file has that column.
    if (m_layout.Has(Column::Open) && row.bar.m_open != bar.m_open)
        moved = "its " + price("Open", row.bar.m_open) + " is not the bar's " + Number(bar.m_open);
    else if (row.bar.m_high < bar.m_high)
        moved = "its " + price("High", row.bar.m_high) + " is below the bar's " + Number(bar.m_high);
    else if (row.bar.m_low > bar.m_low)
        moved = "its " + price("Low", row.bar.m_low) + " is above the bar's " + Number(bar.m_low);
    const std::string repeats =
        "the time " + Shown(m_rows.TimeText()) + " repeats that of line " + std::to_string(series.lastBarLine);
    const std::string notAnUpdate =
        ", but the row cannot be an update of that bar (" + moved + ": a bar's updates keep its open and only widen its range)";
    // moved.empty() is tested first, so that an ordinary update does not use up the one note about
    // corrections.
    if (!m_revisionZone) {
        // A correction of the bar, or a bar of its own whose time lacks a
        // part (a date beside a column of hours): taken as the correction,
        // as live mode takes a repeated time, but said once.
        if (moved.empty() || std::exchange(m_correctionNoted, true))
            return false;
        m_rows.Tell(At(m_layout.source, line) + ": " + repeats + notAnUpdate +
                    "; it is read as a correction of the bar, as live mode reads a repeated time; if the rows are "
                    "bars of their own, their times lack a part (an hour, a time of day)");
        return true;
    }
    const std::string& zone = *m_revisionZone;
    // Within a repeated hour such a row may be a bar of the second pass, and reading it as a
    // correction would overwrite the first pass's bar, so the run stops.
    if (!moved.empty())
        throw InputError(m_layout.source, line,
                         repeats + notAnUpdate + ClocksWentBackIn(zone) +
                             "; if they are UTC times and the row corrects the bar, give --timezone UTC");
    if (std::exchange(m_revisionNoted, true))
        return false;
    m_rows.Tell(At(m_layout.source, line) + ": " + repeats +
                " and is read as an update of that bar, as live mode reads a repeated time; if these are local "
                "times, it falls in the hour that comes twice as the clocks go back in " + zone +
                ", for one, and may be that hour's second pass, a bar of its own: give the zone the times are in, "
                "e.g. --timezone " + zone);
    return true;
}

// Only notes the restart; the check waits for the next row that reaches the time order.
void RowPath::Restarted(const std::string& reason)
{
    m_restarted = true;
    m_restartReason = reason;
}

void RowPath::TooLong(std::size_t line) const
{
    throw InputError(m_layout.source, line, "the row is longer than 4 GiB");
}

// Returning means the record was taken as a line after the table; otherwise the error goes on to
// the caller. Only the first such line keeps its text and reason, later ones just move `last`.
void RowPath::NotRead(const Error& error, const CsvRecord& record, std::size_t line)
{
    if (!NotARow(m_layout, record.fields, m_options))
        throw error;
    if (m_after.count++ == 0) {
        m_after.first = line;
        m_after.text = record.fields.empty() ? std::string("''") : Shown(Trim(record.fields[0]));
        std::string reason = error.what();
        // The error's own "source:line: " is cut off, because RowAfter's message gives the place
        // itself.
        if (const std::string at = At(m_layout.source, line) + ": "; reason.rfind(at, 0) == 0)
            reason.erase(0, at.size());
        m_after.reason = std::move(reason);
    }
    m_after.last = line;
}

// The error is placed on the first line that did not read, not on the row that followed, since
// that is the line to mend.
void RowPath::RowAfter(std::size_t line) const
{
    throw InputError(m_layout.source, m_after.first,
                     "line " + std::to_string(m_after.first) + " (" + m_after.text + ") is not a row: " +
                         m_after.reason + "; it would end the table, but line " + std::to_string(line) +
                         " after it is a row: mend or remove line " + std::to_string(m_after.first));
}

std::string RowPath::AfterNote() const
{
    if (m_after.count == 0)
        return {};
    const std::string& source = m_layout.source;
    if (m_after.count == 1)
        return source + ": line " + std::to_string(m_after.first) + " (" + m_after.text +
               ") is not a row: the table ends before it, and it is written back as it stands";
    return source + ": lines " + std::to_string(m_after.first) + " to " + std::to_string(m_after.last) + " (" +
           std::to_string(m_after.count) + " lines, the first " + m_after.text +
           ") are not rows: the table ends before them, and they are written back as they stand";
}

namespace {

// 64-bit FNV-1a. The cast keeps bytes from 0x80 up from being sign-extended into the high bits.
// Two texts with one hash would look unchanged, which costs only a hint in a message.
std::uint64_t Hash(std::string_view s)
{
    std::uint64_t h = 14695981039346656037ULL;
    for (char c : s)
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    return h;
}

// Bytes from 0x80 up count as letters, so a name in UTF-8 outside ASCII is seen as text.
bool HasLetter(std::string_view s)
{
    for (char c : s)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || static_cast<unsigned char>(c) >= 0x80)
            return true;
    return false;
}

} // namespace

void RowPath::Remember(const std::vector<std::string_view>& fields)
{
    // The columns to watch are chosen once, from the first row that passes the time order. Fields
    // without a letter are left out: numbers change from row to row and would say nothing about a
    // symbol.
    if (!m_textColumnsKnown) {
        m_textColumnsKnown = true;
        std::vector<bool> taken(fields.size(), false);
        for (const auto& column : m_layout.columns)
            if (column && *column < taken.size())
                taken[*column] = true;
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (!taken[i] && HasLetter(Trim(fields[i])))
                m_textColumns.push_back(i);
        m_textHashes.resize(m_textColumns.size());
    }
    // A row too short for a column leaves the hash of an earlier row in place.
    for (std::size_t k = 0; k < m_textColumns.size(); ++k)
        if (m_textColumns[k] < fields.size())
            m_textHashes[k] = Hash(Trim(fields[m_textColumns[k]]));
}

// Always throws. The hashes are still those of the last row in order, as Remember runs only after
// the order accepts a row. If column 2, "Name", goes from "AAA" to "BBB" on the refused line, the
// message ends in --column symbol=Name. The first changed column wins; with none, the error goes
// on unaltered.
void RowPath::SteppedBack(const Error& error, const std::vector<std::string_view>& fields) const
{
    if (!m_bySymbol && m_textColumnsKnown)
        for (std::size_t k = 0; k < m_textColumns.size(); ++k) {
            const std::size_t i = m_textColumns[k];
            if (i >= fields.size() || i >= m_layout.header.size() || Hash(Trim(fields[i])) == m_textHashes[k])
                continue;
            const std::string& name = m_layout.header[i];
            throw Error(ErrorKind::Input, std::string(error.what()) + "; the rows may be of several symbols: column " +
                                              std::to_string(i + 1) + " (" + Shown(name) + ") changes on this line (" +
                                              Shown(Trim(fields[i])) + "): give --column symbol=" + ColumnArgument(name, i));
        }
    throw error;
}
