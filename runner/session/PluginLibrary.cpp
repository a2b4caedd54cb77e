#include "runner/session/PluginLibrary.h"

#include "runner/system/Utf8Path.h"

#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#  define WIN32_LEAN_AND_MEAN
#  include <windows.h>
#else
#  include <dlfcn.h>
#endif

namespace {

#if defined(_WIN32)
std::string LastError()
{
    const DWORD code = GetLastError();
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message =
        n != 0 && text != nullptr ? utf8::FromWide(std::wstring_view(text, n)) : "error " + std::to_string(code);
    if (text != nullptr)
        LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message;
}
#endif

} // namespace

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
    const std::string file = AsFilePath(path);
#if defined(_WIN32)
    HMODULE module = LoadLibraryW(utf8::Wide(file).c_str());
    if (module == nullptr)
        throw Failure("cannot load plug-in '" + path + "': " + LastError());
    m_handle = reinterpret_cast<void*>(module);
    FARPROC entry = GetProcAddress(module, kPluginEntryName);
    if (entry == nullptr) {
        FreeLibrary(module);
        throw Failure("plug-in '" + path + "' has no function named Execute");
    }
    m_execute = reinterpret_cast<PluginEntry>(reinterpret_cast<void (*)()>(entry));
#else
    m_handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_handle == nullptr) {
        const char* why = dlerror();
        throw Failure("cannot load plug-in '" + path + "': " + (why != nullptr ? why : "unknown error"));
    }
    dlerror();
    void* entry = dlsym(m_handle, kPluginEntryName);
    if (entry == nullptr) {
        dlclose(m_handle);
        throw Failure("plug-in '" + path + "' has no function named Execute");
    }
    m_execute = reinterpret_cast<PluginEntry>(entry);
#endif
}

PluginLibrary::~PluginLibrary()
{
#if defined(_WIN32)
    FreeLibrary(reinterpret_cast<HMODULE>(m_handle));
#else
    dlclose(m_handle);
#endif
}

std::string ExecutableDirectory()
{
#if defined(_WIN32)
    // The buffer grows until the name fits (it may be longer than MAX_PATH).
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return ".";
        if (n < buffer.size()) {
            buffer.resize(n);
            break;
        }
        if (buffer.size() >= 32768)
            return ".";
        buffer.resize(buffer.size() * 2);
    }
    const std::string path = utf8::FromWide(buffer);
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? "." : path.substr(0, slash);
#else
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : self.parent_path().string();
#endif
}
