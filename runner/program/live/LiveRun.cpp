#include "runner/program/live/LiveRun.h"

#include "runner/program/live/Handover.h"

#include "runner/input/csv/Csv.h"
#include "runner/output/CsvOutput.h"
#include "runner/output/Turns.h"
#include "runner/session/Study.h"
#include "runner/system/Signals.h"
#include "runner/text/Error.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// The live reader's rows, warnings and layouts, gathered into the
// hand-over's blocks on the reader's thread.
class HandoverSink : public LiveSink {
public:
    HandoverSink(Handover& handover, const LiveInput& input) : m_handover(handover), m_input(input) {}

    void Layout(const PriceLayout& layout) override
    {
        Block& block = m_handover.Filling();
        Event e;
        e.kind = Event::Kind::Layout;
        e.index = block.layouts.size();
        block.layouts.push_back(layout);
        block.events.push_back(e);
    }
    void Warning(const std::string& message) override { Message(Event::Kind::Warning, message); }
    void StreamWarning(const std::string& message) override
    {
        Message(Event::Kind::Warning, message);
        m_handover.Push();
    }
    void Note(const std::string& message) override { Message(Event::Kind::Note, message); }
    void Row(RowOutcome outcome, std::string_view text, std::size_t line, const CBarRecord* bar) override
    {
        Block& block = m_handover.Filling();
        Event e;
        e.kind = outcome == RowOutcome::NoPrices ? Event::Kind::NoPrices : Event::Kind::Bar;
        e.index = block.text.size();
        e.length = text.size();
        e.line = line;
        e.revised = outcome == RowOutcome::Revision;
        if (bar != nullptr)
            e.bar = *bar;
        block.text += text;
        block.events.push_back(e);
    }
    std::chrono::milliseconds BeforeRead(bool mayWait) override
    {
        Emit(mayWait ? Event::Kind::Wait : Event::Kind::AtHand);
        m_handover.Push();
        return mayWait ? m_handover.Answer() : std::chrono::milliseconds::zero();
    }
    void RowsEnd() override { Emit(Event::Kind::RowsEnd); }
    bool Stops() override { return m_handover.IsCancelled() || m_input.stop(); }

    void Emit(Event::Kind kind)
    {
        Event e;
        e.kind = kind;
        m_handover.Filling().events.push_back(e);
    }

private:
    void Message(Event::Kind kind, const std::string& message)
    {
        Block& block = m_handover.Filling();
        Event e;
        e.kind = kind;
        e.index = block.messages.size();
        block.messages.push_back(message);
        block.events.push_back(e);
    }

    Handover& m_handover;
    const LiveInput& m_input;
};

// The reader's thread: its rows, then its error or its end, handed over.
void Reader(const LiveInput& input, const PriceTableOptions& options, Handover& handover)
{
    TakeStopSignals();
    HandoverSink sink(handover, input);
    std::exception_ptr lost;
    try {
        try {
            ReadLive(input, options, sink);
        } catch (const Cancelled&) {
            throw;
        } catch (...) {
            handover.Filling().failure = std::current_exception();
            sink.Emit(Event::Kind::Failed);
        }
        sink.Emit(Event::Kind::End);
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
             std::ostream& csv, const std::function<void(const std::string&)>& warn,
             const std::function<void(const std::string&)>& note, PriceTexts* texts, const LiveIdle& idle,
             const LiveStudy& study, const LiveBar& bar)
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
    std::size_t plotCount = 0; // values' first, the plots'; then the state's
    std::optional<study::State> state;
    std::optional<LiveTurns> turns;
    CsvRecord fields; // a row's, for the charts' copy of its prices

    const auto start = [&] {
        std::vector<std::string> names;
        for (const PlotSeries& p : session.Plots())
            names.push_back(p.name);
        plotCount = names.size();
        if (study.state || study.turns != nullptr) {
            try {
                state = study::ReadState(session);
            } catch (const Error& e) {
                throw Error(e.Kind(), study.asked + e.what());
            }
        }
        if (study.state)
            names.insert(names.end(), study::kStateNames.begin(), study::kStateNames.end());
        if (study.turns != nullptr)
            turns.emplace(*study.turns, layout);
        writer->Start(names);
        values.assign(names.size(), std::nullopt);
        for (const std::string& row : waiting)
            writer->InputRow(row, values);
        waiting.clear();
        started = true;
    };

    // The feed is over, however it ended: the forming bar is closed, its
    // turn written.
    const auto closeTurns = [&] {
        if (!turns)
            return;
        turns->Close();
        turns->Flush();
    };

    for (;;) {
        std::unique_ptr<Block> block = handover.Take();
        if (block == nullptr) {
            closeTurns();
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
                const std::size_t last = session.Bars().size() - 1;
                const std::span<std::optional<double>> all(values);
                PlottedOn(session.Plots(), static_cast<std::uint32_t>(last), all.first(plotCount));
                // A plug-in's series that stop short of the bar give it no
                // state.
                if (state && last >= state->Bars()) {
                    std::fill(all.begin() + static_cast<std::ptrdiff_t>(plotCount), all.end(), std::nullopt);
                    if (turns)
                        turns->Forming(e.revised, false, rowText, session.Bars().back(), last, std::nullopt, false);
                } else if (state) {
                    const study::BarState now = state->At(last);
                    if (study.state) {
                        const double columns[] = {now.position, now.factor, now.nextStop, now.extreme, now.turn};
                        std::copy(std::begin(columns), std::end(columns), all.begin() + static_cast<std::ptrdiff_t>(plotCount));
                    }
                    if (turns) {
                        const PlotSeries* stops = study::StopSeries(session.Plots());
                        const std::optional<double> stop = stops != nullptr && stops->plotted[last]
                                                               ? std::optional<double>(stops->values[last])
                                                               : std::nullopt;
                        turns->Forming(e.revised, now.Turned(), rowText, session.Bars().back(), last, stop, now.Long());
                    }
                }
                writer->InputRow(rowText, values);
                if (bar)
                    bar(updates);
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
                if (turns) {
                    turns->Flush();
                    study.turns->flush();
                }
                handover.Reply(idle ? idle(updates) : std::chrono::milliseconds::zero());
                break;
            case Event::Kind::RowsEnd:
                if (writer)
                    writer->Flush();
                break;
            case Event::Kind::Failed:
                closeTurns();
                std::rethrow_exception(block->failure);
            case Event::Kind::End:
                closeTurns();
                return;
            }
        }
        handover.Give(std::move(block));
    }
}
