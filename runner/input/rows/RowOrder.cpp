// The rules across rows, which both modes share: the time order, the
// symbol a run takes, the rows without prices, the warnings' cap and the end
// of the input.
#include "runner/input/rows/RowRules.h"

#include "runner/input/rows/MessageParts.h"
#include "runner/text/Error.h"
#include "runner/text/Text.h"

#include <algorithm>
#include <utility>

// `firstLine` places the message, while `count` covers all such rows, the first included.
std::string MissingRowsWarning(const std::string& source, std::size_t firstLine, std::size_t count)
{
    return At(source, firstLine) + ": " + std::to_string(count) + (count == 1 ? " row has" : " rows have") +
           " no prices (all empty or null), this the first: not given to the plug-in, written with empty plotted "
           "fields";
}

// Gives nothing when the time was not taken as written or its text ends in a zone of its own,
// since the hour is then not in doubt.
std::optional<std::string> ZoneWhoseClocksRepeat(const PriceRow& row, const BarInstant& other, std::string_view timeText)
{
    if (!row.asWritten)
        return std::nullopt;
    // Only the word after the last space is tried as a zone. It must both look like one and be
    // found; what Find puts in `problem` is dropped, as failing here only means that the text
    // names no zone.
    const std::size_t space = timeText.rfind(' ');
    std::string problem;
    if (space != std::string_view::npos && TimeZone::LooksLikeZone(timeText.substr(space + 1)) &&
        TimeZone::Find(timeText.substr(space + 1), problem))
        return std::nullopt;
    return ZoneRepeating(row.instant.microseconds, other.microseconds);
}

std::string ClocksWentBackIn(const std::string& zone)
{
    return "; the clocks went back here, if these are local times: both fall in the hour that comes twice as the "
           "clocks go back in " + zone + ", for one; give the zone the times are in, e.g. --timezone " + zone;
}

namespace {

// Where a step the order refuses lies within an hour the clocks repeat in
// a common zone, and the times are local times taken as written: the zone
// to name.
std::string ClocksWentBack(const PriceRow& row, const BarInstant& last, std::string_view timeText)
{
    const auto zone = ZoneWhoseClocksRepeat(row, last, timeText);
    return zone ? ClocksWentBackIn(*zone) : std::string();
}

} // namespace

// Checks a row's time against the last row accepted and returns true when it repeats it, which
// only live mode lets through. A refused row throws before the members at the end are set, so they
// describe an accepted row.
bool TimeOrder::Take(const PriceRow& row, std::string_view timeText, std::size_t line, RunMode mode,
                     const std::string& source, std::string_view of)
{
    const double now = row.bar.m_dateTime;
    bool repeat = false;
    if (m_lastLine != 0) {
        // Two different instants can come to the same double. They are refused in both modes,
        // before the test for a repeat, which would otherwise take them for one time.
        if (now == m_lastTime && row.instant != m_lastInstant)
            throw InputError(source, line, IndistinctTimes(row.instant, m_lastInstant, m_lastLine));
        repeat = now == m_lastTime;
        if (repeat && mode == RunMode::Batch)
            throw InputError(source, line,
                             "the time " + Shown(timeText) + " repeats that of line " + std::to_string(m_lastLine) +
                                 (timeText == m_lastText ? std::string() : " (" + Shown(m_lastText) + ")") + std::string(of) +
                                 "; each row must be a bar of its own time" + ClocksWentBack(row, m_lastInstant, timeText));
        if (!repeat) {
            // Live reads oldest first only: newest first needs the whole input.
            const bool firstStep = !m_newestFirst;
            // The first step between two different times fixes the direction for the rest. In
            // batch, times 10, 9, 11 set newest first at 9 and are refused at 11 as later. In live
            // mode this becomes false, so 10, 9 is refused at once.
            if (!m_newestFirst)
                m_newestFirst = mode == RunMode::Batch && now < m_lastTime;
            // `firstStep` was noted before the direction was set, so the advice to use --mode
            // batch comes only where live rows go back at their very first step.
            if ((now < m_lastTime) != *m_newestFirst)
                throw InputError(source, line,
                                 "the time " + Shown(timeText) + " is " + (*m_newestFirst ? "later" : "earlier") +
                                     " than " + Shown(m_lastText) + " on line " + std::to_string(m_lastLine) + std::string(of) +
                                     (*m_newestFirst ? " in a file whose rows run newest first"
                                      : firstStep && mode == RunMode::Live
                                          ? "; rows that run newest first can only be read whole: use --mode batch"
                                          : "; the rows must run in time order") +
                                     ClocksWentBack(row, m_lastInstant, timeText));
        }
    }
    m_lastTime = now;
    m_lastInstant = row.instant;
    m_lastLine = line;
    // The text is copied because `timeText` is only a view, and later messages quote it.
    m_lastText.assign(timeText);
    return repeat;
}

// --symbol needs something to match: a Symbol column or a ticker the layout holds. With neither,
// it is refused before a row is read.
SymbolChoice::SymbolChoice(const PriceLayout& layout, const PriceTableOptions& options, std::size_t headerLine)
    : m_symbol(options.symbol), m_bySymbol(layout.Has(Column::Symbol))
{
    if (m_symbol && !m_bySymbol && layout.ticker.empty())
        throw InputError(layout.source, headerLine,
                         "--symbol " + *m_symbol + ": the file has no Symbol or Ticker column");
}

// Needs m_symbol to be set, as it is dereferenced unchecked. The match ignores case, but the list
// of other symbols compares exactly, so "abc" and "ABC" are two entries there. It stops at 20
// names, which bounds both the memory and the search made for each skipped row.
bool SymbolChoice::TakesSymbol(const RowReader& rows, const std::vector<std::string_view>& fields, std::size_t line)
{
    const std::string_view symbol = rows.Symbol(fields, line);
    if (SameIgnoringCase(symbol, *m_symbol))
        return true;
    if (m_others.size() < 20 && std::find(m_others.begin(), m_others.end(), symbol) == m_others.end())
        m_others.emplace_back(symbol);
    return false;
}

// Can be called after each row with the same growing list: m_seen remembers how far it got, so no
// warning is told twice. Warnings past the cap are counted as seen but not passed on. The list
// must only grow at its end.
void RowWarnings::Show(const std::vector<std::string>& warnings)
{
    for (; m_seen < warnings.size(); ++m_seen)
        if (m_seen < kMaxRowWarnings)
            m_warn(warnings[m_seen]);
}

// Shows what is still waiting, then sums up the rest: with three warnings more than
// kMaxRowWarnings the last message says "3 more such rows".
void RowWarnings::End(const std::vector<std::string>& warnings)
{
    Show(warnings);
    if (warnings.size() > kMaxRowWarnings)
        m_warn(m_source + ": " + std::to_string(warnings.size() - kMaxRowWarnings) + " more such rows");
}

// The order of the checks picks the message. A --symbol that matched no row is tried first, or it
// would be reported as a header without rows; rows without a single bar come last.
void CheckEndOfInput(const std::string& source, std::size_t headerLine, const PriceLayout& layout,
                     const PriceTableOptions& options, const SymbolChoice& symbols, std::size_t rows, std::size_t bars)
{
    const std::vector<std::string>& others = symbols.Others();
    if (rows == 0 && options.symbol && layout.Has(Column::Symbol))
        throw InputError(source, 0,
                         "no row of the symbol '" + *options.symbol + "' (--symbol)" +
                             (others.empty() ? std::string()
                                             : "; the file holds " + Joined(others, ", ") +
                                                   (others.size() >= 20 ? ", ..." : "")));
    if (rows == 0)
        throw InputError(source, headerLine, "the header is not followed by any row");
    if (bars == 0)
        throw InputError(source, headerLine, "no row has prices: every price is empty or null");
}
