#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

// The value a read yields when there is nothing to read.
inline constexpr double INVALID_NUMERIC = std::numeric_limits<double>::max();

// One price bar. The time is a serial day number (days since 1899-12-30, the
// fraction being the time of day); NaN when the bar's time is unknown.
struct CBarRecord {
    double m_dateTime = std::numeric_limits<double>::quiet_NaN();
    double m_open = 0.0;
    double m_high = 0.0;
    double m_low = 0.0;
    double m_close = 0.0;
    double m_volume = 0.0;
};

// One data stream: its bars, bar 0 first.
struct CStreamRecord {
    std::vector<CBarRecord> m_bars;
};

// A list of data streams; stream 0 of list 0 is the primary one.
using CStreamList = std::vector<CStreamRecord>;

// One study input as the host hands it over.
struct CParamRecord {
    double m_value = 0.0;
};

// One call of PlotNumeric as the host recorded it.
struct CPlotRecord {
    std::string m_name;
    double m_value = 0.0;
    double m_arg1 = 0.0;
    std::int32_t m_arg2 = 0;
    std::int32_t m_arg3 = 0;
    std::int32_t m_bar = 0;
    std::int32_t m_stream = 0;
};

// The host's data record. The host's own bookkeeping comes first; the fields
// from m_curBar on are the ones plug-ins use, in this order, nothing between.
class CZelBaseData {
public:
    // Host bookkeeping: every plotted value and every checked-out bar, in the
    // order they happened, so that the host (and tests) can read them back.
    std::vector<CPlotRecord> m_plots;
    std::vector<std::int32_t> m_checkouts;
    // A host that takes each plotted value as it comes sets a sink: the value
    // then goes to it (with the bar it was plotted on) instead of into
    // m_plots, and m_sunkPlots counts them.
    using PlotSink = void (*)(void* context, const std::string& name, double value, std::int32_t bar);
    PlotSink m_plotSink = nullptr;
    void* m_plotSinkContext = nullptr;
    std::size_t m_sunkPlots = 0;

    std::int32_t m_curBar = 0;
    std::int32_t m_dataIndex = 0;
    std::vector<CStreamList>* m_streams = nullptr;
    std::vector<CParamRecord> m_params;
    std::int32_t m_lookbackShort = 0;
    std::int32_t m_maxLookback = 0;
    std::map<std::string, std::int16_t> m_seriesNames;
    std::vector<std::vector<double>> m_seriesTable;
};

// The number of bars of the primary data stream: stream 0 of list 0. No list,
// or an empty one, means no bars. Counts past the 32-bit range saturate.
inline std::int32_t PrimaryBarCount(const CZelBaseData& record)
{
    if (record.m_streams == nullptr || record.m_streams->empty() || record.m_streams->front().empty())
        return 0;
    const std::size_t n = record.m_streams->front().front().m_bars.size();
    constexpr auto maxCount = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(n < maxCount ? n : maxCount);
}

// Records that a read reached `shortfall` bars before bar 0. Only a shortfall
// strictly beyond the largest one seen so far raises the look-back fields.
inline void RecordLookback(CZelBaseData& record, std::int64_t shortfall)
{
    constexpr std::int64_t maxShortfall = std::numeric_limits<std::int32_t>::max();
    const auto s = static_cast<std::int32_t>(shortfall < maxShortfall ? shortfall : maxShortfall);
    if (record.m_maxLookback < s) {
        record.m_maxLookback = s;
        record.m_lookbackShort = 1;
    }
}
