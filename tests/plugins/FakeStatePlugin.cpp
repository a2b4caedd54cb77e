// A plug-in that keeps the Parabolic SAR's five series in the record but
// fills them with values of its own, known to the tests, and stops growing
// them after the tenth bar: for testing that a host reads the state from
// the record as it stands (never computing it again) and gives a bar the
// series do not cover no state.
//
// On bar b (b < 10) it stores, for series k (1 to 5), k * 1000 + b; but the
// position (series 3) is 1 on bars 0 and 1, -1 on 2 and 3, 1 on 4 and 5,
// and so on. It plots b as ParCl on every bar.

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
        static const std::string name = "ParCl";
        constexpr std::int32_t covered = 10;
        const std::int32_t count = PrimaryBarCount(*baseData);
        for (std::int32_t bar = baseData->m_curBar < 0 ? 0 : baseData->m_curBar; bar < count; ++bar) {
            baseData->m_curBar = bar;
            for (int k = 1; k <= 5; ++k) {
                const std::string key = "/s_SAR,1/v" + std::to_string(k);
                auto found = baseData->m_seriesNames.find(key);
                if (found == baseData->m_seriesNames.end()) {
                    found = baseData->m_seriesNames
                                .emplace(key, static_cast<std::int16_t>(baseData->m_seriesTable.size()))
                                .first;
                    baseData->m_seriesTable.emplace_back();
                }
                std::vector<double>& slot = baseData->m_seriesTable[static_cast<std::size_t>(found->second)];
                if (bar >= covered)
                    continue;
                if (slot.size() < static_cast<std::size_t>(bar) + 1)
                    slot.resize(static_cast<std::size_t>(bar) + 1);
                slot[static_cast<std::size_t>(bar)] = k == 3 ? ((bar / 2) % 2 == 0 ? 1.0 : -1.0) : k * 1000.0 + bar;
            }
            funcs.PlotNumeric(name, static_cast<double>(bar), 0.0, -1, 0);
            funcs.BarCheckout();
        }
    } catch (...) {
    }
}
static_assert(std::is_same_v<decltype(&Execute), PluginEntry>);
