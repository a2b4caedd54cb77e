/*
 * Wraps the platform's dynamic loader behind opaque handles: Load yields one, Find looks up
 * exports in it and Unload gives it back. Text is UTF-8 on the caller's side and is converted to
 * wide strings and back on Windows only. Two further lookups need no handle: the file that holds
 * an address, and the folder of the running program.
 */
#include "runner/system/SharedLibrary.h"

#include "runner/platform/Utf8Path.h"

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
    // Read before anything else, since a later system call may overwrite the thread's last error.
    const DWORD code = GetLastError();
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message =
        n != 0 && text != nullptr ? utf8::FromWide(std::wstring_view(text, n)) : "error " + std::to_string(code);
    if (text != nullptr)
        LocalFree(text);
    // System messages end in a full stop and a line break: "Access is denied.\r\n" becomes "Access
    // is denied", fit to stand inside a longer message.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message;
}

// The file of a loaded module (nullptr: the program), empty when it cannot
// be told; the buffer grows until the name fits (it may be longer than
// MAX_PATH).
std::string ModuleFile(HMODULE module)
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return {};
        // A name that fits gives a length without its terminator, so below the buffer's size; a
        // result equal to the size means it was cut.
        if (n < buffer.size()) {
            buffer.resize(n);
            return utf8::FromWide(buffer);
        }
        // From 260 the size doubles up to 33280, the last one tried.
        if (buffer.size() >= 32768)
            return {};
        buffer.resize(buffer.size() * 2);
    }
}
#endif

} // namespace

namespace shared_library {

void* Load(const std::string& file, std::string& why)
{
#if defined(_WIN32)
    HMODULE module = LoadLibraryW(utf8::Wide(file).c_str());
    if (module == nullptr)
        why = LastError();
    return reinterpret_cast<void*>(module);
#else
    // RTLD_NOW makes a missing function fail the load here rather than a later call; RTLD_LOCAL
    // keeps the library's symbols out of those loaded after it.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* text = dlerror();
        why = text != nullptr ? text : "unknown error";
    }
    return handle;
#endif
}

void* Find(void* library, const char* name)
{
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(library), name));
#else
    // Drops an older error, so that a dlerror read after the lookup speaks of this lookup alone.
    dlerror();
    return dlsym(library, name);
#endif
}

void Unload(void* library)
{
    if (library == nullptr)
        return;
#if defined(_WIN32)
    FreeLibrary(reinterpret_cast<HMODULE>(library));
#else
    dlclose(library);
#endif
}

std::string FileHolding(const void* address)
{
#if defined(_WIN32)
    HMODULE module = nullptr;
    // The reference count stays as it was, so no FreeLibrary is owed for this handle.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module))
        return {};
    return ModuleFile(module);
#else
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr)
        return {};
    return info.dli_fname;
#endif
}

} // namespace shared_library

std::string ExecutableDirectory()
{
#if defined(_WIN32)
    const std::string path = ModuleFile(nullptr);
    if (path.empty())
        return ".";
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? "." : path.substr(0, slash);
#else
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : self.parent_path().string();
#endif
}
