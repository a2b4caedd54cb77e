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
#include <utility>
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
        e.kind = outcome == RowOutcome::NoPrices ? Event::Kind::NoPrices
                 : outcome == RowOutcome::After  ? Event::Kind::After
                                                 : Event::Kind::Bar;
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

// The run's side of the hand-over: each event of a block, in the input's
// order, taken to the session, the CSV, the turns and the charts' texts.
class LiveWriting {
public:
    LiveWriting(const LiveInput& input, HostSession& session, PriceLayout& layout, std::ostream& csv,
                const std::function<void(const std::string&)>& warn,
                const std::function<void(const std::string&)>& note, PriceTexts* texts, const LiveIdle& idle,
                const LiveStudy& study, const LiveBar& bar, Handover& handover)
        : m_input(input), m_session(session), m_layout(layout), m_csv(csv), m_warn(warn), m_note(note),
          m_texts(texts), m_idle(idle), m_study(study), m_bar(bar), m_handover(handover)
    {
    }

    // False once the feed has ended; a failure of the reader is thrown.
    bool Take(const Block& block)
    {
        for (const Event& e : block.events) {
            switch (e.kind) {
            case Event::Kind::Layout:
                m_layout = block.layouts[e.index];
                if (!m_writer)
                    m_writer.emplace(m_csv, m_layout);
                break;
            case Event::Kind::Warning:
                // After the lines of the rows before it, where both go to
                // one terminal or file.
                if (m_writer)
                    m_writer->Flush();
                m_csv.flush();
                m_warn(block.messages[e.index]);
                break;
            case Event::Kind::Note:
                m_note(block.messages[e.index]);
                break;
            case Event::Kind::NoPrices:
                NoPrices(block.Text(e));
                break;
            case Event::Kind::After:
                After(block.Text(e));
                break;
            case Event::Kind::Bar:
                Bar(e, block.Text(e));
                break;
            case Event::Kind::AtHand:
                // No line need go out yet; the charts may be due.
                if (m_idle)
                    (void)m_idle(m_updates);
                break;
            case Event::Kind::Wait:
                Wait();
                break;
            case Event::Kind::RowsEnd:
                if (m_writer)
                    m_writer->Flush();
                break;
            case Event::Kind::Failed:
                CloseTurns();
                std::rethrow_exception(block.failure);
            case Event::Kind::End:
                CloseTurns();
                return false;
            }
        }
        return true;
    }

    // The feed is over, however it ended: the forming bar is closed, its
    // turn written.
    void CloseTurns()
    {
        if (!m_turns)
            return;
        m_turns->Close();
        m_turns->Flush();
    }

private:
    // The first bar's call has told the plotted names: the header goes out,
    // and the rows that waited for it.
    void Start()
    {
        std::vector<std::string> names;
        for (const PlotSeries& p : m_session.Plots())
            names.push_back(p.name);
        m_plotCount = names.size();
        if (m_study.state || m_study.turns != nullptr) {
            try {
                m_state = study::ReadState(m_session);
            } catch (const Error& e) {
                throw Error(e.Kind(), m_study.asked + e.what());
            }
        }
        if (m_study.state)
            names.insert(names.end(), study::kStateNames.begin(), study::kStateNames.end());
        if (m_study.turns != nullptr)
            m_turns.emplace(*m_study.turns, m_layout);
        m_writer->Start(names);
        m_values.assign(names.size(), std::nullopt);
        for (const auto& [row, asItStands] : m_waiting)
            if (asItStands)
                m_writer->Line(row);
            else
                m_writer->InputRow(row, m_values);
        m_waiting.clear();
        m_started = true;
    }

    void NoPrices(std::string_view rowText)
    {
        // Rows before the first bar wait until its call tells the plotted
        // names.
        if (!m_started) {
            m_waiting.emplace_back(rowText, false);
            return;
        }
        m_values.assign(m_values.size(), std::nullopt);
        m_writer->InputRow(rowText, m_values);
    }

    // A line after the rows that is not a row: as it stands.
    void After(std::string_view text)
    {
        if (!m_started)
            m_waiting.emplace_back(text, true);
        else
            m_writer->Line(text);
    }

    void Bar(const Event& e, std::string_view rowText)
    {
        if (e.revised)
            m_session.Revise(e.bar);
        else
            m_session.Append(e.bar);
        if (m_texts != nullptr)
            KeepPrices(e, rowText);
        ++m_updates;
        if (!m_started)
            Start();
        const std::size_t last = m_session.Bars().size() - 1;
        const std::span<std::optional<double>> all(m_values);
        PlottedOn(m_session.Plots(), static_cast<std::uint32_t>(last), all.first(m_plotCount));
        if (m_state)
            State(e, rowText, last, all.subspan(m_plotCount));
        m_writer->InputRow(rowText, m_values);
        if (m_bar)
            m_bar(m_updates);
    }

    // The charts' copy of the row's prices, as written.
    void KeepPrices(const Event& e, std::string_view rowText)
    {
        CsvReader again(rowText, m_input.source, m_layout.delimiter, e.line);
        if (!again.Next(m_fields))
            m_fields.fields.clear();
        if (e.revised)
            m_texts->ReplaceLast(m_layout, m_fields.fields);
        else
            m_texts->Add(m_layout, m_fields.fields);
    }

    // The study's state after the bar `last`: its columns, and its turn.
    void State(const Event& e, std::string_view rowText, std::size_t last, std::span<std::optional<double>> columns)
    {
        // A plug-in's series that stop short of the bar give it no state.
        if (last >= m_state->Bars()) {
            std::fill(columns.begin(), columns.end(), std::nullopt);
            if (m_turns)
                m_turns->Forming(e.revised, false, rowText, m_session.Bars().back(), last, std::nullopt, false);
            return;
        }
        const study::BarState now = m_state->At(last);
        if (m_study.state) {
            const double values[] = {now.position, now.factor, now.nextStop, now.extreme, now.turn};
            std::copy(std::begin(values), std::end(values), columns.begin());
        }
        if (m_turns) {
            const PlotSeries* stops = study::StopSeries(m_session.Plots());
            const std::optional<double> stop =
                stops != nullptr && stops->plotted[last] ? std::optional<double>(stops->values[last]) : std::nullopt;
            m_turns->Forming(e.revised, now.Turned(), rowText, m_session.Bars().back(), last, stop, now.Long());
        }
    }

    // The reader may wait: every line so far goes out, then the charts may
    // be due.
    void Wait()
    {
        if (m_writer)
            m_writer->Flush();
        m_csv.flush();
        if (m_turns) {
            m_turns->Flush();
            m_study.turns->flush();
        }
        m_handover.Reply(m_idle ? m_idle(m_updates) : std::chrono::milliseconds::zero());
    }

    const LiveInput& m_input;
    HostSession& m_session;
    PriceLayout& m_layout;
    std::ostream& m_csv;
    const std::function<void(const std::string&)>& m_warn;
    const std::function<void(const std::string&)>& m_note;
    PriceTexts* m_texts;
    const LiveIdle& m_idle;
    const LiveStudy& m_study;
    const LiveBar& m_bar;
    Handover& m_handover;

    // Lines gather while more input is at hand, and go out before the
    // reader may wait: row by row from a feed, a buffer at a time from a
    // file.
    std::optional<CsvWriter> m_writer;
    std::size_t m_updates = 0;
    // (true: a line after the rows, written as it stands)
    std::vector<std::pair<std::string, bool>> m_waiting;
    bool m_started = false;
    std::vector<std::optional<double>> m_values;
    std::size_t m_plotCount = 0; // values' first, the plots'; then the state's
    std::optional<study::State> m_state;
    std::optional<LiveTurns> m_turns;
    CsvRecord m_fields; // a row's, for the charts' copy of its prices
};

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

    LiveWriting writing(input, session, layout, csv, warn, note, texts, idle, study, bar, handover);
    for (;;) {
        std::unique_ptr<Block> block = handover.Take();
        if (block == nullptr) {
            writing.CloseTurns();
            if (const std::exception_ptr failure = handover.ReaderFailure())
                std::rethrow_exception(failure);
            return;
        }
        if (!writing.Take(*block))
            return;
        handover.Give(std::move(block));
    }
}
