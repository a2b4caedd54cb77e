#pragma once

#include <string>

// Libraries loaded at run time: dlopen on POSIX, LoadLibrary on Windows.
namespace shared_library {

// The library at `file` (a path, never a bare name for the loader to look
// up), or nullptr with the system's reason in `why`.
void* Load(const std::string& file, std::string& why);
// The address of the function `name` exports, or nullptr.
void* Find(void* library, const char* name);
void Unload(void* library);
// The file of the loaded library (or program) that holds `address`, as the
// loader found it; empty when no loaded file holds it.
std::string FileHolding(const void* address);

} // namespace shared_library

// The folder of the running program, where the plug-in is built beside it.
std::string ExecutableDirectory();
