#pragma once

#include "plugin/PluginEntry.h"

#include "runner/system/SharedLibrary.h" // ExecutableDirectory
#include "runner/text/Error.h"

#include <string>

// A plug-in library loaded at run time, as a host loads it: opened by path,
// its entry found by the undecorated name "Execute".
class PluginLibrary {
public:
    // Throws a Failure saying why when the file does not load or has no Execute.
    explicit PluginLibrary(const std::string& path);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    PluginEntry Execute() const { return m_execute; }

private:
    void* m_handle = nullptr;
    PluginEntry m_execute = nullptr;
};
