// The markers around the initialiser tables, and the module's exit table.
// The compiler puts each C++ constructor of static storage in .CRT$XCU; the
// linker sorts .CRT$X* by name, so everything between the A and Z markers
// is this module's.

#include "StartupInternal.h"

#pragma section(".CRT$XIA", long, read)
#pragma section(".CRT$XIZ", long, read)
#pragma section(".CRT$XCA", long, read)
#pragma section(".CRT$XCZ", long, read)

extern "C" {
__declspec(allocate(".CRT$XIA")) _PIFV __xi_a[] = {nullptr};
__declspec(allocate(".CRT$XIZ")) _PIFV __xi_z[] = {nullptr};
__declspec(allocate(".CRT$XCA")) _PVFV __xc_a[] = {nullptr};
__declspec(allocate(".CRT$XCZ")) _PVFV __xc_z[] = {nullptr};
}

namespace {
bool g_moduleIsDll = false;
_onexit_table_t g_moduleExitTable{};
} // namespace

namespace sar_startup {

bool RunInitialisers()
{
    if (_initterm_e(__xi_a, __xi_z) != 0)
        return false;
    _initterm(__xc_a, __xc_z);
    return true;
}

void SetModuleIsDll(bool isDll)
{
    g_moduleIsDll = isDll;
}

bool InitialiseModuleExitTable()
{
    return _initialize_onexit_table(&g_moduleExitTable) == 0;
}

void RunModuleExitTable()
{
    _execute_onexit_table(&g_moduleExitTable);
}

} // namespace sar_startup

// atexit is the module's own, as with /MD: a DLL's functions (the
// destructors of its statics among them) run when it is unloaded, a
// program's at the process's exit.
extern "C" int __cdecl atexit(_PVFV function)
{
    if (g_moduleIsDll)
        return _register_onexit_function(&g_moduleExitTable, function) == 0 ? 0 : -1;
    return _crt_atexit(function);
}
