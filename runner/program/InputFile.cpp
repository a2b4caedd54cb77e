#include "runner/program/InputFile.h"

#include "runner/input/bytes/InputBytes.h"
#include "runner/platform/StandardStreams.h"
#include "runner/platform/Utf8Path.h"
#include "runner/text/Error.h"

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>

#include <fcntl.h>

std::string SourceName(const Options& o)
{
    return o.input == "-" ? "<stdin>" : o.input;
}

FileDescriptor OpenInput(const std::string& path, const std::string& source)
{
    FileDescriptor fd = FileDescriptor::Borrowed(0);
    if (path == "-") {
        if (StandardStreamClosed(0))
            throw ReadError(source, "it is closed");
    } else {
        if (const int closed = ClosedStandardStreamNamed(path); closed >= 0)
            throw ReadError(path, std::string(StandardStreamName(closed)) + " is closed");
        std::error_code error;
        if (std::filesystem::is_directory(utf8::Path(path), error))
            throw ReadError(path, "it is a directory");
        fd = FileDescriptor(descriptor::Open(path, O_RDONLY));
        if (!fd.Valid())
            throw ReadError(path, errno);
    }
    // Standard input may be a directory too (< /).
    if (descriptor::FileStatus st; descriptor::StatusOf(fd.Get(), st) == 0 && st.directory)
        throw ReadError(source, "it is a directory");
    return fd;
}

PageText ReadInput(const Options& o)
{
    const FileDescriptor fd = OpenInput(o.input, SourceName(o));
    if (o.input != "-") {
        char head[8] = {};
        const long n = descriptor::ReadAt(fd.Get(), head, sizeof head, 0);
        if (n == static_cast<long>(sizeof head) && !LooksCompressed(std::string_view(head, sizeof head)))
            if (PageText text = PageText::ReadPlainFile(fd.Get(), o.input, SourceName(o)); !text.empty())
                return text;
    }
    return InputBytes(fd.Get(), SourceName(o)).ReadAll();
}

std::size_t ExpectedBars(int fd, const std::string& source)
{
    descriptor::FileStatus st;
    const bool file = descriptor::StatusOf(fd, st) == 0 && st.regular;
    // A compressed file holds more rows than its size says: text packs to
    // a quarter or less.
    std::size_t unpacked = file ? static_cast<std::size_t>(st.size) : 0;
    if (file) {
        char head[4] = {};
        const long n = descriptor::Read(fd, head, sizeof head);
        if (descriptor::Rewind(fd) != 0)
            throw ReadError(source, errno);
        if (n > 0 && LooksCompressed(std::string_view(head, static_cast<std::size_t>(n))))
            unpacked *= 8;
    }
    return file ? unpacked / 32 : std::size_t{1} << 20;
}
