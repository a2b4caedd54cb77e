#pragma once

// What the start-up pieces share: the C run time's initialiser tables
// (bounded by markers in .CRT$XIA/XIZ and .CRT$XCA/XCZ, which the linker
// sorts by name) and this module's exit table.

extern "C" {

typedef void(__cdecl* _PVFV)(void);
typedef int(__cdecl* _PIFV)(void);

struct _onexit_table_t {
    _PVFV* _first;
    _PVFV* _last;
    _PVFV* _end;
};

__declspec(dllimport) void __cdecl _initterm(_PVFV* first, _PVFV* last);
__declspec(dllimport) int __cdecl _initterm_e(_PIFV* first, _PIFV* last);
__declspec(dllimport) int __cdecl _initialize_onexit_table(_onexit_table_t* table);
__declspec(dllimport) int __cdecl _register_onexit_function(_onexit_table_t* table, _PVFV function);
__declspec(dllimport) int __cdecl _execute_onexit_table(_onexit_table_t* table);
__declspec(dllimport) int __cdecl _crt_atexit(_PVFV function);

extern _PIFV __xi_a[];
extern _PIFV __xi_z[];
extern _PVFV __xc_a[];
extern _PVFV __xc_z[];

}

// A function that runs before the security cookie is set, or sets it: a
// /GS frame of its own would save one cookie and find another.
#define SAR_STARTUP_UNGUARDED __attribute__((no_stack_protector))

namespace sar_startup {

// Runs the C initialisers, then the C++ constructors, of this module.
// false when a C initialiser failed.
bool RunInitialisers();

// Whether this module is a DLL: its atexit functions then run when it is
// unloaded, from its own table, not at the process's exit.
void SetModuleIsDll(bool isDll);
bool InitialiseModuleExitTable();
void RunModuleExitTable();

// A fresh security cookie for /GS.
SAR_STARTUP_UNGUARDED void InitialiseSecurityCookie();

} // namespace sar_startup
