#pragma once

// Export/import markers for the host's function library (SysFuncs). On ELF
// everything else is hidden by the build, so "default" visibility is what makes a symbol part of the interface.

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
