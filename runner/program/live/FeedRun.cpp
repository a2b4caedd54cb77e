#include "runner/program/Run.h"

#include "runner/chart/page/ChartLibrary.h"
#include "runner/program/InputFile.h"
#include "runner/program/live/LivePage.h"
#include "runner/program/live/LiveRun.h"
#include "runner/program/Messages.h"
#include "runner/session/Study.h"
#include "runner/system/Memory.h"
#include "runner/system/Signals.h"
#include "runner/text/Error.h"

#include <chrono>
#include <optional>

namespace {

// A live run stops on SIGINT or SIGTERM, and once an output is lost.
bool StopRequested()
{
    return StopSignal() != 0 || WriteFailed();
}

} // namespace

int RunFeed(const Options& o, const PluginLibrary& plugin, Outputs& outputs, std::ostream& csv, const Charts& charts,
            std::ostream* turns)
{
    StopGracefullyOnSignals();
    // Held here, so that it is closed however the run ends.
    InputFile opened = OpenInput(o.input, SourceName(o));
    const LiveInput input{opened.fd.Get(), SourceName(o), o.follow, StopRequested, o.input == "-" ? "" : o.input};
    // Rows are read, computed and written as they come: one phase, no text
    // held whole.
    memory::Enter(memory::Phase::Computing);
    memory::Input(opened.regular ? static_cast<std::uint64_t>(opened.size) : 0, false);
    HostSession session(plugin.Execute(), o.run);
    session.Expect(ExpectedBars(opened));
    PriceLayout layout;
    PriceTexts texts;
    // With --serve, the page is served while the run lasts: drawn as the
    // charts are redrawn, and each bar sent to the open pages as it comes.
    std::optional<LivePage> page;
    if (!o.serve.empty()) {
        RequireChartLibrary();
        page.emplace(ParseServeAddress(o.serve), Note);
    }
    // Its title made again only when the symbol is first known.
    std::string titled;
    ChartTitle title = Title(o, titled);
    const auto pageInput = [&] {
        if (layout.ticker != titled) {
            titled = layout.ticker;
            title = Title(o, titled);
        }
        ChartInput shown{session.Bars(), session.Plots(), title, layout.timed,
                         layout.Has(Column::Open), layout.Has(Column::Close), &texts};
        shown.state = ChartState(session);
        return shown;
    };
    const Charts redrawn = charts.Only([&outputs](const std::ostream& out) { return outputs.Refreshable(out); });
    RedrawSchedule schedule(RedrawSchedule::Clock::now());
    std::size_t drawn = 0; // the session's updates the charts on disk show
    const LiveIdle idle = [&](std::size_t updates) {
        using namespace std::chrono;
        if ((!redrawn.Any() && !page) || updates == drawn)
            return milliseconds::zero();
        const auto begin = RedrawSchedule::Clock::now();
        const auto due = schedule.Due(session.Bars().size());
        if (begin < due)
            return ceil<milliseconds>(due - begin);
        redrawn.Write(Title(o, layout.ticker), session, layout, &texts, nullptr, true);
        for (std::ostream* out : {redrawn.svg, redrawn.html, redrawn.png})
            if (out != nullptr)
                outputs.Refresh(*out);
        if (page)
            page->Draw(pageInput(), updates);
        schedule.Drawn(session.Bars().size(), begin, RedrawSchedule::Clock::now());
        drawn = updates;
        return milliseconds::zero();
    };
    // The first bar's page at once, not when the charts are next due.
    const LiveBar bar = [&](std::size_t updates) {
        if (updates == 1)
            page->Draw(pageInput(), updates);
        page->Bar(pageInput(), updates);
    };
    std::optional<Error> failure;
    try {
        ::RunLive(input, o.table, session, layout, csv, Warn, Note, charts.Any() || page ? &texts : nullptr, idle,
                  LiveStudy{o.state, turns, StateAsked(o)}, page ? bar : LiveBar{});
    } catch (const Error& e) {
        if (e.Kind() != ErrorKind::Input || session.Bars().empty())
            throw;
        failure = e;
    }
    // The feed has ended (or the run is stopped): the open pages are told.
    if (page)
        page->End(o.follow);
    opened.fd.Close();
    if (const std::string w = study::ToleranceWarning(session.Bars(), SourceName(o)); !w.empty())
        Warn(w);
    if (!session.Bars().empty())
        charts.Write(Title(o, layout.ticker), session, layout, &texts, nullptr, true);
    outputs.Commit();
    if (failure)
        throw *failure;
    return StopSignal() != 0 ? 128 + StopSignal() : 0;
}
