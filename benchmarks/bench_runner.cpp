// plugin-host's whole job on 1,000,000 bars: read the CSV, run the plug-in
// (loaded as the host loads it), write the CSV.

#include "examples/PriceWalk.h"
#include "runner/CsvOutput.h"
#include "runner/HostSession.h"
#include "runner/PluginLibrary.h"
#include "runner/PriceTable.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <sstream>
#include <streambuf>
#include <string>
#include <chrono>
#include <cstdio>

namespace {

// `bars` one-minute bars of the walk from 2000-01-03 09:30, with every
// column a download has.
std::string PriceCsv(std::size_t bars)
{
    using namespace std::chrono;
    std::string text = "Date,Open,High,Low,Close,Volume\n";
    char buffer[32];
    const auto number = [&](double v) { text.append(buffer, std::to_chars(buffer, buffer + 32, v).ptr); };
    const sys_seconds start = sys_days{year{2000} / 1 / 3} + hours{9} + minutes{30};
    std::size_t i = 0;
    for (const HighLow& b : PriceWalk(bars, 1)) {
        const sys_seconds t = start + minutes{i++};
        const year_month_day day{floor<days>(t)};
        const hh_mm_ss<seconds> clock{t - floor<days>(t)};
        std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u %02d:%02d,", static_cast<int>(day.year()),
                      static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()),
                      static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()));
        text += buffer;
        number(b.low);
        text += ',';
        number(b.high);
        text += ',';
        number(b.low);
        text += ',';
        number(b.high);
        text += ",1000\n";
    }
    return text;
}

// An output that counts bytes and keeps none.
class CountingBuffer : public std::streambuf {
public:
    std::size_t bytes = 0;

protected:
    std::streamsize xsputn(const char*, std::streamsize n) override
    {
        bytes += static_cast<std::size_t>(n);
        return n;
    }
    int overflow(int c) override
    {
        ++bytes;
        return c;
    }
};

void ReadComputeWrite(benchmark::State& state)
{
    const auto bars = static_cast<std::size_t>(state.range(0));
    const std::string input = PriceCsv(bars);
    const PluginLibrary plugin(SAR_PLUGIN_PATH);
    for (auto _ : state) {
        const PriceTable table = ReadPriceTable(input, "bench.csv", PriceTableOptions{});
        const std::vector<PlotSeries> plots = RunPlugin(plugin.Execute(), table.bars, RunOptions{});
        CountingBuffer sink;
        std::ostream out(&sink);
        WriteCsv(out, table, plots);
        benchmark::DoNotOptimize(sink.bytes);
    }
    state.counters["s/bar"] = benchmark::Counter(static_cast<double>(bars),
                                                 benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["input MB"] = static_cast<double>(input.size()) / 1e6;
}

} // namespace

BENCHMARK(ReadComputeWrite)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
