#include "runner/platform/FileIdentity.h"

#include <sys/stat.h>

namespace {

FileIdentity FromStat(const struct stat& st)
{
#if defined(_WIN32)
    // No inode numbers: st_ino is always 0 here.
    (void)st;
    return {};
#else
    return {true, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
#endif
}

} // namespace

FileIdentity IdentityOfPath(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return FromStat(st);
}

FileIdentity IdentityOfDescriptor(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return {};
    return FromStat(st);
}
