/*
 * Opens the run's input and decides how it is read. OpenInput gathers the file's kind, size and
 * first bytes in an InputFile; ReadInput picks a reader from them, and ExpectedBars estimates from
 * them how many bars to make room for.
 */
#include "runner/program/InputFile.h"

#include "runner/input/bytes/InputBytes.h"
#include "runner/platform/FileIdentity.h"
#include "runner/platform/StandardStreams.h"
#include "runner/text/Error.h"

#include <cerrno>
#include <string_view>

#include <fcntl.h>

std::string SourceName(const Options& o)
{
    return o.input == "-" ? "<stdin>" : o.input;
}

bool InputFile::Compressed() const
{
    return LooksCompressed(head);
}

InputFile OpenInput(const std::string& path, const std::string& source)
{
    FileDescriptor fd = FileDescriptor::Borrowed(0);
    if (path == "-") {
        if (StandardStreamClosed(0))
            throw ReadError(source, "it is closed");
    } else {
        // Asked before opening: a closed stream is held open on the null device, so the open could
        // succeed and the input would merely look empty.
        if (const int closed = ClosedStandardStreamNamed(path); closed >= 0)
            throw ReadError(path, std::string(StandardStreamName(closed)) + " is closed");
        if (KindOfPath(path) == FileKind::Directory)
            throw ReadError(path, "it is a directory");
        fd = FileDescriptor(descriptor::Open(path, O_RDONLY));
        if (!fd.Valid())
            throw ReadError(path, errno);
    }
    InputFile input;
    // Standard input may be a directory too (< /).
    if (descriptor::FileStatus st; descriptor::StatusOf(fd.Get(), st) == 0) {
        if (st.directory)
            throw ReadError(source, "it is a directory");
        input.regular = st.regular;
        input.size = st.size;
    }
    if (input.regular) {
        char head[8] = {};
        if (const long n = descriptor::ReadAt(fd.Get(), head, sizeof head, 0); n > 0)
            input.head.assign(head, static_cast<std::size_t>(n));
    }
    // Moved last, since the calls above still read through the local descriptor.
    input.fd = std::move(fd);
    return input;
}

PageText ReadInput(const Options& o)
{
    const InputFile input = OpenInput(o.input, SourceName(o));
    // Standard input, compressed files and files under 8 bytes go to InputBytes, and so does a
    // file for which ReadPlainFile returns nothing.
    if (o.input != "-" && input.head.size() == 8 && !input.Compressed())
        if (PageText text = PageText::ReadPlainFile(input.fd.Get(), o.input, SourceName(o)); !text.empty())
            return text;
    return InputBytes(input.fd.Get(), SourceName(o)).ReadAll();
}

std::size_t ExpectedBars(const InputFile& input)
{
    if (!input.regular)
        return std::size_t{1} << 20;
    // A compressed file holds more rows than its size says: text packs to
    // a quarter or less.
    const std::size_t unpacked = static_cast<std::size_t>(input.size) * (input.Compressed() ? 8 : 1);
    // A plain file of 3,200,000 bytes gives 100,000 bars; a compressed one of that size counts as
    // 25,600,000 bytes and gives 800,000.
    return unpacked / 32;
}
