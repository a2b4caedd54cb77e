// plugin-host's whole job on 1,000,000 bars: read the CSV, run the plug-in
// (loaded as the host loads it), write the CSV.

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

namespace {

std::string PriceCsv(std::size_t bars)
{
    std::string text = "Date,Open,High,Low,Close,Volume\n";
    std::uint64_t state = 1;
    double mid = 100.0;
    char buffer[32];
    const auto number = [&](double v) { text.append(buffer, std::to_chars(buffer, buffer + 32, v).ptr); };
    for (std::size_t i = 0; i < bars; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const double r = static_cast<double>(state >> 11) / 9007199254740992.0;
        mid += r - 0.5;
        text += "2024-01-02,";
        number(mid);
        text += ',';
        number(mid + 0.5 + r);
        text += ',';
        number(mid - 0.5);
        text += ',';
        number(mid + r * 0.25);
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
        const RunResult result = RunPlugin(plugin.Execute(), table.bars, RunOptions{});
        CountingBuffer sink;
        std::ostream out(&sink);
        WriteCsv(out, table, result);
        benchmark::DoNotOptimize(sink.bytes);
    }
    state.counters["s/bar"] = benchmark::Counter(static_cast<double>(bars),
                                                 benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["input MB"] = static_cast<double>(input.size()) / 1e6;
}

} // namespace

BENCHMARK(ReadComputeWrite)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
