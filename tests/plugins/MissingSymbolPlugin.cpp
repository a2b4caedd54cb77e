// A plug-in that needs a function nothing defines, as one built against
// another version of its host's library may: for testing that the host
// refuses it when it loads it, with the loader's reason, rather than
// failing (or dying) in the middle of a run when the call first needs it.

#include "plugin/PluginEntry.h"

#include <type_traits>

extern "C" void SarNoSuchHostFunction(CZelBaseData* baseData);

extern "C" PLUGIN_API void PLUGIN_CALL Execute(CZelBaseData* baseData)
{
    SarNoSuchHostFunction(baseData);
}
static_assert(std::is_same_v<decltype(&Execute), PluginEntry>);
