#pragma once

#include "examples/PriceWalk.h"
#include "host/ZelBaseData.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// A host record over one primary stream of bars, as the stand-in host holds it.
class TestRecord {
public:
    using HighLow = ::HighLow;

    TestRecord() : m_streams(1, CStreamList(1))
    {
        record.m_streams = &m_streams;
    }
    explicit TestRecord(const std::vector<HighLow>& bars) : TestRecord()
    {
        for (const HighLow& b : bars)
            Append(b.high, b.low);
    }
    TestRecord(const TestRecord&) = delete;
    TestRecord& operator=(const TestRecord&) = delete;

    std::vector<CBarRecord>& Bars() { return m_streams[0][0].m_bars; }

    void Append(double high, double low)
    {
        CBarRecord bar;
        bar.m_high = high;
        bar.m_low = low;
        bar.m_open = low;
        bar.m_close = high;
        Bars().push_back(bar);
    }

    // Adds a further stream to the primary list (stream index 1, 2, ...).
    void AddStream() { m_streams[0].emplace_back(); }
    std::vector<CBarRecord>& Stream(std::size_t index) { return m_streams[0].at(index).m_bars; }

    void SetParams(std::initializer_list<double> values)
    {
        record.m_params.clear();
        for (double v : values)
            record.m_params.push_back(CParamRecord{v});
    }

    // The last value plotted under `name` for each bar, in bar order.
    std::vector<double> Plotted(const std::string& name = "ParCl") const
    {
        std::vector<double> values;
        for (const CPlotRecord& p : record.m_plots) {
            if (p.m_name != name || p.m_bar < 0)
                continue;
            const auto bar = static_cast<std::size_t>(p.m_bar);
            if (values.size() <= bar)
                values.resize(bar + 1, INVALID_NUMERIC);
            values[bar] = p.m_value;
        }
        return values;
    }

    // The series slot named `key`, or nullptr.
    const std::vector<double>* Series(const std::string& key) const
    {
        const auto it = record.m_seriesNames.find(key);
        if (it == record.m_seriesNames.end() || it->second < 0)
            return nullptr;
        return &record.m_seriesTable.at(static_cast<std::size_t>(it->second));
    }

    CZelBaseData record;

private:
    std::vector<CStreamList> m_streams;
};

// Every index in the name map names an existing slot, and no slot lacks a name.
inline bool SeriesConsistent(const CZelBaseData& record)
{
    if (record.m_seriesNames.size() != record.m_seriesTable.size())
        return false;
    for (const auto& [key, slot] : record.m_seriesNames)
        if (slot < 0 || static_cast<std::size_t>(slot) >= record.m_seriesTable.size())
            return false;
    return true;
}
