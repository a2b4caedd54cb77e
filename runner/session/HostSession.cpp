#include "runner/session/HostSession.h"

#include "runner/session/Study.h"

#include "runner/system/Memory.h"
#include "runner/text/Error.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <utility>

namespace {

// Room for `n` items in `v`, growing by a quarter (at least 1,024) when full,
// not doubling: a long live session holds a little slack, not as much again.
template <class Vector>
void MakeRoom(Vector& v, std::size_t n)
{
    if (v.capacity() < n)
        v.reserve(n + std::max<std::size_t>(n / 4, 1024));
}

} // namespace

HostSession::HostSession(PluginEntry execute, const RunOptions& options)
    : m_execute(execute), m_ticks(options.ticks), m_streams(1, CStreamList(1)), m_held(m_streams[0][0].m_bars)
{
    m_record.m_streams = &m_streams;
    for (double p : options.params)
        m_record.m_params.push_back(CParamRecord{p});
    // Each plotted value comes straight here, not into the record.
    m_record.m_plotSink = &HostSession::Plotted;
    m_record.m_plotSinkContext = this;
}

void HostSession::Plotted(void* context, const std::string& name, double value, std::int32_t bar)
{
    auto& self = *static_cast<HostSession*>(context);
    const std::size_t barCount = self.m_held.size();
    if (bar < 0 || static_cast<std::size_t>(bar) >= barCount)
        return;
    const auto at = static_cast<std::size_t>(bar);
    PlotSeries* series = nullptr;
    for (PlotSeries& s : self.m_plots)
        if (s.name == name)
            series = &s;
    if (self.m_sharing) {
        // A new name changes every line, a bar counted final its own: the
        // reader stops before either changes under it.
        if (at < self.m_finalHere || (series == nullptr && self.m_finalHere > 0))
            self.StopSharing();
    }
    if (series == nullptr) {
        self.m_plots.push_back({name, {}, {}});
        series = &self.m_plots.back();
        series->values.reserve(self.m_expected);
        series->plotted.reserve(self.m_expected);
    }
    if (series->values.size() < barCount) {
        MakeRoom(series->values, barCount);
        MakeRoom(series->plotted, barCount);
        series->values.resize(barCount, std::numeric_limits<double>::quiet_NaN());
        series->plotted.resize(barCount, 0);
    }
    series->values[at] = value;
    series->plotted[at] = 1;
    // Every bar before this one is final (its value stored first).
    if (self.m_sharing && at > self.m_finalHere)
        self.Publish(at);
}

void HostSession::Publish(std::size_t final)
{
    m_finalHere = final;
    m_final.store(final, std::memory_order_release);
    // The reader is woken in steps, not on every bar.
    if (final - m_told >= 4096) {
        m_told = final;
        m_advanced();
    }
}

void HostSession::StopSharing()
{
    m_sharing = false;
    m_stop();
}

void HostSession::ShareWhileRunning(std::function<void()> advanced, std::function<void()> stop)
{
    m_advanced = std::move(advanced);
    m_stop = std::move(stop);
    m_sharing = true;
    m_finalHere = 0;
    m_told = 0;
    m_final.store(0, std::memory_order_relaxed);
}

void HostSession::Call()
{
    const std::int32_t start = std::max<std::int32_t>(m_record.m_curBar, 0);
    const std::uint64_t failures = memory::Failures();
    m_execute(&m_record);
    // A call must check out every bar up to the last: one that stops short
    // (a plug-in that failed on a bar) would leave the output incomplete.
    // The bar named is the first it did not check out, not where it left
    // m_curBar (often one past the last).
    const auto last = static_cast<std::int32_t>(m_held.size()) - 1;
    if (m_record.m_checkouts.empty() || m_record.m_checkouts.back() != last) {
        const std::int32_t missing =
            m_record.m_checkouts.empty() ? start : std::min(m_record.m_checkouts.back() + 1, last);
        // The plug-in stops its call where memory ran out (its series, or
        // our store of what it plotted, could not grow): that is no fault of
        // the plug-in's, and is told as what it is.
        if (memory::Failures() != failures) {
            memory::RowsSoFar(static_cast<std::size_t>(missing));
            throw std::bad_alloc();
        }
        throw Failure("the plug-in stopped before the last bar: bar " + std::to_string(missing) + " of " +
                      std::to_string(m_held.size()) + " was not checked out");
    }
    m_record.m_checkouts.clear();
    // Every series covers every bar, plotted on or not.
    for (PlotSeries& s : m_plots)
        if (s.values.size() < m_held.size()) {
            MakeRoom(s.values, m_held.size());
            MakeRoom(s.plotted, m_held.size());
            s.values.resize(m_held.size(), std::numeric_limits<double>::quiet_NaN());
            s.plotted.resize(m_held.size(), 0);
        }
}

void HostSession::RunAll(std::vector<CBarRecord> bars)
{
    m_held = std::move(bars);
    // One checkout a bar: room for them at once, not by doubling (the copy
    // as it doubles would add half as much again at its peak).
    m_record.m_checkouts.reserve(m_held.size());
    Call();
    if (m_sharing) {
        m_sharing = false;
        m_finalHere = m_held.size();
        m_final.store(m_held.size(), std::memory_order_release);
        m_advanced();
    }
}

void HostSession::Append(const CBarRecord& bar)
{
    MakeRoom(m_held, m_held.size() + 1);
    if (m_ticks <= 0) {
        m_held.push_back(bar);
        Call();
        return;
    }
    // The bar opens at its first price (kept within its final range: a
    // glitched open is not a price the bar traded at), then its high and
    // low widen to their final values over the updates; the last update is
    // the bar exactly.
    const double open = std::clamp(bar.m_open, bar.m_low, bar.m_high);
    CBarRecord forming = bar;
    forming.m_high = open;
    forming.m_low = open;
    m_held.push_back(forming);
    Call();
    for (int k = 1; k <= m_ticks; ++k) {
        const double share = static_cast<double>(k) / m_ticks;
        CBarRecord& last = m_held.back();
        last.m_high = k == m_ticks ? bar.m_high : open + (bar.m_high - open) * share;
        last.m_low = k == m_ticks ? bar.m_low : open - (open - bar.m_low) * share;
        // Each update recomputes the forming bar, wherever the plug-in left
        // m_curBar (one past the last bar is as likely as on it).
        m_record.m_curBar = static_cast<std::int32_t>(m_held.size()) - 1;
        Call();
    }
}

void HostSession::Expect(std::size_t bars)
{
    m_expected = bars;
    m_held.reserve(bars);
}

void HostSession::Revise(const CBarRecord& bar)
{
    m_held.back() = bar;
    // The host recomputes the forming bar: the call starts on it.
    m_record.m_curBar = static_cast<std::int32_t>(m_held.size()) - 1;
    Call();
}

namespace {

// The columns of one series' session, `first` its first bar in the table,
// put in their places among `all` (columns over the table's `total` bars).
void Gather(std::vector<PlotSeries>& all, const std::vector<PlotSeries>& columns, std::size_t first,
            std::size_t total)
{
    for (const PlotSeries& p : columns) {
        auto it = std::find_if(all.begin(), all.end(), [&](const PlotSeries& a) { return a.name == p.name; });
        if (it == all.end()) {
            all.push_back({p.name, std::vector<double>(total, std::numeric_limits<double>::quiet_NaN()),
                           std::vector<std::uint8_t>(total, 0)});
            it = all.end() - 1;
        }
        std::copy(p.values.begin(), p.values.end(), it->values.begin() + static_cast<std::ptrdiff_t>(first));
        std::copy(p.plotted.begin(), p.plotted.end(), it->plotted.begin() + static_cast<std::ptrdiff_t>(first));
    }
}

} // namespace

std::vector<PlotSeries> RunEachSeries(PluginEntry execute, const RunOptions& options, const PriceTable& table,
                                      std::vector<PlotSeries>* state, std::string_view asked)
{
    const std::size_t total = table.bars.size();
    std::vector<PlotSeries> all;
    for (const PriceTable::Series& series : table.series) {
        if (series.count == 0)
            continue; // a symbol whose rows have no prices
        HostSession session(execute, options);
        const auto first = table.bars.begin() + static_cast<std::ptrdiff_t>(series.first);
        session.RunAll(std::vector<CBarRecord>(first, first + static_cast<std::ptrdiff_t>(series.count)));
        Gather(all, session.Plots(), series.first, total);
        if (state != nullptr)
            Gather(*state, study::StateColumns(session, asked), series.first, total);
    }
    return all;
}
