#pragma once

#include <string>

// What an output needs of the system beyond open, write and rename. A
// failure returns -1 (or false) with errno set.

// A stream socket that listens at `path`, connected to (a Unix socket
// cannot be opened); -1 with ENOTSUP where the system has none.
int ConnectSocket(const std::string& path);

// Whether the user may write the existing file `path` (replacing a file the
// user may not write would undo its protection); true where the system
// keeps no such rule apart from the file's attributes.
bool MayWrite(const std::string& path);

// The new file open on `fd` (named `fdPath`, where it has a name) takes
// the permission bits of `target` and, where allowed, its owner.
void TakePermissionsOf(int fd, const std::string& fdPath, const std::string& target);
