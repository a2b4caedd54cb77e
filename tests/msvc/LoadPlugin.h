#pragma once

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

// Loads a plug-in DLL as a host does, by its full path, the DLLs it imports
// (SysFuncs.dll) looked for in its own folder first. The path is made a full
// Windows path first: the altered search order applies only to one, and
// Wine takes "/a/b" for a path on the current drive, not a full one.
inline HMODULE LoadPlugin(const char* path)
{
    char full[MAX_PATH];
    const DWORD n = GetFullPathNameA(path, MAX_PATH, full, nullptr);
    if (n == 0 || n >= MAX_PATH)
        return nullptr;
    return LoadLibraryExA(full, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}
