// A plug-in that stops without computing any bar, as the real one does when
// a bar fails: for testing that a host notices an incomplete call.

#include "plugin/PluginEntry.h"

#include <type_traits>

extern "C" PLUGIN_API void PLUGIN_CALL Execute(CZelBaseData* baseData)
{
    (void)baseData;
}
static_assert(std::is_same_v<decltype(&Execute), PluginEntry>);
