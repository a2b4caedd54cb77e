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
// The file open on `fd`.
FileIdentity IdentityOfDescriptor(int fd);
