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

// Why the descriptor `fd`, named as an output (/dev/fd/N), cannot take it:
// it is not open, it is open for reading only, or it is one plugin-host
// opened itself (each carries close-on-exec, which no descriptor its caller
// passed down can). Empty when it can; always on Windows, which has no
// names for descriptors.
std::string UnfitOutputDescriptor(int fd);
