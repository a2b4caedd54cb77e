#include "runner/input/bytes/decoders/Decoder.h"

#include "runner/platform/Descriptor.h"

#include <libdeflate.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A whole gzip input at once, by libdeflate (about twice zlib's speed),
// member after member; false, with the bytes read kept for the streaming
// decoder, where it cannot be read so (cut short, corrupt: zlib then says
// which).
bool InputBytes::WholeGzip(std::string& text)
{
    std::string packed = m_head.substr(m_headUsed);
    m_headUsed = m_head.size();
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const long n = descriptor::Read(m_fd, buffer.data(), buffer.size());
        if (n > 0) {
            packed.append(buffer.data(), static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0)
            break;
        if (errno != EINTR)
            throw ReadError(m_source, errno);
    }
    const auto giveBack = [&] {
        m_head = std::move(packed);
        m_headUsed = 0;
        text.clear();
        return false;
    };
    // Deflate makes at most 1032 bytes of one: no room beyond that is ever
    // needed, whatever a trailer claims (a corrupt or hostile file of a few
    // bytes would otherwise have us allocate gigabytes).
    const std::size_t most = packed.size() * 1032 + (1 << 16);
    // The size the last member gives (exact for one member under 4 GiB).
    std::size_t guess = 1 << 16;
    if (packed.size() >= 18) {
        std::uint32_t isize = 0;
        for (std::size_t k = 0; k < 4; ++k)
            isize |= static_cast<std::uint32_t>(static_cast<unsigned char>(packed[packed.size() - 4 + k])) << (8 * k);
        guess = std::min(std::max<std::size_t>(guess, isize), most);
    }
    std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> d(libdeflate_alloc_decompressor(),
                                                                                    libdeflate_free_decompressor);
    if (!d)
        return giveBack();
    std::size_t in = 0;
    while (in < packed.size()) {
        if (packed[in] != '\x1F')
            return giveBack();
        for (std::size_t room = guess;; room = std::min(room * 2, most)) {
            const std::size_t at = text.size();
            text.resize(at + room);
            std::size_t used = 0;
            std::size_t made = 0;
            const auto r = libdeflate_gzip_decompress_ex(d.get(), packed.data() + in, packed.size() - in, text.data() + at,
                                                         room, &used, &made);
            text.resize(at + (r == LIBDEFLATE_SUCCESS ? made : 0));
            if (r == LIBDEFLATE_SUCCESS) {
                in += used;
                break;
            }
            if (r != LIBDEFLATE_INSUFFICIENT_SPACE || room == most)
                return giveBack();
        }
    }
    return true;
}

bool HaveWholeGzip()
{
    return true;
}
