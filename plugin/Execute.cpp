#include "plugin/Execute.h"

#include "host/BarsAgo.h"
#include "indicator/ParabolicSar.h"
#include "series/SeriesKey.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The export is exactly the entry hosts call.
static_assert(std::is_same_v<decltype(&Execute), PluginEntry>);

namespace {

constexpr double kDefaultAfStep = 0.02;
constexpr double kDefaultAfLimit = 0.2;

// Made once, not for every bar.
const std::string& PlotName()
{
    static const std::string name = "ParCl";
    return name;
}

// Where the study's inputs come from, decided once per call: the defaults
// when the host gives no parameter, else its first two records. A list with
// one record gives the step, the limit keeping its default.
struct Inputs {
    explicit Inputs(const CZelBaseData& record) : m_fromHost(!record.m_params.empty()) {}

    double Step(const CZelBaseData& record) const
    {
        return m_fromHost && !record.m_params.empty() ? record.m_params[0].m_value : kDefaultAfStep;
    }
    double Limit(const CZelBaseData& record) const
    {
        return m_fromHost && record.m_params.size() > 1 ? record.m_params[1].m_value : kDefaultAfLimit;
    }

private:
    bool m_fromHost;
};

} // namespace

void IndicatorBar(CSysFuncBase* funcs, const std::string& prefix, double afStep, double afLimit)
{
    double sar = 0.0;
    double nextSar = 0.0;
    double position = 0.0;
    double reversal = 0.0;
    {
        const std::string key = SeriesKey(prefix, "/s_SAR,1");
        s_SAR(funcs, key, afStep, afLimit, sar, nextSar, position, reversal);
    }
    PlotNumericAt(funcs, 0, 0, PlotName(), sar, 0.0, -1, 0);
}

// No exception leaves Execute: the host calls it through a C interface with
// no error result, and on the host's platform (a DLL with its own static C++
// run time) an exception crossing into the host ends the host's process. A
// failure while a bar is processed (memory exhausted growing the series or
// building a key) stops the call there instead. The record stays consistent:
// m_curBar is on the bar that failed, which has been neither plotted nor
// checked out, and every series name names its slot; the next call starts at
// that bar and goes on as if nothing had failed.
extern "C" PLUGIN_API void PLUGIN_CALL Execute(CZelBaseData* baseData)
{
    if (baseData == nullptr)
        return;
    try {
        CSystemFuncs funcs(baseData);
        const std::int32_t barCount = PrimaryBarCount(*baseData);
        const Inputs inputs(*baseData);
        // A negative start lies outside the host's contract; start at bar 0.
        const std::int32_t first = baseData->m_curBar < 0 ? 0 : baseData->m_curBar;
        for (std::int32_t bar = first; bar < barCount; ++bar) {
            baseData->m_curBar = bar;
            {
                const std::string prefix;
                IndicatorBar(&funcs, prefix, inputs.Step(*baseData), inputs.Limit(*baseData));
            }
            funcs.BarCheckout();
        }
    } catch (...) {
        // The record already says where the call stopped.
    }
}
