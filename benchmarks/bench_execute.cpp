// What a bar costs the host: Execute over a whole history, a live update on
// a long history, and the floor the host protocol itself sets.

#include "host/BarsAgo.h"
#include "examples/PriceWalk.h"
#include "plugin/Execute.h"
#include "series/SeriesKey.h"
#include "series/SeriesVar.h"
#include "host/SysFuncs.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// A host record over `bars` bars of a random walk, plot storage reserved as a
// host that keeps its plots would.
struct Host {
    explicit Host(std::size_t bars) : streams(1, CStreamList(1))
    {
        record.m_streams = &streams;
        auto& held = streams[0][0].m_bars;
        held.reserve(bars);
        for (const HighLow& b : PriceWalk(bars, 42)) {
            CBarRecord bar;
            bar.m_high = b.high;
            bar.m_low = b.low;
            held.push_back(bar);
        }
    }

    std::vector<CStreamList> streams;
    CZelBaseData record;
};

// A fresh record of `bars` bars, made outside the timing, its plot and
// checkout storage reserved as a host that keeps them would.
std::unique_ptr<Host> FreshHost(benchmark::State& state, std::size_t bars)
{
    state.PauseTiming();
    auto host = std::make_unique<Host>(bars);
    host->record.m_plots.reserve(bars);
    host->record.m_checkouts.reserve(bars);
    state.ResumeTiming();
    return host;
}

std::size_t SeriesBytes(const CZelBaseData& record)
{
    std::size_t bytes = 0;
    for (const auto& slot : record.m_seriesTable)
        bytes += slot.capacity() * sizeof(double);
    return bytes;
}

void FullHistory(benchmark::State& state)
{
    const auto bars = static_cast<std::size_t>(state.range(0));
    std::size_t seriesBytes = 0;
    for (auto _ : state) {
        auto host = FreshHost(state, bars);
        Execute(&host->record);
        benchmark::DoNotOptimize(host->record.m_plots.data());
        state.PauseTiming();
        seriesBytes = SeriesBytes(host->record);
        host.reset();
        state.ResumeTiming();
    }
    // Seconds per bar, shown with an SI prefix (n: nanoseconds).
    state.counters["s/bar"] = benchmark::Counter(static_cast<double>(bars),
                                                 benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["series bytes/bar"] = static_cast<double>(seriesBytes) / static_cast<double>(bars);
}

// One bar appended to a long history, Execute from where the last call left
// m_curBar: that bar recomputed, the new one computed. Every 1024 updates the
// host (untimed) takes the record back to its N bars, so that the history
// stays at N and no container outgrows the room it has.
void LiveUpdate(benchmark::State& state)
{
    const auto bars = static_cast<std::size_t>(state.range(0));
    constexpr std::size_t kBatch = 1024;
    Host host(bars + kBatch);
    auto& held = host.streams[0][0].m_bars;
    const std::vector<CBarRecord> arriving(held.end() - kBatch, held.end());
    held.resize(bars);
    Execute(&host.record);
    for (auto& slot : host.record.m_seriesTable)
        slot.reserve(bars + kBatch);
    host.record.m_plots.reserve(4);
    host.record.m_checkouts.reserve(4);

    std::size_t next = 0;
    for (auto _ : state) {
        if (next == kBatch) {
            state.PauseTiming();
            held.resize(bars);
            for (auto& slot : host.record.m_seriesTable)
                slot.resize(bars);
            host.record.m_curBar = static_cast<std::int32_t>(bars) - 1;
            next = 0;
            state.ResumeTiming();
        }
        held.push_back(arriving[next++]);
        Execute(&host.record);
        host.record.m_plots.clear();
        host.record.m_checkouts.clear();
    }
    state.counters["s/update"] =
        benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The first 1,000 bars appended after a history of N bars, as a live chart
// gets them after loading the history: each Execute timed on its own. The
// record's containers are as the plug-in and the host leave them (nothing
// reserved by the benchmark), so a slot that has to grow shows here.
void FirstUpdatesAfterHistory(benchmark::State& state)
{
    const auto bars = static_cast<std::size_t>(state.range(0));
    constexpr std::size_t kUpdates = 1000;
    std::vector<double> times;
    for (auto _ : state) {
        state.PauseTiming();
        Host host(bars + kUpdates);
        auto& held = host.streams[0][0].m_bars;
        const std::vector<CBarRecord> arriving(held.end() - kUpdates, held.end());
        held.resize(bars);
        Execute(&host.record);
        host.record.m_plots.clear();
        host.record.m_checkouts.clear();
        times.clear();
        for (const CBarRecord& bar : arriving) {
            held.push_back(bar);
            const auto start = std::chrono::steady_clock::now();
            Execute(&host.record);
            times.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count());
            host.record.m_plots.clear();
            host.record.m_checkouts.clear();
        }
        state.ResumeTiming();
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0.0;
    for (double t : times)
        sum += t;
    state.counters["mean ns"] = sum / static_cast<double>(times.size());
    state.counters["median ns"] = sorted[sorted.size() / 2];
    state.counters["max ns"] = sorted.back();
    state.counters["first ns"] = times.front();

    // When the room runs out: the bars appended until the slots grow, and
    // what the call that grows them costs.
    Host host(bars);
    auto& held = host.streams[0][0].m_bars;
    Execute(&host.record);
    const std::size_t room = host.record.m_seriesTable.front().capacity();
    const CBarRecord last = held.back();
    held.reserve(room + 1);
    while (held.size() < room) {
        held.push_back(last);
        Execute(&host.record);
        host.record.m_plots.clear();
        host.record.m_checkouts.clear();
    }
    held.push_back(last);
    const auto start = std::chrono::steady_clock::now();
    Execute(&host.record);
    state.counters["growth ns"] = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    state.counters["bars before growth"] = static_cast<double>(room - bars);
}

// The host protocol alone, per bar: the five bindings (map searches and
// carry-forward), the accessors' type tests and host calls the study makes,
// the plot and the checkout; none of the study's arithmetic or decisions.
void ProtocolFloor(benchmark::State& state)
{
    const auto bars = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        auto host = FreshHost(state, bars);
        CSystemFuncs funcs(&host->record);
        CSysFuncBase* base = &funcs;
        static const std::string plotName = "ParCl";
        for (std::size_t bar = 0; bar < bars; ++bar) {
            host->record.m_curBar = static_cast<std::int32_t>(bar);
            const std::string prefix;
            const std::string key = SeriesKey(prefix, "/s_SAR,1");
            CZelBaseData* record = base->GetBaseData();
            SeriesVar v1(0.0, SeriesKey(key, "/v1"), record, true);
            SeriesVar v2(0.0, SeriesKey(key, "/v2"), record, true);
            SeriesVar v3(0.0, SeriesKey(key, "/v3"), record, true);
            SeriesVar v4(0.0, SeriesKey(key, "/v4"), record, true);
            SeriesVar v5(0.0, SeriesKey(key, "/v5"), record, true);
            benchmark::DoNotOptimize(CurrentBarAt(base, 0, 0));
            const double h0 = HighAt(base, 0, 0);
            const double l0 = LowAt(base, 0, 0);
            // The study reads one of the previous bar's prices on every bar.
            benchmark::DoNotOptimize(bar % 2 == 0 ? HighAt(base, 0, 1) : LowAt(base, 0, 1));
            v1 = h0;
            v2 = l0;
            v3 = h0;
            v4 = h0;
            v5 = l0;
            PlotNumericAt(base, 0, 0, plotName, v2[0], 0.0, -1, 0);
            funcs.BarCheckout();
        }
        benchmark::DoNotOptimize(host->record.m_plots.data());
        state.PauseTiming();
        host.reset();
        state.ResumeTiming();
    }
    // Seconds per bar, shown with an SI prefix (n: nanoseconds).
    state.counters["s/bar"] = benchmark::Counter(static_cast<double>(bars),
                                                 benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(FullHistory)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(ProtocolFloor)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(FirstUpdatesAfterHistory)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(LiveUpdate)->Arg(1000)->Arg(1000000)->Unit(benchmark::kNanosecond)->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
