/*
 * Answers what writing an output needs to ask of the system, with one set of functions for Windows
 * and one for the others. The functions share no state and throw none of the program's own errors:
 * a caller learns of trouble from the return value, or not at all where permissions are copied.
 */
#include "runner/system/files/FileAccess.h"

#include "runner/platform/Descriptor.h"
#include "runner/platform/Utf8Path.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#if !defined(_WIN32)
#  include <sys/socket.h>
#  include <sys/un.h>
#  include <unistd.h>
#endif

#if defined(_WIN32)

int ConnectSocket(const std::string&)
{
    errno = ENOTSUP;
    return -1;
}

bool MayWrite(const std::string&)
{
    return true;
}

void TakePermissionsOf(int, const std::string& fdPath, const std::string& target)
{
    std::error_code error;
    const auto permissions = std::filesystem::status(utf8::Path(target), error).permissions();
    if (!error)
        std::filesystem::permissions(utf8::Path(fdPath), permissions, error);
}

std::string UnfitOutputDescriptor(int)
{
    return {};
}

#else

// A name too long for an address is reached through /proc on Linux.
int ConnectSocket(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string name = path;
    // The /proc name leads to the socket only while this descriptor is open, so it must outlive
    // connect.
    FileDescriptor pathFd; // held until connected
#  if defined(__linux__) && defined(O_PATH)
    // The closing NUL has to fit too: with the 108 bytes Linux has, a path of 107 goes in directly
    // and one of 108 takes the detour.
    if (name.size() >= sizeof address.sun_path) {
        pathFd = FileDescriptor(::open(path.c_str(), O_PATH | O_CLOEXEC));
        if (!pathFd.Valid())
            return -1;
        name = "/proc/self/fd/" + std::to_string(pathFd.Get());
    }
#  endif
    if (name.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.Valid() && ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // Close may change errno, and the caller needs the reason connect gave.
        const int why = errno;
        fd.Close();
        errno = why;
    }
    return fd.Release();
}

bool MayWrite(const std::string& path)
{
    return ::access(path.c_str(), W_OK) == 0;
}

void TakePermissionsOf(int fd, const std::string&, const std::string& target)
{
    struct stat old {};
    // Without a target to copy from, the new file keeps the permissions it was made with.
    if (::stat(target.c_str(), &old) != 0)
        return;
    (void)!::fchmod(fd, old.st_mode & 07777);
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
        (void)!::fchown(fd, old.st_uid, old.st_gid);
}

std::string UnfitOutputDescriptor(int fd)
{
    const std::string descriptor = "descriptor " + std::to_string(fd);
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags < 0)
        return descriptor + " is not open";
    if ((flags & FD_CLOEXEC) != 0)
        return descriptor + " is one plugin-host opened itself, not one it was given";
    const int status = ::fcntl(fd, F_GETFL);
    // O_RDONLY is 0 and no bit of its own, so the access mode is masked out and compared.
    if (status >= 0 && (status & O_ACCMODE) == O_RDONLY)
        return descriptor + " is open for reading only";
    return {};
}

#endif
