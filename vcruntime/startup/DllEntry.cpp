// A DLL's entry point: constructs the module's statics when it is loaded
// and runs its exit table when it is unloaded. No DllMain is called: none of
// the project's DLLs has one.

#include "StartupInternal.h"

namespace {
constexpr unsigned long kProcessDetach = 0;
constexpr unsigned long kProcessAttach = 1;
} // namespace

extern "C" struct __type_info_node __type_info_root_node;
extern "C" __declspec(dllimport) void __cdecl __std_type_info_destroy_list(__type_info_node* root);

extern "C" SAR_STARTUP_UNGUARDED int __stdcall _DllMainCRTStartup(void* /*instance*/, unsigned long reason, void* reserved)
{
    if (reason == kProcessAttach) {
        sar_startup::InitialiseSecurityCookie();
        sar_startup::SetModuleIsDll(true);
        if (!sar_startup::InitialiseModuleExitTable() || !sar_startup::RunInitialisers())
            return 0;
    } else if (reason == kProcessDetach) {
        // At the process's end (reserved non-null) the process exit has
        // already run what matters; the module's table runs either way, as
        // the /MD start-up does.
        (void)reserved;
        sar_startup::RunModuleExitTable();
        __std_type_info_destroy_list(&__type_info_root_node);
    }
    return 1;
}
