// The static chart's cost: the SVG drawn from a session's bars and stops
// (the real plug-in's, on a walk of one-minute bars), at 10^4 to 5*10^6
// bars, each stop's side read from the study's state in the record as
// plugin-host reads it, and by the stop's place in its bar (a plug-in
// without that state). Reported per bar, with the SVG's size. The prices'
// precision is given, as plugin-host counts it while it reads the input.

#include "benchmarks/CountingBuffer.h"
#include "examples/PriceWalk.h"
#include "runner/chart/ChartData.h"
#include "runner/chart/svg/SvgChart.h"
#include "runner/session/HostSession.h"
#include "runner/session/PluginLibrary.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>
#include <ostream>
#include <streambuf>
#include <vector>

namespace {

// A session over `count` one-minute bars of the walk from 2000-01-03
// 09:30, Execute run on them once.
std::unique_ptr<HostSession> Session(const PluginLibrary& plugin, std::size_t count)
{
    std::vector<CBarRecord> bars;
    bars.reserve(count);
    std::size_t i = 0;
    for (const HighLow& w : PriceWalk(count, 1)) {
        CBarRecord b{};
        b.m_dateTime = 36528.0 + 9.5 / 24.0 + static_cast<double>(i++) / 1440.0;
        b.m_high = w.high;
        b.m_low = w.low;
        b.m_open = w.low;
        b.m_close = w.high;
        bars.push_back(b);
    }
    auto session = std::make_unique<HostSession>(plugin.Execute(), RunOptions{});
    session->RunAll(std::move(bars));
    return session;
}

void SvgChart(benchmark::State& state, bool studyState)
{
    const auto bars = static_cast<std::size_t>(state.range(0));
    const PluginLibrary plugin(SAR_PLUGIN_PATH);
    const std::unique_ptr<HostSession> session = Session(plugin, bars);
    ChartInput input{session->Bars(), session->Plots(), {"ParabolicSAR on ", "bench.csv", ""}, true, true, true};
    if (studyState)
        input.state = ChartState(*session);
    // As plugin-host draws it: the prices' precision counted as the input
    // was read, not found again from the values.
    const PricePrecision precision(input);
    input.precision = &precision;
    std::size_t bytes = 0;
    for (auto _ : state) {
        CountingBuffer sink;
        std::ostream out(&sink);
        WriteSvgChart(out, input);
        bytes = sink.bytes;
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["s/bar"] = benchmark::Counter(static_cast<double>(bars),
                                                 benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["bytes"] = static_cast<double>(bytes);
}

void SvgChartStudyState(benchmark::State& state) { SvgChart(state, true); }
void SvgChartStopPlace(benchmark::State& state) { SvgChart(state, false); }

} // namespace

BENCHMARK(SvgChartStudyState)->Arg(10000)->Arg(100000)->Arg(1000000)->Arg(5000000)->Unit(benchmark::kMillisecond);
BENCHMARK(SvgChartStopPlace)->Arg(10000)->Arg(100000)->Arg(1000000)->Arg(5000000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
