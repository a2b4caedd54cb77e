/*
 * Converts names and arguments between UTF-8 and the system's own form. On Windows, Path, Text and
 * Arguments all rest on the pair Wide and FromWide; elsewhere the bytes are only copied.
 * UseUtf8Console changes the console's output code page and leaves its restoring to an exit
 * handler.
 */
#include "runner/platform/Utf8Path.h"

#include "runner/platform/Descriptor.h"

#include <cerrno>
#include <cstdio>

#if defined(_WIN32)
#  define WIN32_LEAN_AND_MEAN
#  include <windows.h>
#  include <shellapi.h>
#  include <cstdlib>
#  include <io.h>
#endif

namespace utf8 {

#if defined(_WIN32)

std::wstring Wide(std::string_view text)
{
    // The conversion call treats a length of 0 as an error, so empty text is answered here.
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    // Called twice: without a buffer it only counts, then it fills exactly that many units. The
    // length is passed, so the view needs no terminating null and none is counted: the two bytes
    // of "é" give n = 1.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), n);
    return wide;
}

std::string FromWide(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), n, nullptr, nullptr);
    return narrow;
}

std::filesystem::path Path(std::string_view text)
{
    return std::filesystem::path(Wide(text));
}

std::string Text(const std::filesystem::path& path)
{
    return FromWide(path.native());
}

namespace {

// Kept here because an exit handler takes no arguments.
UINT g_consoleCodePage = 0;

void RestoreConsole()
{
    SetConsoleOutputCP(g_consoleCodePage);
}

} // namespace

std::vector<std::string> Arguments(int argc, char** argv)
{
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    // If the wide command line cannot be split, main's own arguments serve, unconverted.
    if (wide == nullptr) {
        std::vector<std::string> args;
        for (int i = 0; i < argc; ++i)
            args.emplace_back(argv[i]);
        return args;
    }
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i)
        args.push_back(FromWide(wide[i]));
    // One block holds both the array and its strings, so it is freed only after the last is
    // copied.
    LocalFree(wide);
    return args;
}

void UseUtf8Console()
{
    const auto console = [](DWORD which) {
        const HANDLE h = GetStdHandle(which);
        DWORD mode = 0;
        return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
    };
    // With both streams redirected there is no console to show messages, and its code page stays
    // as it was.
    if (!console(STD_ERROR_HANDLE) && !console(STD_OUTPUT_HANDLE))
        return;
    g_consoleCodePage = GetConsoleOutputCP();
    // The handler is registered only after a change that succeeded; a console already in UTF-8
    // needs none.
    if (g_consoleCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8) != 0)
        std::atexit(RestoreConsole);
}

#else

std::filesystem::path Path(std::string_view text)
{
    return std::filesystem::path(std::string(text));
}

std::string Text(const std::filesystem::path& path)
{
    return path.string();
}

std::vector<std::string> Arguments(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

void UseUtf8Console() {}

#endif

} // namespace utf8
