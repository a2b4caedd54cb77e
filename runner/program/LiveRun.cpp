#include "runner/program/LiveRun.h"

#include "runner/input/BarTime.h"
#include "runner/input/Csv.h"
#include "runner/output/CsvOutput.h"
#include "runner/text/Error.h"
#include "runner/input/RecordStream.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace {

bool Blank(const std::string& text)
{
    return text.find_first_not_of(" \t") == std::string::npos;
}

} // namespace

RedrawSchedule::Clock::time_point RedrawSchedule::Due(std::size_t bars) const
{
    const double added = bars > m_bars ? static_cast<double>(bars - m_bars) : 0.0;
    const std::chrono::duration<double> expected(m_seconds + kSecondsPerBar * added);
    return m_last + std::max<Clock::duration>(std::chrono::seconds(1),
                                              std::chrono::duration_cast<Clock::duration>(10 * expected));
}

void RedrawSchedule::Drawn(std::size_t bars, Clock::time_point begin, Clock::time_point end)
{
    m_last = end;
    m_seconds = std::chrono::duration<double>(end - begin).count();
    m_bars = bars;
}

void RunLive(const LiveInput& input, const PriceTableOptions& options, HostSession& session, PriceLayout& layout,
             std::ostream& csv, void (*warn)(const std::string&), void (*note)(const std::string&),
             PriceTexts* texts, const LiveIdle& idle)
{
    const std::string& source = input.source;
    // Lines go out whenever the input has nothing more at once: row by row
    // from a feed, a buffer at a time from a file.
    CsvWriter* out = nullptr;
    std::size_t updates = 0;
    RecordStream stream(input.fd, source, Following{input.follow, input.path, warn}, input.stop, [&] {
        if (out != nullptr)
            out->Flush();
        csv.flush();
        return idle ? idle(updates) : std::chrono::milliseconds::zero();
    });
    std::string text;
    std::size_t line = 0;
    do {
        if (!stream.Next(text, line, source)) {
            if (input.stop())
                return;
            throw InputError(source, 0, "the file is empty");
        }
    } while (Blank(text));
    if (IsUtf16(text))
        throw InputError(source, 0, "live mode reads UTF-8 text; convert the file, or use --mode batch");

    const char delimiter = ChooseDelimiter(text, source, options);
    // Written back as the input has it.
    const bool byteOrderMark = text.compare(0, 3, "\xEF\xBB\xBF") == 0;
    CsvRecord record;
    // The header's rows (none, one or three); the first row of data may come
    // with them.
    bool haveText = true;
    bool firstRowIsData = false;
    std::size_t headerLine = line;
    const NextRecord next = [&](CsvRecord& r, std::string_view& view) {
        for (;;) {
            if (!haveText && !stream.Next(text, line, source))
                return false;
            haveText = false;
            CsvReader reader(text, source, delimiter, line);
            if (reader.Next(r)) {
                view = text;
                return true;
            }
        }
    };
    const std::string headerText = text;
    layout = ReadLayout(next, record, firstRowIsData, source, delimiter, options);
    // A followed file that starts again (RecordStream) must be laid out as
    // the first was; its rows must go on from the last bar in time.
    std::size_t restarts = stream.Restarts();
    std::size_t lastRestarts = restarts; // of the last bar
    for (const std::string& n : layout.notes)
        note(n);
    const bool bySymbol = layout.Has(Column::Symbol);
    SymbolChoice symbols(layout, options, headerLine);
    // The one symbol a live session follows, and where it was first seen.
    std::string symbol;
    std::size_t symbolLine = 0;
    layout.byteOrderMark = byteOrderMark;

    RowReader rows(layout, options);
    CsvWriter writer(csv, layout);
    out = &writer;
    std::vector<std::string> rowWarnings;
    RowWarnings shown(warn, source);
    TimeOrder order;
    // Rows before the first bar wait until its call tells the plotted names.
    std::vector<std::string> waiting;
    bool started = false;
    std::size_t rowCount = 0;
    MissingRows missing;
    double lastTime = 0.0; // of the last bar
    std::vector<std::optional<double>> values;

    const auto start = [&] {
        // The header's line end is known by now: a row has followed it.
        if (!stream.FirstLineEnd().empty())
            layout.lineEnd = stream.FirstLineEnd();
        std::vector<std::string> names;
        for (const PlotSeries& p : session.Plots())
            names.push_back(p.name);
        writer.Start(names);
        values.assign(names.size(), std::nullopt);
        for (const std::string& row : waiting)
            writer.InputRow(row, values);
        waiting.clear();
        started = true;
    };

    // `r` was read from `text`.
    const auto take = [&](const CsvRecord& r, std::size_t at) {
        const std::string_view rowText = std::string_view(text).substr(r.begin, r.end - r.begin);
        if (!symbols.Takes(rows, r.fields, at))
            return;
        ++rowCount;
        const PriceRow row = rows.Read(r.fields, at, rowWarnings);
        shown.Show(rowWarnings);
        if (bySymbol && symbolLine == 0) {
            symbol = row.symbol;
            symbolLine = at;
            layout.ticker = symbol; // for the chart's title
        } else if (bySymbol && row.symbol != symbol) {
            throw InputError(source, at,
                             "the symbol " + std::string(row.symbol) + " after " + symbol + " (line " +
                                 std::to_string(symbolLine) +
                                 "): live mode follows one symbol; choose it: " + "plugin-host --mode live --symbol " +
                                 symbol + " ...");
        }

        // Time order, as in batch; a row with prices at the last bar's time
        // again is an update of that bar.
        const double time = row.bar.m_dateTime;
        if (layout.timed && order.Started() && time < order.LastTime() && lastRestarts != restarts)
            throw InputError(source, at,
                             "the time " + Shown(rows.TimeText()) + " is earlier than " + Shown(order.LastText()) +
                                 ", the last bar before the file " + stream.RestartReason() +
                                 "; the rows that follow must go on from it in time");
        const bool repeat = layout.timed && order.Take(row, rows.TimeText(), at, ReadMode::Live, source);
        lastRestarts = restarts;
        if (!row.hasBar) {
            missing.Add(at);
            if (!started) {
                waiting.emplace_back(rowText);
                return;
            }
            values.assign(values.size(), std::nullopt);
            writer.InputRow(rowText, values);
            return;
        }

        const bool first = session.Bars().empty();
        // An update: the time of the last bar again.
        const bool revised = repeat && !first && time == lastTime;
        if (revised)
            session.Revise(row.bar);
        else
            session.Append(row.bar);
        if (texts != nullptr) {
            if (revised)
                texts->ReplaceLast(layout, r.fields);
            else
                texts->Add(layout, r.fields);
        }
        ++updates;
        lastTime = time;

        if (!started)
            start();
        PlottedOn(session.Plots(), static_cast<std::uint32_t>(session.Bars().size() - 1), values);
        writer.InputRow(rowText, values);
    };
    if (firstRowIsData)
        take(record, record.line);
    while (stream.Next(text, line, source)) {
        if (stream.Restarts() != restarts) {
            // The new file's first rows: its header again (or, for a file
            // without one, its first row of data).
            restarts = stream.Restarts();
            const std::string newText = text;
            const std::size_t newLine = line;
            haveText = true;
            bool rowIsData = false;
            PriceLayout again;
            try {
                again = ReadLayout(next, record, rowIsData, source, delimiter, options);
            } catch (const Error&) {
                if (input.stop())
                    break;
                throw;
            }
            if (again.header != layout.header || again.columns != layout.columns)
                throw InputError(source, newLine,
                                 "the file " + stream.RestartReason() + ", and the new header '" + newText +
                                     "' is not the one read before ('" + headerText + "')");
            if (rowIsData)
                take(record, record.line);
            continue;
        }
        CsvReader reader(text, source, delimiter, line);
        if (!reader.Next(record))
            continue; // a blank line
        take(record, line);
    }
    out = nullptr;
    writer.Flush();

    if (input.stop()) {
        shown.End(rowWarnings);
        if (const std::string w = missing.Warning(source); !w.empty())
            warn(w);
        return;
    }
    // An input without a row to compute is refused before the summary
    // warnings, as in batch.
    CheckEndOfInput(source, headerLine, layout, options, symbols, rowCount, started ? 1 : 0);
    shown.End(rowWarnings);
    if (const std::string w = missing.Warning(source); !w.empty())
        warn(w);
}
