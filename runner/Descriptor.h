#pragma once

// File descriptors, the same calls on POSIX and on Windows (whose C library
// spells them with an underscore). A failure returns -1 with errno set.

#include <cstddef>
#include <string>

#include <fcntl.h>
#if defined(_WIN32)
#  include <io.h>
#else
#  include <unistd.h>
#endif

namespace descriptor {

// Binary on Windows; not inherited by programs started later, where the
// system knows how.
#if defined(_WIN32)
inline constexpr int kBinary = _O_BINARY;
inline constexpr int kNoInherit = 0;
#else
inline constexpr int kBinary = 0;
inline constexpr int kNoInherit = O_CLOEXEC;
#endif

inline int Open(const std::string& path, int flags, int mode = 0)
{
#if defined(_WIN32)
    return ::_open(path.c_str(), flags | kBinary, mode);
#else
    return ::open(path.c_str(), flags | kNoInherit, mode);
#endif
}

inline long Read(int fd, char* data, std::size_t size)
{
#if defined(_WIN32)
    return ::_read(fd, data, static_cast<unsigned>(size > (1u << 30) ? (1u << 30) : size));
#else
    return static_cast<long>(::read(fd, data, size));
#endif
}

inline long Write(int fd, const char* data, std::size_t size)
{
#if defined(_WIN32)
    return ::_write(fd, data, static_cast<unsigned>(size > (1u << 30) ? (1u << 30) : size));
#else
    return static_cast<long>(::write(fd, data, size));
#endif
}

inline int Close(int fd)
{
#if defined(_WIN32)
    return ::_close(fd);
#else
    return ::close(fd);
#endif
}

} // namespace descriptor
