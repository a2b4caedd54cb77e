#include "runner/HostSession.h"

#include "runner/Error.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

namespace {

// Takes what the host recorded into the per-name series and clears it, so
// that the record does not grow with every call of a live session.
void Collect(CZelBaseData& record, std::vector<PlotSeries>& plots, std::size_t barCount)
{
    for (const CPlotRecord& p : record.m_plots) {
        if (p.m_bar < 0 || static_cast<std::size_t>(p.m_bar) >= barCount)
            continue;
        PlotSeries* series = nullptr;
        for (PlotSeries& s : plots)
            if (s.name == p.m_name)
                series = &s;
        if (series == nullptr) {
            plots.push_back({p.m_name, std::vector<double>(barCount, std::numeric_limits<double>::quiet_NaN()),
                             std::vector<bool>(barCount, false)});
            series = &plots.back();
        }
        series->values[static_cast<std::size_t>(p.m_bar)] = p.m_value;
        series->plotted[static_cast<std::size_t>(p.m_bar)] = true;
    }
    record.m_plots.clear();
    record.m_checkouts.clear();
}

} // namespace

RunResult RunPlugin(PluginLibrary::ExecuteFunction execute, const std::vector<CBarRecord>& bars,
                    const RunOptions& options)
{
    RunResult result;
    std::vector<CStreamList> streams(1, CStreamList(1));
    std::vector<CBarRecord>& held = streams[0][0].m_bars;
    CZelBaseData record;
    record.m_streams = &streams;
    for (double p : options.params)
        record.m_params.push_back(CParamRecord{p});

    // A call must check out every bar up to the last: one that stops short
    // (a plug-in that failed on a bar) would leave the output incomplete.
    const auto call = [&] {
        execute(&record);
        const auto last = static_cast<std::int32_t>(held.size()) - 1;
        if (record.m_checkouts.empty() || record.m_checkouts.back() != last)
            throw Failure("the plug-in stopped before the last bar: bar " +
                                     std::to_string(record.m_curBar) + " of " + std::to_string(held.size()) +
                                     " was not checked out");
        Collect(record, result.plots, bars.size());
    };

    if (options.mode == RunMode::Batch) {
        held = bars;
        call();
        return result;
    }

    held.reserve(bars.size());
    for (const CBarRecord& bar : bars) {
        if (options.ticks <= 0) {
            held.push_back(bar);
            call();
            continue;
        }
        // The bar opens at its first price (kept within its final range: a
        // glitched open is not a price the bar traded at), then its high and
        // low widen to their final values over the updates.
        const double open = std::clamp(bar.m_open, bar.m_low, bar.m_high);
        CBarRecord forming = bar;
        forming.m_high = open;
        forming.m_low = open;
        held.push_back(forming);
        call();
        for (int k = 1; k <= options.ticks; ++k) {
            const double share = static_cast<double>(k) / options.ticks;
            CBarRecord& last = held.back();
            last.m_high = k == options.ticks ? bar.m_high : open + (bar.m_high - open) * share;
            last.m_low = k == options.ticks ? bar.m_low : open - (open - bar.m_low) * share;
            call();
        }
    }
    return result;
}
