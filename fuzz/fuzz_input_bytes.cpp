// Fuzzes the decoding of an input's bytes (plain, gzip, zstd, bzip2, xz, a
// ZIP of one file), the way batch mode reads a file whole and the way live
// mode reads it as it arrives, in pieces of any size. Hostile bytes must be
// refused with an Error, never a crash; and both ways must agree: the same
// bytes, or both refused. A file that batch and live read differently would
// give two answers for one input.

#include "runner/input/bytes/InputBytes.h"
#include "runner/text/Error.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// The input as a file: what plugin-host is given (a regular file, so the
// whole read takes its size from it).
class MemoryFile {
public:
    MemoryFile(const std::uint8_t* data, std::size_t size) : m_fd(::memfd_create("fuzz-input", 0))
    {
        Check(m_fd >= 0, "memfd_create");
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = ::write(m_fd, data + done, size - done);
            Check(n > 0, "write to the memory file");
            done += static_cast<std::size_t>(n);
        }
    }
    ~MemoryFile() { ::close(m_fd); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    int Rewound() const
    {
        Check(::lseek(m_fd, 0, SEEK_SET) == 0, "lseek");
        return m_fd;
    }

private:
    int m_fd;
};

// What a way of reading gave: the text, or nothing when it was refused.
using Outcome = std::optional<std::string>;

Outcome Whole(const MemoryFile& file)
{
    try {
        return InputBytes(file.Rewound(), "fuzz.csv").ReadAll();
    } catch (const Error& e) {
        Check(e.what()[0] != '\0', "an error without a message");
        return std::nullopt;
    }
}

// Pieces of 1 to 256 bytes, their sizes told by `seed`, as a slow feed would
// hand them over.
Outcome InPieces(const MemoryFile& file, std::uint8_t seed)
{
    try {
        InputBytes bytes(file.Rewound(), "fuzz.csv");
        std::string text;
        std::vector<char> buffer(256);
        std::uint32_t state = seed | 1u;
        for (;;) {
            state = state * 1103515245u + 12345u;
            const std::size_t want = 1 + (state >> 16) % buffer.size();
            const long n = bytes.Read(buffer.data(), want);
            Check(n <= static_cast<long>(want), "a read gave more than was asked");
            if (n == 0)
                return text;
            Check(n > 0, "a read of a memory file failed");
            text.append(buffer.data(), static_cast<std::size_t>(n));
        }
    } catch (const Error& e) {
        Check(e.what()[0] != '\0', "an error without a message");
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const MemoryFile file(data + 1, size - 1);
    const Outcome whole = Whole(file);
    const Outcome pieces = InPieces(file, data[0]);
    Check(whole.has_value() == pieces.has_value(), "read whole and read in pieces, one refused and one not");
    if (whole)
        Check(*whole == *pieces, "read whole and read in pieces, different bytes");
    return 0;
}
