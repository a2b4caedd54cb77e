#include "runner/session/PluginLibrary.h"

#include "runner/system/SharedLibrary.h"
#include "runner/platform/Utf8Path.h"

#include <filesystem>
#include <system_error>

namespace {

// The file the user named, never a library the loader would find by
// searching its paths for a bare name.
std::string AsFilePath(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(utf8::Path(path), error);
    return error ? path : utf8::Text(absolute);
}

} // namespace

PluginLibrary::PluginLibrary(const std::string& path)
{
    std::string why;
    m_handle = shared_library::Load(AsFilePath(path), why);
    if (m_handle == nullptr)
        throw Failure("cannot load plug-in '" + path + "': " + why);
    void* entry = shared_library::Find(m_handle, kPluginEntryName);
    if (entry == nullptr) {
        shared_library::Unload(m_handle);
        throw Failure("plug-in '" + path + "' has no function named Execute");
    }
    m_execute = reinterpret_cast<PluginEntry>(reinterpret_cast<void (*)()>(entry));
}

PluginLibrary::~PluginLibrary()
{
    shared_library::Unload(m_handle);
}
