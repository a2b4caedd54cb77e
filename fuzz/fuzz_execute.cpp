// Fuzzes the plug-in the way a host could drive it: a record with any bars
// (NaN, infinities, huge and tiny prices, high below low), 0 to 3 parameters
// of any value, and a sequence of Execute calls from any current bar, with
// bars appended and revised and series keys bound between the calls. After
// every call the record must be as the driver promises.

#include "plugin/Execute.h"
#include "series/SeriesVar.h"
#include "host/ZelBaseData.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {

// Aborts so that the fuzzer stops on the input that broke the rule and keeps it.
void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// Half the draws lie near 100, so that bars often overlap and trends can turn. NaN and the
// infinities come only from the table, because ConsumeFloatingPoint gives finite values. The
// entries next to 100 differ from it by about COMPARE_EPSILON, which puts comparisons at the edge
// of the tolerant band.
double Price(FuzzedDataProvider& in)
{
    constexpr double kSpecial[] = {
        std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::max(),
        std::numeric_limits<double>::lowest(), std::numeric_limits<double>::min(),
        std::numeric_limits<double>::denorm_min(), 0.0, -0.0, 1e-7, 100.0, 100.0000001, 99.9999999};
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return in.PickValueInArray(kSpecial);
    case 1: return in.ConsumeFloatingPoint<double>();
    default: return 100.0 + in.ConsumeFloatingPointInRange<double>(-10.0, 10.0);
    }
}

// Only high and low are filled; the time stays NaN and the other fields 0.
CBarRecord Bar(FuzzedDataProvider& in)
{
    CBarRecord bar;
    bar.m_high = Price(in);
    // One way keeps a finite high at or above its low, as with 101 less 2.5 giving 98.5. The other
    // draws the low on its own, so it may lie above the high.
    bar.m_low = in.ConsumeBool() ? bar.m_high - in.ConsumeFloatingPointInRange<double>(0.0, 3.0) : Price(in);
    return bar;
}

// Mixes the two extremes of the type with values around the bars held: with 10 bars the default
// case gives -3 to 13.
std::int32_t CurrentBar(FuzzedDataProvider& in, std::int32_t barCount)
{
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
    case 0: return std::numeric_limits<std::int32_t>::min();
    case 1: return std::numeric_limits<std::int32_t>::max();
    case 2: return barCount; // nothing to do
    case 3: return barCount > 0 ? barCount - 1 : 0; // recompute the last bar
    default: return in.ConsumeIntegralInRange<std::int32_t>(-3, barCount + 3);
    }
}

// The fixed keys include names the study itself uses, so a binding can meet a slot that Execute
// made, or make one before it.
std::string Key(FuzzedDataProvider& in)
{
    static const char* const kKeys[] = {"/s_SAR,1/v1", "/s_SAR,1/v3", "/s_SAR,1/v5", "/s_SAR,1", "/other", ""};
    return in.ConsumeBool() ? std::string(in.PickValueInArray(kKeys)) : in.ConsumeRandomLengthString(24);
}

// Every index in the name map names an existing slot.
void CheckSeriesTable(const CZelBaseData& record)
{
    for (const auto& [key, slot] : record.m_seriesNames)
        Check(slot >= 0 && static_cast<std::size_t>(slot) < record.m_seriesTable.size(), "a name without its slot");
    // Catches a key bound a second time that took a new slot: the table would grow while the map,
    // whose keys are unique, would not.
    Check(record.m_seriesNames.size() == record.m_seriesTable.size(), "a slot without its name");
}

} // namespace

// One record lives through all the steps, so each call of Execute meets the series, plots and
// current bar left by earlier ones.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    std::vector<CStreamList> streams(1, CStreamList(1));
    // The reference stays good because only the bars grow; neither the list of streams nor the
    // vector holding it is resized.
    std::vector<CBarRecord>& bars = streams[0][0].m_bars;
    CZelBaseData record;
    // One value in 16 leaves the record without streams. Bars may still be added to the vector,
    // but the record can't reach them.
    record.m_streams = in.ConsumeIntegralInRange<int>(0, 15) == 0 ? nullptr : &streams;

    const int barCount = in.ConsumeIntegralInRange<int>(0, 48);
    for (int i = 0; i < barCount; ++i)
        bars.push_back(Bar(in));
    const int params = in.ConsumeIntegralInRange<int>(0, 3);
    for (int i = 0; i < params; ++i)
        record.m_params.push_back(CParamRecord{in.ConsumeBool() ? Price(in) : in.ConsumeFloatingPointInRange(0.0, 0.5)});

    // Stops once the input is used up, since the provider would then return the lowest choice each
    // time and only append bars.
    for (int step = 0; step < 12 && in.remaining_bytes() > 0; ++step) {
        switch (in.ConsumeIntegralInRange<int>(0, 4)) {
        case 0: // a bar arrives
            bars.push_back(Bar(in));
            break;
        case 1: // the forming bar is revised
            if (!bars.empty())
                bars.back() = Bar(in);
            break;
        case 2: { // other code binds a series on the record
            const std::int32_t bar = in.ConsumeIntegralInRange<std::int32_t>(-2, 60);
            record.m_curBar = bar;
            const std::size_t slotsBefore = record.m_seriesTable.size();
            SeriesVar v(Price(in), Key(in), &record, in.ConsumeBool());
            // A binding may be refused with kNoSlot. Otherwise the slot must reach its bar: bar 7
            // needs 8 values. For bar -2 the size asked for wraps to SIZE_MAX, so only a refusal
            // passes.
            if (v.Slot() != SeriesVar::kNoSlot)
                Check(record.m_seriesTable[static_cast<std::size_t>(v.Slot())].size() >= static_cast<std::size_t>(bar) + 1,
                      "a bound slot shorter than its bar");
            v = Price(in);
            (void)v[in.ConsumeIntegralInRange<std::int32_t>(-2, 70)];
            // A new key may add one slot; a known key must reuse its own.
            Check(record.m_seriesTable.size() <= slotsBefore + 1, "a binding added more than one slot");
            CheckSeriesTable(record);
            break;
        }
        default: { // the host calls the plug-in
            // Without streams the driver has no bars to work on, whatever the vector holds.
            const std::int32_t held = record.m_streams == nullptr ? 0 : static_cast<std::int32_t>(bars.size());
            const std::int32_t entry = CurrentBar(in, held);
            record.m_curBar = entry;
            // Plots and checkouts pile up over the steps, so only those added by this call are
            // judged.
            const std::size_t plotsBefore = record.m_plots.size();
            const std::size_t checkoutsBefore = record.m_checkouts.size();
            Execute(&record);

            const std::int32_t first = entry < 0 ? 0 : entry;
            // A negative entry starts at bar 0. With 10 bars held, entry 3 means 7 bars and a
            // final m_curBar of 9, and entry -2 means all 10. Entry 10 or beyond means none, and
            // m_curBar must then stay as it was.
            const std::size_t processed = first < held ? static_cast<std::size_t>(held - first) : 0;
            Check(record.m_curBar == (processed > 0 ? held - 1 : entry), "m_curBar not where the driver leaves it");
            Check(record.m_plots.size() - plotsBefore == processed, "not one plot per processed bar");
            Check(record.m_checkouts.size() - checkoutsBefore == processed, "not one checkout per processed bar");
            for (std::size_t i = 0; i < processed; ++i) {
                const CPlotRecord& p = record.m_plots[plotsBefore + i];
                const auto bar = static_cast<std::int32_t>(first + static_cast<std::int32_t>(i));
                // The plotted value is left out, as the prices may be anything; the name, bar,
                // stream and arguments are fixed.
                Check(p.m_name == "ParCl" && p.m_bar == bar && p.m_stream == 0 && p.m_arg1 == 0.0 && p.m_arg2 == -1 &&
                          p.m_arg3 == 0,
                      "a plot not as the driver makes it");
                Check(record.m_checkouts[checkoutsBefore + i] == bar, "checkouts out of order");
            }
            CheckSeriesTable(record);
            // The five series are demanded only when a bar was processed, because a call with
            // nothing to do need not bind them.
            if (processed > 0) {
                for (const char* suffix : {"/v1", "/v2", "/v3", "/v4", "/v5"}) {
                    // Uses find because operator[] would insert a missing name and hide the fault
                    // being looked for.
                    const auto it = record.m_seriesNames.find(std::string("/s_SAR,1") + suffix);
                    Check(it != record.m_seriesNames.end(), "a study series missing");
                    Check(record.m_seriesTable[static_cast<std::size_t>(it->second)].size() >=
                              static_cast<std::size_t>(record.m_curBar) + 1,
                          "a study series shorter than the bars computed");
                }
            }
            break;
        }
        }
    }
    return 0;
}
