#include "runner/input/table/PriceTable.h"

#include "runner/input/csv/Csv.h"
#include "runner/input/csv/Dialect.h"
#include "runner/input/rows/MessageParts.h"
#include "runner/input/rows/RowPath.h"
#include "runner/input/rows/RowRules.h"
#include "runner/input/table/PiecewiseRead.h"
#include "runner/input/time/DayMonthOrder.h"
#include "runner/system/Cores.h"
#include "runner/text/Error.h"
#include "runner/text/Progress.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <utility>

PriceTable ReadPriceTable(PageText given, const std::string& source, const PriceTableOptions& options,
                          Progress* progress)
{
    PriceTable t;
    t.text = IsUtf16(given) ? Utf8FromUtf16(given, source) : std::move(given);
    const std::string_view text = t.text;

    const Dialect dialect = ReadDialect(text, source, options);
    CsvReader reader(text, source, dialect.delimiter);
    CsvRecord record;
    bool firstRowIsData = false;
    std::size_t headerLine = 0;
    t.layout = ReadLayout(
        [&](CsvRecord& r, std::string_view& line) {
            if (!reader.Next(r))
                return false;
            line = text.substr(r.begin, r.end - r.begin);
            headerLine = headerLine == 0 ? r.line : headerLine;
            return true;
        },
        record, firstRowIsData, source, reader.Delimiter(), options);
    const PriceLayout& layout = t.layout;
    const bool bySymbol = layout.Has(Column::Symbol);
    // Dates that read two ways (01/02/2024): the column tells whether the
    // day or the month comes first before any row is read by it. The scan
    // ends at the first date that tells (or at once for dates of another
    // form); a malformed row is left to the rows' reader to name.
    if (layout.timed && options.dateFormat.empty()) {
        DayMonthOrder dayMonth;
        CsvReader scan = reader;
        CsvRecord r;
        std::string scratch;
        const auto& symbol = layout.columns[static_cast<std::size_t>(Column::Symbol)];
        const auto feed = [&](const CsvRecord& rec) {
            if (rec.fields.size() != layout.header.size())
                return false;
            return dayMonth.Take(TimeTextOf(layout, rec.fields, scratch), rec.line,
                                 symbol ? Trim(rec.fields[*symbol]) : std::string_view());
        };
        try {
            for (bool more = !firstRowIsData || feed(record); more && scan.Next(r);)
                more = feed(r);
        } catch (const Error&) {
        }
        if (dayMonth.Seen()) {
            t.layout.dayMonth = dayMonth.Order();
            t.layout.dayMonthFormat = dayMonth.Format(dayMonth.Order());
            t.layout.dayMonthLine = dayMonth.ToldLine();
            t.layout.dayMonthText = dayMonth.ToldText();
            if (const std::string note = dayMonth.Note(source); !note.empty())
                t.layout.notes.push_back(note);
        }
    }

    // Time order, checked as the rows come, within each symbol: oldest
    // first, or newest first throughout (told by the first step); a
    // repeated time or any other step back is an error naming both lines.
    RowPath path(layout, options, RunMode::Batch, headerLine);
    t.layout.byteOrderMark = dialect.byteOrderMark;
    if (!dialect.lineEnd.empty())
        t.layout.lineEnd = dialect.lineEnd;

    if (!bySymbol)
        t.series.push_back({layout.ticker, 0, 0, false});
    std::vector<CBarRecord> rowBars;
    std::vector<std::uint32_t> barSeries; // by symbol: each bar's series, in row order
    std::vector<std::uint32_t> seriesBars(t.series.size());
    // Each row kept as where it lies, and, for now, its bar counted within
    // its series.
    struct Table : RowSink {
        PriceTable& t;
        std::vector<CBarRecord>& rowBars;
        std::vector<std::uint32_t>& barSeries;
        std::vector<std::uint32_t>& seriesBars;
        bool bySymbol;
        Progress* progress;
        bool countDigits;

        void Series(std::uint32_t, std::string_view symbol)
        {
            t.series.push_back({std::string(symbol), 0, 0, false});
            seriesBars.push_back(0);
        }
        void Take(const CsvRecord& r, std::size_t, const PriceRow& row, RowOutcome outcome, std::uint32_t s)
        {
            if (outcome == RowOutcome::Skipped)
                return;
            t.m_rows.emplace_back(r.begin, static_cast<std::uint32_t>(r.end - r.begin),
                                  row.hasBar ? seriesBars[s] : PriceTable::kNoBar);
            if (row.hasBar) {
                rowBars.push_back(row.bar);
                if (countDigits)
                    TakeDigits(t.digits, t.layout, r, row.bar);
                ++seriesBars[s];
                if (bySymbol)
                    barSeries.push_back(s);
            }
            if (progress != nullptr)
                progress->Row();
        }
    } sink{{}, t, rowBars, barSeries, seriesBars, bySymbol, progress, options.countDigits};
    // One series, a text large enough to gain: its rows read in pieces on
    // several threads, or, where that does not give what one reader gives,
    // by one reader.
    bool read = false;
    if (!bySymbol && text.size() >= options.piecesFrom &&
        (options.threads != 0 || options.pieces != 0 || UsableCores() > 1) &&
        (firstRowIsData || text.substr(record.begin, record.end - record.begin).find_first_of("\r\n") ==
                               std::string_view::npos)) {
        const std::size_t start = firstRowIsData ? record.begin : LineStartFrom(text, record.end + 1);
        PiecewiseRead::Result pieces;
        if (PiecewiseRead::Read(t, start, firstRowIsData ? record.line : record.line + 1, options, progress, pieces)) {
            rowBars = std::move(pieces.bars);
            path.Order(0) = std::move(pieces.order);
            seriesBars[0] = static_cast<std::uint32_t>(rowBars.size());
            path.Missing() = pieces.missing;
            t.pieces = pieces.count;
            t.digits = pieces.digits;
            read = true;
        }
    }
    if (!read) {
        // Room for about as many rows as the text holds (rows of prices are
        // rarely shorter than 40 bytes), so that the vectors do not grow by
        // copying; room never used is never touched, so it takes no memory.
        rowBars.reserve(text.size() / 40 + 16);
        t.m_rows.reserve(text.size() / 40 + 16);
        if (firstRowIsData)
            path.Take(record, record.line, sink);
        while (reader.Next(record))
            path.Take(record, record.line, sink);
        t.rowWarnings = std::move(path.Warnings());
    }
    const MissingRows& missing = path.Missing();
    CheckEndOfInput(source, headerLine, layout, options, path.Symbols(), t.RowCount(), rowBars.size());
    if (rowBars.size() > PriceTable::kNoBar - 1)
        throw InputError(source, 0, "more bars than this program can hold");

    // Each series' bars oldest first, one series after another; each row
    // learns its bar.
    std::size_t first = 0;
    std::vector<std::string> newest;
    for (std::size_t s = 0; s < t.series.size(); ++s) {
        auto& series = t.series[s];
        series.first = first;
        series.count = seriesBars[s];
        series.newestFirst = path.Order(s).NewestFirst().value_or(false) && series.count > 0;
        first += series.count;
        if (series.newestFirst)
            newest.push_back(series.symbol);
    }
    const bool newestFirst = t.NewestFirst();
    if (!bySymbol) {
        if (newestFirst)
            std::reverse(rowBars.begin(), rowBars.end());
        t.bars = std::move(rowBars);
        const std::uint32_t count = static_cast<std::uint32_t>(t.bars.size());
        for (auto& r : t.m_rows)
            if (r.bar != PriceTable::kNoBar)
                r.bar = newestFirst ? count - 1 - r.bar : r.bar;
    } else {
        t.bars.resize(rowBars.size());
        std::size_t b = 0;
        for (auto& r : t.m_rows) {
            if (r.bar == PriceTable::kNoBar)
                continue;
            const auto& series = t.series[barSeries[b]];
            const std::size_t at = series.first + (series.newestFirst ? series.count - 1 - r.bar : r.bar);
            t.bars[at] = rowBars[b++];
            r.bar = static_cast<std::uint32_t>(at);
        }
    }

    t.notes = layout.notes;
    t.notes.insert(t.notes.end(), path.Reader().Notes().begin(), path.Reader().Notes().end());
    if (bySymbol && t.series.size() > 1)
        t.notes.push_back(source + ": " + std::to_string(t.series.size()) +
                          " symbols, each computed as a series of its own");
    if (t.NewestFirst())
        t.warnings.push_back(source + ": the rows run newest first; the bars were computed oldest first and are "
                                      "written back in the file's order");
    else if (!newest.empty()) {
        const auto shown = static_cast<std::ptrdiff_t>(std::min<std::size_t>(newest.size(), 10));
        std::vector<std::string> some(newest.begin(), newest.begin() + shown);
        t.warnings.push_back(source + ": the rows of " + Joined(some, ", ") + (newest.size() > 10 ? ", ..." : "") +
                             " run newest first; their bars were computed oldest first and are written back in the "
                             "file's order");
    }
    if (!layout.timed && t.RowCount() > 0) {
        CsvReader firstRow(t.RowText(0), source, layout.delimiter, 0);
        if (firstRow.Next(record))
            if (std::string w = UntimedWarning(layout, options, record.fields); !w.empty())
                t.warnings.insert(t.warnings.begin(), std::move(w));
    }
    if (const std::string w = missing.Warning(source); !w.empty())
        t.warnings.push_back(w);
    return t;
}
