/*
 * Asks the system about a file by name or by open descriptor and turns the answer into a
 * FileIdentity or a FileKind. Both identity queries end in FromStat, so a path and a descriptor on
 * one file can be compared with SameAs. A failed call does not throw: it gives an unknown
 * identity, which matches nothing, or Missing.
 */
#include "runner/platform/FileIdentity.h"

#include "runner/platform/Utf8Path.h"

#include <filesystem>
#include <system_error>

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

FileKind KindOfPath(const std::string& path, Links links)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path name = utf8::Path(path);
    const fs::file_status st = links == Links::Kept ? fs::symlink_status(name, error) : fs::status(name, error);
    switch (st.type()) {
    case fs::file_type::none:
    case fs::file_type::not_found: return FileKind::Missing;
    case fs::file_type::regular: return FileKind::Regular;
    case fs::file_type::directory: return FileKind::Directory;
    case fs::file_type::fifo: return FileKind::Fifo;
    case fs::file_type::socket: return FileKind::Socket;
    // Comes only with Links::Kept. A link whose target is gone is Symlink then, but Missing when
    // links are followed.
    case fs::file_type::symlink: return FileKind::Symlink;
    default: return FileKind::Other;
    }
}
