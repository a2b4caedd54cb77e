// Preloaded into plugin-host (LD_PRELOAD) to give it the file systems and
// the moments a test cannot arrange otherwise:
//   SAR_SHIM_NO_TMPFILE=1       open(O_TMPFILE) fails with EOPNOTSUPP, as
//                               on a file system without unnamed files;
//   SAR_SHIM_SIGNAL_AT_RENAME=N the first rename() sends the process signal
//                               N just before it renames, so the signal
//                               comes while a set of outputs is committed;
//   SAR_SHIM_FDS_AT_EXIT=FILE   at exit, after main has returned, the
//                               descriptors still open are listed in FILE,
//                               one "NUMBER TARGET" a line (those an error
//                               path forgot to close).

#undef _FORTIFY_SOURCE

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

bool RefuseUnnamed(int flags)
{
    const char* value = std::getenv("SAR_SHIM_NO_TMPFILE");
    return (flags & O_TMPFILE) == O_TMPFILE && value != nullptr && *value == '1';
}

template <class F>
F Next(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

int ModeOf(int flags, va_list& args)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, int) : 0;
}

std::atomic<bool> g_signalled{false};

__attribute__((destructor)) void ListOpenDescriptors()
{
    const char* to = std::getenv("SAR_SHIM_FDS_AT_EXIT");
    if (to == nullptr || *to == '\0')
        return;
    std::FILE* out = std::fopen(to, "w");
    DIR* folder = ::opendir("/proc/self/fd");
    if (out == nullptr || folder == nullptr)
        return;
    while (const dirent* e = ::readdir(folder)) {
        const std::string name = e->d_name;
        if (name == "." || name == ".." || std::atoi(name.c_str()) == ::dirfd(folder) ||
            std::atoi(name.c_str()) == ::fileno(out))
            continue;
        char target[4096];
        const ssize_t n = ::readlink(("/proc/self/fd/" + name).c_str(), target, sizeof target - 1);
        target[n > 0 ? n : 0] = '\0';
        std::fprintf(out, "%s %s\n", name.c_str(), target);
    }
    ::closedir(folder);
    std::fclose(out);
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int mode = ModeOf(flags, args);
    va_end(args);
    if (RefuseUnnamed(flags)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    static const auto next = Next<int (*)(const char*, int, ...)>("open");
    return next(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int mode = ModeOf(flags, args);
    va_end(args);
    if (RefuseUnnamed(flags)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    static const auto next = Next<int (*)(const char*, int, ...)>("open64");
    return next(path, flags, mode);
}

int rename(const char* from, const char* to) noexcept
{
    if (const char* value = std::getenv("SAR_SHIM_SIGNAL_AT_RENAME"); value != nullptr && !g_signalled.exchange(true))
        ::kill(::getpid(), std::atoi(value));
    static const auto next = Next<int (*)(const char*, const char*)>("rename");
    return next(from, to);
}

} // extern "C"
