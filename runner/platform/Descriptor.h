#pragma once

// File descriptors, the same calls on POSIX and on Windows (whose C library
// spells them with an underscore, and takes names in wide characters). A
// failure returns -1 with errno set.

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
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

// The calls that take a file name take it as UTF-8 (see runner/platform/Utf8Path.h,
// whose source holds them).
int Open(const std::string& path, int flags, int mode = 0);
// Over an existing `to` as well, on Windows too.
int Rename(const std::string& from, const std::string& to);
// Safe in a signal handler: allocates nothing.
int Remove(const char* path);

// Whether `fd` has something to read (or an error to report) within
// `timeout`; false on a signal, so the caller checks for a stop. Where the
// system cannot tell (Windows), true: the read waits.
bool WaitReadable(int fd, std::chrono::steady_clock::duration timeout);
// Whether a read of `fd` returns at once (something to read, its end, or an
// error to report). False where the system cannot tell (Windows): the read
// may wait.
bool ReadableNow(int fd);

// Reads at `offset` without moving the file's offset; -1 (ENOTSUP) where the
// system has no such read (Windows).
long ReadAt(int fd, char* data, std::size_t size, unsigned long long offset);

// What `path` designates now, beside the file open on `fd`: `error` the
// system's reason it cannot be looked up (0: found), `same` whether it is
// that file, `regular` whether a regular file. Where files have no identity
// (Windows) a name is always that file.
struct NameLookup {
    int error = 0;
    bool same = true;
    bool regular = true;
};
NameLookup LookUpName(const std::string& path, int fd);

// `fd` is made to read the file `path` designates now (from its start);
// 0, or -1 with errno.
int Reopen(int fd, const std::string& path);

// The descriptor of this process that `path` names through the system's
// folder of them: /dev/fd/N, /proc/self/fd/N, /proc/thread-self/fd/N, or a
// link on the way to one (/dev/stdout, /dev/stderr), whether or not N is
// open; -1 for any other name, and always on Windows, which has no such
// names.
int Named(const std::string& path);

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

// Back to the start of a regular file; -1 where it cannot seek.
inline long Rewind(int fd)
{
#if defined(_WIN32)
    return ::_lseek(fd, 0, SEEK_SET);
#else
    return static_cast<long>(::lseek(fd, 0, SEEK_SET));
#endif
}

// Cuts the file back to `size` bytes.
inline int Truncate(int fd, unsigned long long size)
{
#if defined(_WIN32)
    return ::_chsize_s(fd, static_cast<long long>(size)) == 0 ? 0 : -1;
#else
    return ::ftruncate(fd, static_cast<off_t>(size));
#endif
}

// Whether `fd` is open on a regular file (which can seek).
inline bool IsRegularFile(int fd)
{
#if defined(_WIN32)
    struct _stat64 st {};
    return ::_fstat64(fd, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
#else
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
#endif
}

// What the system tells of the file open on `fd`: its type, size, identity
// and time of change (Windows keeps no inode, and whole seconds).
struct FileStatus {
    bool regular = false;
    bool directory = false;
    long long size = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    long long modifiedSeconds = 0;
    long long modifiedNanoseconds = 0;
};
// 0, or -1 with errno.
int StatusOf(int fd, FileStatus& status);

// Where the next read starts, and a move there; -1 where it cannot seek.
inline long long Tell(int fd)
{
#if defined(_WIN32)
    return ::_lseeki64(fd, 0, SEEK_CUR);
#else
    return static_cast<long long>(::lseek(fd, 0, SEEK_CUR));
#endif
}

inline long long Seek(int fd, long long offset)
{
#if defined(_WIN32)
    return ::_lseeki64(fd, offset, SEEK_SET);
#else
    return static_cast<long long>(::lseek(fd, static_cast<off_t>(offset), SEEK_SET));
#endif
}

// A second descriptor on the same open file (its offset shared).
inline int Duplicate(int fd)
{
#if defined(_WIN32)
    return ::_dup(fd);
#else
    return ::dup(fd);
#endif
}

// The bytes of a regular file from where the descriptor stands to the end
// as it is now; -1 for anything else (a pipe, a terminal, a device).
inline long long BytesLeft(int fd)
{
#if defined(_WIN32)
    struct _stati64 st {};
    if (::_fstati64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG)
        return -1;
    const long long at = ::_lseeki64(fd, 0, SEEK_CUR);
#else
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    const long long at = ::lseek(fd, 0, SEEK_CUR);
#endif
    if (at < 0)
        return -1;
    return static_cast<long long>(st.st_size) > at ? static_cast<long long>(st.st_size) - at : 0;
}

// Whether `fd` is open on the null device, which keeps nothing written to it
// (false where the system cannot tell).
inline bool IsNullDevice(int fd)
{
#if defined(_WIN32)
    (void)fd;
    return false;
#else
    struct stat st {};
    struct stat null {};
    return ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && ::stat("/dev/null", &null) == 0 &&
           S_ISCHR(null.st_mode) && st.st_rdev == null.st_rdev;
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

// An open file descriptor, closed when its owner goes, on every path out
// (an error included). Move-only. A standard stream is held borrowed: it is
// the caller's, and stays open.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    static FileDescriptor Borrowed(int fd)
    {
        FileDescriptor borrowed(fd);
        borrowed.m_owned = false;
        return borrowed;
    }
    ~FileDescriptor() { Reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(other.m_fd), m_owned(other.m_owned) { other.m_fd = -1; }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_fd = other.m_fd;
            m_owned = other.m_owned;
            other.m_fd = -1;
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    // Hands the descriptor over: no longer closed here.
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // Closes it now (a borrowed one is only let go): 0, or -1 with errno,
    // for a caller that must know whether what it wrote reached the file.
    int Close()
    {
        const int fd = Release();
        return fd >= 0 && m_owned ? descriptor::Close(fd) : 0;
    }

private:
    void Reset()
    {
        const int saved = errno;
        (void)Close();
        errno = saved; // a close on the way out keeps the reason being reported
    }

    int m_fd = -1;
    bool m_owned = true;
};
