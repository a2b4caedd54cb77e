#include "runner/platform/Descriptor.h"

#include "runner/platform/FileIdentity.h"

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>
#if !defined(_WIN32)
#  include <poll.h>
#  include <unistd.h>
#endif

namespace descriptor {

bool WaitReadable(int fd, std::chrono::steady_clock::duration timeout)
{
#if defined(_WIN32)
    // No poll for pipes and files: the read waits.
    (void)fd;
    (void)timeout;
    return true;
#else
    pollfd p{fd, POLLIN, 0};
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(ms, 1 << 30)));
    return ready > 0 || (ready < 0 && errno != EINTR); // an error: the read reports it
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
    const FileDescriptor fresh(Open(path, O_RDONLY));
    if (!fresh.Valid())
        return -1;
#if defined(_WIN32)
    return ::_dup2(fresh.Get(), fd) < 0 ? -1 : 0;
#else
    return ::dup2(fresh.Get(), fd) < 0 ? -1 : 0;
#endif
}

} // namespace descriptor
