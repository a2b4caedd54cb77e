#pragma once

#include "host/SysFuncs.h"

#include <cstdint>
#include <string>

// Host operations on an earlier bar: each selects the data stream, moves the
// record's current bar back by barsAgo for the length of one host call
// (clamped at bar 0, the shortfall recorded in the look-back fields), and puts
// it back. m_dataIndex stays set to dataIndex.
//
// A call that cannot be made touches nothing and makes no host call: `funcs`
// not being the host's CSystemFuncs, or a negative barsAgo (a bar the host
// does not have yet). CurrentBarAt then gives -1, the others INVALID_NUMERIC.
//
// Inline: every call is one virtual host call; the study makes five a bar.

namespace bars_ago_detail {

// Puts the record's current bar back however the host call ends.
class CurrentBarRestorer {
public:
    explicit CurrentBarRestorer(CZelBaseData& record) : m_record(record), m_bar(record.m_curBar) {}
    ~CurrentBarRestorer() { m_record.m_curBar = m_bar; }
    CurrentBarRestorer(const CurrentBarRestorer&) = delete;
    CurrentBarRestorer& operator=(const CurrentBarRestorer&) = delete;
    std::int32_t EntryBar() const { return m_bar; }

private:
    CZelBaseData& m_record;
    std::int32_t m_bar;
};

// The one sequence all accessors share; they differ only in the host call.
template <typename Result, typename HostCall>
Result CallBarsAgo(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsAgo, Result refused,
                   HostCall hostCall)
{
    auto* host = dynamic_cast<CSystemFuncs*>(funcs);
    if (host == nullptr || barsAgo < 0)
        return refused;
    CZelBaseData* record = host->GetBaseData();
    if (record == nullptr)
        return refused;

    const CurrentBarRestorer restore(*record);
    record->m_dataIndex = dataIndex;
    // 64-bit so that no entry bar and bars-ago pair can overflow.
    const std::int64_t wanted = std::int64_t{restore.EntryBar()} - barsAgo;
    if (wanted >= 0) {
        record->m_curBar = static_cast<std::int32_t>(wanted);
        return hostCall(*host);
    }
    record->m_curBar = 0;
    const Result result = hostCall(*host);
    RecordLookback(*record, -wanted);
    return result;
}

} // namespace bars_ago_detail

inline std::int32_t CurrentBarAt(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsAgo)
{
    return bars_ago_detail::CallBarsAgo<std::int32_t>(funcs, dataIndex, barsAgo, -1,
                                     [](CSystemFuncs& host) { return host.CurrentBar(); });
}

inline double HighAt(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsAgo)
{
    return bars_ago_detail::CallBarsAgo<double>(funcs, dataIndex, barsAgo, INVALID_NUMERIC,
                               [](CSystemFuncs& host) { return host.High(); });
}

inline double LowAt(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsAgo)
{
    return bars_ago_detail::CallBarsAgo<double>(funcs, dataIndex, barsAgo, INVALID_NUMERIC,
                               [](CSystemFuncs& host) { return host.Low(); });
}

inline double PlotNumericAt(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsAgo, const std::string& name,
                     double value, double arg1, std::int32_t arg2, std::int32_t arg3)
{
    return bars_ago_detail::CallBarsAgo<double>(funcs, dataIndex, barsAgo, INVALID_NUMERIC, [&](CSystemFuncs& host) {
        return host.PlotNumeric(name, value, arg1, arg2, arg3);
    });
}
