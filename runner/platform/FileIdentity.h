#pragma once

#include <cstdint>
#include <string>

// What a name designates on disk (device and inode), so that two names of one
// file, however spelt, compare equal. Unknown for names that do not exist and
// on systems that keep no inode numbers.
struct FileIdentity {
    bool known = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool SameAs(const FileIdentity& other) const
    {
        return known && other.known && device == other.device && inode == other.inode;
    }
};

// The file `path` designates, following symbolic links.
FileIdentity IdentityOfPath(const std::string& path);

// What kind of file a name designates: links followed, or the link itself
// where `links` is Kept. Missing where nothing is there or the name cannot
// be asked (a folder on the way that may not be entered); a device, or a
// file of a type the system cannot tell, is Other.
enum class FileKind { Missing, Regular, Directory, Fifo, Socket, Symlink, Other };
enum class Links { Followed, Kept };
FileKind KindOfPath(const std::string& path, Links links = Links::Followed);
// The file open on `fd`.
FileIdentity IdentityOfDescriptor(int fd);
