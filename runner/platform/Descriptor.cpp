/*
 * Implements the descriptor calls that need more than a one-line wrapper: status, waiting, reading
 * at an offset, comparing a name with an open file, and opening, renaming or removing by name.
 * Nothing is kept between calls; failures travel through the return value and errno, into which
 * Windows error codes are translated where needed. Where Windows cannot answer a question, the
 * function returns a fixed result instead. Named works on the spelling of a path and the links
 * behind it, without opening anything.
 */
#include "runner/platform/Descriptor.h"

#include "runner/platform/FileIdentity.h"
#include "runner/platform/Utf8Path.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#if defined(_WIN32)
#  define WIN32_LEAN_AND_MEAN
#  include <windows.h>
#  include <io.h>
#else
#  include <poll.h>
#  include <unistd.h>
#endif

namespace descriptor {

// On failure `status` is left untouched, since it is filled only after the system call succeeds.
int StatusOf(int fd, FileStatus& status)
{
#if defined(_WIN32)
    struct _stat64 st {};
    if (::_fstat64(fd, &st) != 0)
        return -1;
    status.regular = (st.st_mode & _S_IFMT) == _S_IFREG;
    status.directory = (st.st_mode & _S_IFMT) == _S_IFDIR;
    status.size = static_cast<long long>(st.st_size);
    status.device = static_cast<std::uint64_t>(st.st_dev);
    // With no inode here, device and inode together cannot tell two files on one drive apart.
    status.inode = 0;
    status.modifiedSeconds = static_cast<long long>(st.st_mtime);
    status.modifiedNanoseconds = 0;
#else
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return -1;
    status.regular = S_ISREG(st.st_mode);
    status.directory = S_ISDIR(st.st_mode);
    status.size = static_cast<long long>(st.st_size);
    status.device = static_cast<std::uint64_t>(st.st_dev);
    status.inode = static_cast<std::uint64_t>(st.st_ino);
    status.modifiedSeconds = static_cast<long long>(st.st_mtim.tv_sec);
    status.modifiedNanoseconds = static_cast<long long>(st.st_mtim.tv_nsec);
#endif
    return 0;
}

bool WaitReadable(int fd, std::chrono::steady_clock::duration timeout)
{
#if defined(_WIN32)
    // No poll for pipes and files: the read waits.
    (void)fd;
    (void)timeout;
    return true;
#else
    pollfd p{fd, POLLIN, 0};
    // Rounded up, so that a wait of 0.4 ms becomes 1 ms and not 0, which would have a waiting
    // caller spin. The cap keeps the count within poll's int; a longer wait just ends early with
    // false.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(ms, 1 << 30)));
    return ready > 0 || (ready < 0 && errno != EINTR); // an error: the read reports it
#endif
}

bool ReadableNow(int fd)
{
#if defined(_WIN32)
    (void)fd;
    return false;
#else
    pollfd p{fd, POLLIN, 0};
    // poll reports a hang-up or an error even though only POLLIN is asked for, so a pipe whose
    // writer has gone counts as readable.
    return ::poll(&p, 1, 0) > 0;
#endif
}

long ReadAt(int fd, char* data, std::size_t size, unsigned long long offset)
{
#if defined(_WIN32)
    (void)fd;
    (void)data;
    (void)size;
    (void)offset;
    errno = ENOTSUP;
    return -1;
#else
    return static_cast<long>(::pread(fd, data, size, static_cast<off_t>(offset)));
#endif
}

NameLookup LookUpName(const std::string& path, int fd)
{
#if defined(_WIN32)
    // No inode numbers: a name is never told from the file open on `fd`.
    (void)path;
    (void)fd;
    return {};
#else
    struct stat named {};
    // stat follows symbolic links, so the file compared is the one a link leads to. When the
    // look-up fails, `same` and `regular` are both false.
    if (::stat(path.c_str(), &named) != 0)
        return {errno, false, false};
    NameLookup lookup;
    lookup.same = IdentityOfPath(path).SameAs(IdentityOfDescriptor(fd));
    lookup.regular = (named.st_mode & S_IFMT) == S_IFREG;
    return lookup;
#endif
}

int Reopen(int fd, const std::string& path)
{
    // Opened before `fd` is touched, so a name that cannot be opened leaves the old file in place.
    const FileDescriptor fresh(Open(path, O_RDONLY));
    if (!fresh.Valid())
        return -1;
#if defined(_WIN32)
    return ::_dup2(fresh.Get(), fd) < 0 ? -1 : 0;
#else
    // Replaces the file behind `fd` while keeping its number, so code holding that number reads
    // the new file. The temporary descriptor is closed on return, with errno preserved.
    return ::dup2(fresh.Get(), fd) < 0 ? -1 : 0;
#endif
}

int Named(const std::string& path)
{
#if defined(_WIN32)
    (void)path;
    return -1;
#else
    namespace fs = std::filesystem;
    // The folders by their real names (/proc/<pid>/fd, the thread's
    // /proc/<pid>/task/<tid>/fd): a name is told by the folder it is in,
    // however spelt. /dev/fd is a folder of its own where /proc is not.
    std::vector<fs::path> folders;
    for (const char* folder : {"/proc/self/fd", "/proc/thread-self/fd", "/dev/fd"}) {
        std::error_code error;
        fs::path real = fs::canonical(folder, error);
        // A folder this system lacks is passed over.
        if (!error)
            folders.push_back(std::move(real));
    }
    if (folders.empty())
        return -1;
    // Each link on the way, as /dev/stdout -> /proc/self/fd/1, which is
    // itself a link to the open file (not followed: it is the descriptor).
    fs::path p = path;
    // The limit ends a chain of links that leads back to itself.
    for (int hops = 0; hops < 40; ++hops) {
        const std::string name = p.filename().string();
        // The system's own spelling only: digits, no leading zero.
        const bool number = !name.empty() && name.size() <= 9 && (name == "0" || name[0] != '0') &&
                            std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
        std::error_code error;
        if (number) {
            // Only the folder is resolved, never the last part, which would lead on to the open
            // file itself. A bare "3" is looked for in the current directory.
            const fs::path folder = fs::canonical(p.parent_path().empty() ? "." : p.parent_path(), error);
            if (!error && std::find(folders.begin(), folders.end(), folder) != folders.end())
                return std::stoi(name);
        }
        // A number in some other folder also gets here and is followed like any link; a name that
        // does not exist is no link and ends the search.
        if (!fs::is_symlink(fs::symlink_status(p, error)))
            return -1;
        const fs::path to = fs::read_symlink(p, error);
        if (error)
            return -1;
        // A relative target counts from the link's own folder: /tmp/out pointing to ../dev/stdout
        // becomes /tmp/../dev/stdout.
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    return -1;
#endif
}


#if defined(_WIN32)

namespace {

// Lets callers handle and report failures by errno as on POSIX; a code not listed becomes EIO.
int ErrnoOf(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
        return EINVAL;
    default:
        return EIO;
    }
}

} // namespace

int Open(const std::string& path, int flags, int mode)
{
    // Binary mode keeps the C library from translating line ends, so byte counts and offsets match
    // the file.
    return ::_wopen(utf8::Wide(path).c_str(), flags | kBinary, mode);
}

// Copying is not permitted to MoveFileExW here, so a move to another volume fails, with EXDEV.
int Rename(const std::string& from, const std::string& to)
{
    // Over an existing file too, as rename does on POSIX.
    if (MoveFileExW(utf8::Wide(from).c_str(), utf8::Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0)
        return 0;
    errno = ErrnoOf(GetLastError());
    return -1;
}

int Remove(const char* path)
{
    // From a signal handler: converted on the stack, nothing allocated.
    wchar_t wide[32768];
    // The length of -1 makes the conversion include the closing zero. The size is given in
    // characters, not bytes, and a name that does not fit returns 0.
    const int n = MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, static_cast<int>(sizeof wide / sizeof wide[0]));
    if (n == 0) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return ::_wunlink(wide);
}

#else

int Open(const std::string& path, int flags, int mode)
{
    // The close-on-exec flag is set by the open itself, leaving no moment in which another thread
    // could start a program that inherits the descriptor.
    return ::open(path.c_str(), flags | kNoInherit, mode);
}

int Rename(const std::string& from, const std::string& to)
{
    // Replaces `to` in one step, so a reader finds the old file or the new one; both names must be
    // on the same file system.
    return std::rename(from.c_str(), to.c_str());
}

int Remove(const char* path)
{
    // unlink is on POSIX's list of calls allowed in a signal handler.
    return ::unlink(path);
}

#endif

} // namespace descriptor
