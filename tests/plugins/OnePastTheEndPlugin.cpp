// A plug-in that plots each bar's midpoint from m_curBar to the last bar and
// then leaves m_curBar one past the last, as a plug-in may: for testing that
// a host sets where each call starts instead of relying on where the
// previous call left it.

#include "host/SysFuncs.h"
#include "plugin/PluginEntry.h"

#include <cstdint>
#include <string>
#include <type_traits>

extern "C" PLUGIN_API void PLUGIN_CALL Execute(CZelBaseData* baseData)
{
    if (baseData == nullptr)
        return;
    try {
        CSystemFuncs funcs(baseData);
        static const std::string name = "Mid";
        const std::int32_t count = PrimaryBarCount(*baseData);
        for (std::int32_t bar = baseData->m_curBar < 0 ? 0 : baseData->m_curBar; bar < count; ++bar) {
            baseData->m_curBar = bar;
            funcs.PlotNumeric(name, (funcs.High() + funcs.Low()) / 2, 0.0, 0, 0);
            funcs.BarCheckout();
        }
        baseData->m_curBar = count;
    } catch (...) {
    }
}
static_assert(std::is_same_v<decltype(&Execute), PluginEntry>);
