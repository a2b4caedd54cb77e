// The stand-in for the host's function library. It keeps everything it is
// told in the data record itself, so a host (or a test) can read back what a
// plug-in plotted and which bars it checked out.

#include "host/SysFuncs.h"

#include <cstddef>

// Answers questions about the current bar and takes plots, all through the one record pointer
// given at construction. The record's m_curBar and m_dataIndex choose the bar, so they must be set
// before a call that depends on them. With a null record, price reads give INVALID_NUMERIC,
// CurrentBar gives -1 and a checkout does nothing.
CSysFuncBase::~CSysFuncBase() = default;

CSystemFuncs::CSystemFuncs(CZelBaseData* baseData) : m_baseData(baseData) {}

CSystemFuncs::~CSystemFuncs() = default;

CZelBaseData* CSystemFuncs::GetBaseData()
{
    return m_baseData;
}

void CSystemFuncs::BarCheckout()
{
    // Repeats are kept: two calls on bar 7 append 7 twice.
    if (m_baseData != nullptr)
        m_baseData->m_checkouts.push_back(m_baseData->m_curBar);
}

std::int32_t CSystemFuncs::CurrentBar()
{
    return m_baseData != nullptr ? m_baseData->m_curBar : -1;
}

const CBarRecord* CSystemFuncs::CurrentBarRecord() const
{
    if (m_baseData == nullptr || m_baseData->m_streams == nullptr || m_baseData->m_streams->empty())
        return nullptr;
    // Only the first stream list is consulted; m_dataIndex picks the stream within it.
    const CStreamList& streams = m_baseData->m_streams->front();
    const std::int32_t stream = m_baseData->m_dataIndex;
    const std::int32_t bar = m_baseData->m_curBar;
    if (stream < 0 || static_cast<std::size_t>(stream) >= streams.size())
        return nullptr;
    const auto& bars = streams[static_cast<std::size_t>(stream)].m_bars;
    if (bar < 0 || static_cast<std::size_t>(bar) >= bars.size())
        return nullptr;
    // Points into the stream's own vector, so it dangles once that vector reallocates.
    return &bars[static_cast<std::size_t>(bar)];
}

double CSystemFuncs::High()
{
    const CBarRecord* bar = CurrentBarRecord();
    return bar != nullptr ? bar->m_high : INVALID_NUMERIC;
}

double CSystemFuncs::Low()
{
    const CBarRecord* bar = CurrentBarRecord();
    return bar != nullptr ? bar->m_low : INVALID_NUMERIC;
}

double CSystemFuncs::PlotNumeric(const std::string& name, double value, double arg1, std::int32_t arg2, std::int32_t arg3)
{
    if (m_baseData == nullptr)
        return 0.0;
    // A sink replaces m_plots: arg1 to arg3 and m_dataIndex are not passed on.
    if (m_baseData->m_plotSink != nullptr) {
        m_baseData->m_plotSink(m_baseData->m_plotSinkContext, name, value, m_baseData->m_curBar);
        // Counted after the sink returns, so the first plot gives 1, as m_plots.size() does below.
        return static_cast<double>(++m_baseData->m_sunkPlots);
    }
    m_baseData->m_plots.push_back(
        CPlotRecord{name, value, arg1, arg2, arg3, m_baseData->m_curBar, m_baseData->m_dataIndex});
    return static_cast<double>(m_baseData->m_plots.size());
}
