#include "runner/program/LiveRun.h"

#include "runner/program/Handover.h"

#include "runner/input/time/BarTime.h"
#include "runner/input/csv/Csv.h"
#include "runner/input/csv/Dialect.h"
#include "runner/input/rows/MessageParts.h"
#include "runner/input/rows/RowRules.h"
#include "runner/input/live/RecordStream.h"
#include "runner/output/CsvOutput.h"
#include "runner/system/Signals.h"
#include "runner/text/Error.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace {

bool Blank(const std::string& text)
{
    return text.find_first_not_of(" \t") == std::string::npos;
}

// The reader's thread: its hand-over and input, for the plain functions
// the row rules and the stream call (warnings, notes, the stop check).
thread_local Handover* t_handover = nullptr;
thread_local const LiveInput* t_input = nullptr;

void Defer(Event::Kind kind, const std::string& message)
{
    Block& block = t_handover->Filling();
    Event e;
    e.kind = kind;
    e.index = block.messages.size();
    block.messages.push_back(message);
    block.events.push_back(e);
}

void DeferWarning(const std::string& message)
{
    Defer(Event::Kind::Warning, message);
}

// The stream's own warnings may come while it waits (a followed file gone):
// handed over at once.
void DeferStreamWarning(const std::string& message)
{
    Defer(Event::Kind::Warning, message);
    t_handover->Push();
}

void DeferNote(const std::string& message)
{
    Defer(Event::Kind::Note, message);
}

// A stop, or the run gone.
bool ReaderStops()
{
    return t_handover->IsCancelled() || t_input->stop();
}

void Emit(Event::Kind kind)
{
    Event e;
    e.kind = kind;
    t_handover->Filling().events.push_back(e);
}

void EmitLayout(const PriceLayout& layout)
{
    Block& block = t_handover->Filling();
    Event e;
    e.kind = Event::Kind::Layout;
    e.index = block.layouts.size();
    block.layouts.push_back(layout);
    block.events.push_back(e);
}

void EmitRow(Event::Kind kind, std::string_view text, std::size_t line, const CBarRecord* bar, bool revised)
{
    Block& block = t_handover->Filling();
    Event e;
    e.kind = kind;
    e.index = block.text.size();
    e.length = text.size();
    e.line = line;
    e.revised = revised;
    if (bar != nullptr)
        e.bar = *bar;
    block.text += text;
    block.events.push_back(e);
}

// Reads the feed as RunLive describes, every row checked, and hands each
// over as an event: everything of a live run but the plug-in's calls and
// the writing.
void ReadAhead(const LiveInput& input, const PriceTableOptions& options, Handover& handover)
{
    const std::string& source = input.source;
    RecordStream stream(input.fd, source, Following{input.follow, input.path, DeferStreamWarning}, ReaderStops,
                        [&](bool mayWait) {
                            Emit(mayWait ? Event::Kind::Wait : Event::Kind::AtHand);
                            handover.Push();
                            return mayWait ? handover.Answer() : std::chrono::milliseconds::zero();
                        });
    std::string text;
    std::size_t line = 0;
    do {
        if (!stream.Next(text, line, source)) {
            if (ReaderStops())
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
    PriceLayout layout = ReadLayout(next, record, firstRowIsData, source, delimiter, options);
    // A followed file that starts again (RecordStream) must be laid out as
    // the first was; its rows must go on from the last bar in time.
    std::size_t restarts = stream.Restarts();
    std::size_t lastRestarts = restarts; // of the last bar
    for (const std::string& n : layout.notes)
        DeferNote(n);
    const bool bySymbol = layout.Has(Column::Symbol);
    SymbolChoice symbols(layout, options, headerLine);
    // The one symbol a live session follows, and where it was first seen.
    std::string symbol;
    std::size_t symbolLine = 0;
    layout.byteOrderMark = byteOrderMark;
    EmitLayout(layout);

    RowReader rows(layout, options);
    std::vector<std::string> rowWarnings;
    RowWarnings shown(DeferWarning, source);
    TimeOrder order;
    bool haveBar = false;
    std::size_t rowCount = 0;
    MissingRows missing;
    double lastTime = 0.0; // of the last bar

    // `r` was read from `text`.
    const auto take = [&](const CsvRecord& r, std::size_t at) {
        const std::string_view rowText = std::string_view(text).substr(r.begin, r.end - r.begin);
        if (!symbols.Takes(rows, r.fields, at))
            return;
        ++rowCount;
        if (rowCount == 1)
            if (const std::string w = UntimedWarning(layout, options, r.fields); !w.empty())
                DeferWarning(w);
        const PriceRow row = rows.Read(r.fields, at, rowWarnings);
        shown.Show(rowWarnings);
        if (bySymbol && symbolLine == 0) {
            symbol = row.symbol;
            symbolLine = at;
            layout.ticker = symbol; // for the chart's title
            EmitLayout(layout);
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
        const bool repeat = layout.timed && order.Take(row, rows.TimeText(), at, RunMode::Live, source);
        lastRestarts = restarts;
        if (!row.hasBar) {
            missing.Add(at);
            EmitRow(Event::Kind::NoPrices, rowText, at, nullptr, false);
            return;
        }
        // An update: the time of the last bar again.
        const bool revised = repeat && haveBar && time == lastTime;
        if (!haveBar && !stream.FirstLineEnd().empty()) {
            // The header's line end is known by now: a row has followed it.
            layout.lineEnd = stream.FirstLineEnd();
            EmitLayout(layout);
        }
        haveBar = true;
        lastTime = time;
        EmitRow(Event::Kind::Bar, rowText, at, &row.bar, revised);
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
                if (ReaderStops())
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
    Emit(Event::Kind::RowsEnd);

    if (ReaderStops()) {
        shown.End(rowWarnings);
        if (const std::string w = missing.Warning(source); !w.empty())
            DeferWarning(w);
        return;
    }
    // An input without a row to compute is refused before the summary
    // warnings, as in batch.
    CheckEndOfInput(source, headerLine, layout, options, symbols, rowCount, haveBar ? 1 : 0);
    shown.End(rowWarnings);
    if (const std::string w = missing.Warning(source); !w.empty())
        DeferWarning(w);
}

// The reader's thread: its rows, then its error or its end, handed over.
void Reader(const LiveInput& input, const PriceTableOptions& options, Handover& handover)
{
    TakeStopSignals();
    t_handover = &handover;
    t_input = &input;
    std::exception_ptr lost;
    try {
        try {
            ReadAhead(input, options, handover);
        } catch (const Cancelled&) {
            throw;
        } catch (...) {
            handover.Filling().failure = std::current_exception();
            Emit(Event::Kind::Failed);
        }
        Emit(Event::Kind::End);
        handover.Push();
    } catch (const Cancelled&) {
    } catch (...) {
        lost = std::current_exception(); // could not even be handed over
    }
    handover.ReaderGone(lost);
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
    // The rows are read and checked on a thread of their own, ahead of the
    // plug-in's calls and the writing here; a stop signal goes to it, to
    // interrupt its read.
    Handover handover;
    const StopSignalsLeftToOthers signals;
    std::thread reader(Reader, std::cref(input), std::cref(options), std::ref(handover));
    // However the run ends, the reader has stopped before the input is closed.
    struct Joined {
        Handover& handover;
        std::thread& thread;
        ~Joined()
        {
            handover.Cancel();
            thread.join();
        }
    } joined{handover, reader};

    // Lines gather while more input is at hand, and go out before the
    // reader may wait: row by row from a feed, a buffer at a time from a
    // file.
    std::optional<CsvWriter> writer;
    std::size_t updates = 0;
    // Rows before the first bar wait until its call tells the plotted names.
    std::vector<std::string> waiting;
    bool started = false;
    std::vector<std::optional<double>> values;
    CsvRecord fields; // a row's, for the charts' copy of its prices

    const auto start = [&] {
        std::vector<std::string> names;
        for (const PlotSeries& p : session.Plots())
            names.push_back(p.name);
        writer->Start(names);
        values.assign(names.size(), std::nullopt);
        for (const std::string& row : waiting)
            writer->InputRow(row, values);
        waiting.clear();
        started = true;
    };

    for (;;) {
        std::unique_ptr<Block> block = handover.Take();
        if (block == nullptr) {
            if (const std::exception_ptr failure = handover.ReaderFailure())
                std::rethrow_exception(failure);
            return;
        }
        for (const Event& e : block->events) {
            switch (e.kind) {
            case Event::Kind::Layout:
                layout = block->layouts[e.index];
                if (!writer)
                    writer.emplace(csv, layout);
                break;
            case Event::Kind::Warning:
                // After the lines of the rows before it, where both go to
                // one terminal or file.
                if (writer)
                    writer->Flush();
                csv.flush();
                warn(block->messages[e.index]);
                break;
            case Event::Kind::Note:
                note(block->messages[e.index]);
                break;
            case Event::Kind::NoPrices:
                if (!started) {
                    waiting.emplace_back(block->Text(e));
                    break;
                }
                values.assign(values.size(), std::nullopt);
                writer->InputRow(block->Text(e), values);
                break;
            case Event::Kind::Bar: {
                if (e.revised)
                    session.Revise(e.bar);
                else
                    session.Append(e.bar);
                const std::string_view rowText = block->Text(e);
                if (texts != nullptr) {
                    CsvReader again(rowText, input.source, layout.delimiter, e.line);
                    if (!again.Next(fields))
                        fields.fields.clear();
                    if (e.revised)
                        texts->ReplaceLast(layout, fields.fields);
                    else
                        texts->Add(layout, fields.fields);
                }
                ++updates;
                if (!started)
                    start();
                PlottedOn(session.Plots(), static_cast<std::uint32_t>(session.Bars().size() - 1), values);
                writer->InputRow(rowText, values);
                break;
            }
            case Event::Kind::AtHand:
                // No line need go out yet; the charts may be due.
                if (idle)
                    (void)idle(updates);
                break;
            case Event::Kind::Wait:
                if (writer)
                    writer->Flush();
                csv.flush();
                handover.Reply(idle ? idle(updates) : std::chrono::milliseconds::zero());
                break;
            case Event::Kind::RowsEnd:
                if (writer)
                    writer->Flush();
                break;
            case Event::Kind::Failed:
                std::rethrow_exception(block->failure);
            case Event::Kind::End:
                return;
            }
        }
        handover.Give(std::move(block));
    }
}
