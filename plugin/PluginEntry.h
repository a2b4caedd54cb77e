#pragma once

#include "host/ZelBaseData.h"

// The contract between a host and a plug-in library: the one function a host
// looks up by name and calls with its data record.

// cdecl, the C default on 32-bit Windows, whose DLL export name is the plain
// function name (stdcall's would be decorated "Execute@4"). Hosts call the
// entry as a cdecl function.
#if defined(_WIN32)
#  define PLUGIN_CALL __cdecl
#  define PLUGIN_API __declspec(dllexport)
#else
#  define PLUGIN_CALL
#  define PLUGIN_API __attribute__((visibility("default")))
#endif

using PluginEntry = void(PLUGIN_CALL*)(CZelBaseData* baseData);

// The undecorated name under which a host finds the entry.
inline constexpr const char* kPluginEntryName = "Execute";
