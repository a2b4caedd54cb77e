// plugin-host's whole batch job (read the CSV, run the plug-in loaded as the
// host loads it, write the CSV) side by side with Execute alone over the
// same bars, and the same job from a file in batch and in live mode (beside
// live mode's calls alone), at
// 1,000,000 and 5,000,000 bars; and reading a file, plain beside gzip- and
// zstd-compressed.

#include "benchmarks/CountingBuffer.h"
#include "examples/PriceWalk.h"
#include "runner/output/CsvAlongside.h"
#include "runner/output/CsvOutput.h"
#include "runner/platform/Descriptor.h"
#include "runner/session/HostSession.h"
#include "runner/input/bytes/InputBytes.h"
#include "runner/session/PluginLibrary.h"
#include "runner/input/table/PriceTable.h"
#include "runner/program/live/LiveRun.h"

#include <benchmark/benchmark.h>

#if defined(SAR_HAVE_ZLIB)
#  include <zlib.h>
#endif
#if defined(SAR_HAVE_ZSTD)
#  include <zstd.h>
#endif

#include <charconv>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>

namespace {

// One row of a minute bar at `t`, its ticker field (if any) after the time,
// as the benchmarks' files write it: Open and Close at the bar's ends.
void AppendMinuteBar(std::string& text, std::chrono::sys_seconds t, const std::string* ticker, const HighLow& b)
{
    using namespace std::chrono;
    char buffer[32];
    const year_month_day day{floor<days>(t)};
    const hh_mm_ss<seconds> clock{t - floor<days>(t)};
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u %02d:%02d,", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()));
    text += buffer;
    if (ticker != nullptr)
        text += *ticker + ',';
    const auto number = [&](double v) { text.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr); };
    number(b.low);
    text += ',';
    number(b.high);
    text += ',';
    number(b.low);
    text += ',';
    number(b.high);
    text += ",1000\n";
}

// `bars` one-minute bars of the walk from 2000-01-03 09:30, with every
// column a download has.
std::string PriceCsv(std::size_t bars)
{
    using namespace std::chrono;
    std::string text = "Date,Open,High,Low,Close,Volume\n";
    const sys_seconds start = sys_days{year{2000} / 1 / 3} + hours{9} + minutes{30};
    std::size_t i = 0;
    for (const HighLow& b : PriceWalk(bars, 1))
        AppendMinuteBar(text, start + minutes{i++}, nullptr, b);
    return text;
}

void PerBar(benchmark::State& state, std::size_t bars)
{
    state.counters["s/bar"] = benchmark::Counter(static_cast<double>(bars),
                                                 benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The plug-in alone: one Execute over the bars, on a record of the stand-in
// host that keeps every plot, as a host does.
void ExecuteAlone(benchmark::State& state)
{
    const auto bars = static_cast<std::size_t>(state.range(0));
    const PluginLibrary plugin(SAR_PLUGIN_PATH);
    const PriceTable table = ReadPriceTable(PriceCsv(bars), "bench.csv", PriceTableOptions{});
    struct Host {
        std::vector<CStreamList> streams{1, CStreamList(1)};
        CZelBaseData record;
    };
    std::unique_ptr<Host> host;
    for (auto _ : state) {
        state.PauseTiming();
        host.reset(); // the last run's record goes outside the timing
        host = std::make_unique<Host>();
        host->streams[0][0].m_bars = table.bars;
        host->record.m_streams = &host->streams;
        host->record.m_plots.reserve(bars);
        host->record.m_checkouts.reserve(bars);
        state.ResumeTiming();
        plugin.Execute()(&host->record);
        benchmark::DoNotOptimize(host->record.m_plots.data());
    }
    PerBar(state, bars);
}

// What plugin-host does with the input's text in batch: read it, run the
// plug-in, write the CSV (to a sink that counts the bytes, returned).
// As plugin-host's RunBatch, the lines are written while Execute runs, and
// the text behind the writer is given back where it came from a file.
std::size_t BatchJob(const PluginLibrary& plugin, PageText text)
{
    PriceTable table = ReadPriceTable(std::move(text), "bench.csv", PriceTableOptions{});
    HostSession session(plugin.Execute(), RunOptions{});
    CountingBuffer sink;
    std::ostream out(&sink);
    CsvAlongside alongside(out, table, session, true);
    session.RunAll(std::move(table.bars));
    if (!alongside.Finish())
        throw std::logic_error("the study changed a line already written");
    return sink.bytes;
}

// plugin-host's whole batch job, beside it.
void PluginHostBatch(benchmark::State& state)
{
    const auto bars = static_cast<std::size_t>(state.range(0));
    const std::string input = PriceCsv(bars);
    const PluginLibrary plugin(SAR_PLUGIN_PATH);
    for (auto _ : state) {
        state.PauseTiming();
        std::string text = input;
        state.ResumeTiming();
        benchmark::DoNotOptimize(BatchJob(plugin, std::move(text)));
    }
    PerBar(state, bars);
    state.counters["input MB"] = static_cast<double>(input.size()) / 1e6;
}

// A name in the temporary folder that no other run of this benchmark at the
// same time uses.
std::filesystem::path TemporaryPath(const std::string& name)
{
    static const std::string run = std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    return std::filesystem::temp_directory_path() / ("bench-" + run + "-" + name);
}

// A file of `bars` bars written once for the run, removed at its end.
class BenchFile {
public:
    explicit BenchFile(std::size_t bars)
        : m_path(TemporaryPath("job-" + std::to_string(bars) + ".csv"))
    {
        const std::string text = PriceCsv(bars);
        m_bytes = text.size();
        std::ofstream(m_path, std::ios::binary) << text;
    }
    ~BenchFile() { std::filesystem::remove(m_path); }
    BenchFile(const BenchFile&) = delete;
    BenchFile& operator=(const BenchFile&) = delete;
    std::string Path() const { return m_path.string(); }
    std::size_t Bytes() const { return m_bytes; }

private:
    std::filesystem::path m_path;
    std::size_t m_bytes = 0;
};

// The batch job from a file, as plugin-host runs it: the file's bytes read
// (the page cache holds them), parsed, run and written.
void PluginHostBatchFile(benchmark::State& state)
{
    const auto bars = static_cast<std::size_t>(state.range(0));
    const BenchFile file(bars);
    const PluginLibrary plugin(SAR_PLUGIN_PATH);
    for (auto _ : state) {
        const int fd = descriptor::Open(file.Path(), O_RDONLY);
        // As plugin-host reads a plain file: into pages of its own.
        PageText text = PageText::ReadPlainFile(fd, file.Path(), "bench.csv");
        if (text.empty())
            text = InputBytes(fd, "bench.csv").ReadAll();
        descriptor::Close(fd);
        benchmark::DoNotOptimize(BatchJob(plugin, std::move(text)));
    }
    PerBar(state, bars);
}

// Live from the same file, as plugin-host --mode live runs it: each row
// read, given to the plug-in (one Execute a bar) and its line written and
// flushed (to the counting sink) before the next.
void PluginHostLiveFile(benchmark::State& state)
{
    const auto bars = static_cast<std::size_t>(state.range(0));
    const BenchFile file(bars);
    const PluginLibrary plugin(SAR_PLUGIN_PATH);
    RunOptions options;
    options.mode = RunMode::Live;
    for (auto _ : state) {
        const int fd = descriptor::Open(file.Path(), O_RDONLY);
        HostSession session(plugin.Execute(), options);
        session.Expect(file.Bytes() / 32); // as plugin-host reserves for a file
        PriceLayout layout;
        CountingBuffer sink;
        std::ostream out(&sink);
        RunLive(LiveInput{fd, "bench.csv", false, [] { return false; }, file.Path()}, PriceTableOptions{}, session, layout, out, [](const std::string&) {},
                [](const std::string&) {});
        descriptor::Close(fd);
        benchmark::DoNotOptimize(sink.bytes);
    }
    PerBar(state, bars);
}

// The floor of live mode: the calls alone. The bars already read (outside
// the timing), each appended to the session as plugin-host --mode live
// appends it, one Execute a bar from where the last call left m_curBar (the
// last bar recomputed, the new one computed), nothing read or written.
void LiveCallsAlone(benchmark::State& state)
{
    const auto bars = static_cast<std::size_t>(state.range(0));
    const PluginLibrary plugin(SAR_PLUGIN_PATH);
    const std::string text = PriceCsv(bars);
    const PriceTable table = ReadPriceTable(text, "bench.csv", PriceTableOptions{});
    RunOptions options;
    options.mode = RunMode::Live;
    std::unique_ptr<HostSession> session;
    for (auto _ : state) {
        state.PauseTiming();
        session.reset();
        session = std::make_unique<HostSession>(plugin.Execute(), options);
        session->Expect(text.size() / 32); // as plugin-host reserves for a file
        state.ResumeTiming();
        for (const CBarRecord& bar : table.bars)
            session->Append(bar);
        benchmark::DoNotOptimize(session->Plots().data());
    }
    PerBar(state, bars);
}

// A day file of many symbols: `symbols` × `minutes` one-minute bars, every
// symbol's bar of a minute before the next minute's, as multi-ticker day
// files come. One symbol alone gives the same number of bars as one series.
std::string SymbolsCsv(std::size_t symbols, std::size_t minutes)
{
    std::vector<std::vector<HighLow>> walks;
    std::vector<std::string> tickers;
    for (std::size_t s = 0; s < symbols; ++s) {
        walks.push_back(PriceWalk(minutes, s + 1));
        char name[8];
        std::snprintf(name, sizeof name, "S%03u", static_cast<unsigned>(s % 1000));
        tickers.emplace_back(name);
    }
    std::string text = "Date,Ticker,Open,High,Low,Close,Volume\n";
    using namespace std::chrono;
    const sys_seconds start = sys_days{year{2024} / 1 / 2} + hours{9} + std::chrono::minutes{30};
    for (std::size_t m = 0; m < minutes; ++m)
        for (std::size_t s = 0; s < symbols; ++s)
            AppendMinuteBar(text, start + std::chrono::minutes{m}, &tickers[s], walks[s][m]);
    return text;
}

// The whole batch job on a day file of 500 symbols × 390 minutes (one
// record each), beside the same number of bars as one symbol's series.
void PluginHostSymbols(benchmark::State& state)
{
    const auto symbols = static_cast<std::size_t>(state.range(0));
    const std::size_t minutes = 390 * 500 / symbols;
    const std::string input = SymbolsCsv(symbols, minutes);
    const PluginLibrary plugin(SAR_PLUGIN_PATH);
    for (auto _ : state) {
        state.PauseTiming();
        std::string text = input;
        state.ResumeTiming();
        PriceTable table = ReadPriceTable(std::move(text), "bench.csv", PriceTableOptions{});
        CountingBuffer sink;
        std::ostream out(&sink);
        if (table.series.size() > 1) {
            WriteCsv(out, table, RunEachSeries(plugin.Execute(), RunOptions{}, table));
        } else {
            HostSession session(plugin.Execute(), RunOptions{});
            session.RunAll(std::move(table.bars));
            WriteCsv(out, table, session.Plots());
        }
        benchmark::DoNotOptimize(sink.bytes);
    }
    PerBar(state, symbols * minutes);
    state.counters["symbols"] = static_cast<double>(symbols);
}

// Reading an input file as plugin-host's batch mode does: its bytes,
// decompressed where they are compressed, then the table parsed and
// checked. Format 0: plain; 1: gzip (level 6, gzip's default); 2: zstd
// (level 3, zstd's default).
void ReadFile(benchmark::State& state)
{
    const auto format = state.range(0);
    const auto bars = static_cast<std::size_t>(state.range(1));
    const std::string csv = PriceCsv(bars);
    std::string bytes = csv;
    if (format == 1) {
#if defined(SAR_HAVE_ZLIB)
        uLongf size = compressBound(static_cast<uLong>(csv.size())) + 64;
        std::string out(size, '\0');
        z_stream z{};
        deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(csv.data()));
        z.avail_in = static_cast<uInt>(csv.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, Z_FINISH);
        out.resize(z.total_out);
        deflateEnd(&z);
        bytes = std::move(out);
#else
        state.SkipWithError("built without zlib");
        return;
#endif
    } else if (format == 2) {
#if defined(SAR_HAVE_ZSTD)
        std::string out(ZSTD_compressBound(csv.size()), '\0');
        out.resize(ZSTD_compress(out.data(), out.size(), csv.data(), csv.size(), 3));
        bytes = std::move(out);
#else
        state.SkipWithError("built without zstd");
        return;
#endif
    }
    const std::filesystem::path path = TemporaryPath("read-" + std::to_string(format) + ".csv");
    std::ofstream(path, std::ios::binary) << bytes;
    for (auto _ : state) {
        const int fd = descriptor::Open(path.string(), O_RDONLY);
        std::string text = InputBytes(fd, "bench.csv").ReadAll();
        descriptor::Close(fd);
        PriceTable table = ReadPriceTable(std::move(text), "bench.csv", PriceTableOptions{});
        benchmark::DoNotOptimize(table.bars.data());
    }
    std::filesystem::remove(path);
    PerBar(state, bars);
    state.counters["file MB"] = static_cast<double>(bytes.size()) / 1e6;
}

} // namespace

BENCHMARK(PluginHostSymbols)->Arg(500)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(ReadFile)
    ->ArgNames({"format", "bars"})
    ->Args({0, 1000000})
    ->Args({1, 1000000})
    ->Args({2, 1000000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(ExecuteAlone)->Arg(1000000)->Arg(5000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PluginHostBatch)->Arg(1000000)->Arg(5000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PluginHostBatchFile)->Arg(1000000)->Arg(5000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(LiveCallsAlone)->Arg(1000000)->Arg(5000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PluginHostLiveFile)->Arg(1000000)->Arg(5000000)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
