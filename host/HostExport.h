#pragma once

// Export/import markers for the two shared libraries: the host's function
// library (SysFuncs) and the plug-in. On ELF everything else is hidden by the
// build, so "default" visibility is what makes a symbol part of the interface.

#if defined(_WIN32)
#  define SAR_DLL_EXPORT __declspec(dllexport)
#  define SAR_DLL_IMPORT __declspec(dllimport)
#else
#  define SAR_DLL_EXPORT __attribute__((visibility("default")))
#  define SAR_DLL_IMPORT __attribute__((visibility("default")))
#endif

// SYSFUNCS_BUILD is defined only while the host library itself is compiled.
#if defined(SYSFUNCS_BUILD)
#  define SYSFUNCS_API SAR_DLL_EXPORT
#else
#  define SYSFUNCS_API SAR_DLL_IMPORT
#endif

// The plug-in only ever exports; hosts find its entry at run time by name.
#define PLUGIN_API SAR_DLL_EXPORT

// The entry's calling convention: cdecl, the C default on 32-bit Windows,
// whose DLL export name is the plain function name (stdcall's would be
// decorated "Execute@4"). Hosts call Execute as a cdecl function.
#if defined(_WIN32)
#  define PLUGIN_CALL __cdecl
#else
#  define PLUGIN_CALL
#endif
