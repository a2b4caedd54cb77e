/*
 * Decodes zstd data through libzstd's streaming interface, from one input buffer refilled by Raw
 * straight into the caller's memory. The unread part of the buffer and the decoder's state are
 * kept between calls, so a Read goes on where the last one stopped.
 */
#include "runner/input/bytes/decoders/Decoder.h"

#include <zstd.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

// zstd, one frame or several.
class ZstdDecoder : public InputBytes::Decoder {
public:
    explicit ZstdDecoder(InputBytes& in) : Decoder(in), m_z(ZSTD_createDStream()), m_buffer(ZSTD_DStreamInSize())
    {
        if (m_z == nullptr || ZSTD_isError(ZSTD_initDStream(m_z)))
            throw Failure("cannot start the zstd decoder");
    }
    ~ZstdDecoder() override { ZSTD_freeDStream(m_z); }

    long Read(char* data, std::size_t size) override
    {
        for (;;) {
            // A full output may leave decoded bytes inside zstd, so it is called again without new
            // input before Raw, which could block on a pipe.
            if (m_in.pos == m_in.size && !m_outputFull) {
                const long n = Raw(m_buffer.data(), m_buffer.size());
                if (n < 0)
                    return -1;
                if (n == 0)
                    return m_frameDone ? 0 : EndInside("zstd");
                m_in = {m_buffer.data(), static_cast<std::size_t>(n), 0};
            }
            ZSTD_outBuffer out{data, size, 0};
            const std::size_t r = ZSTD_decompressStream(m_z, &out, &m_in);
            if (ZSTD_isError(r))
                throw InputError(Source(), 0, std::string("the zstd data is corrupt (") + ZSTD_getErrorName(r) + ")");
            m_frameDone = r == 0;
            m_outputFull = out.pos == size;
            // A call can take input and yield nothing, as for a frame header; returning 0 then
            // would read as the end.
            if (out.pos > 0)
                return static_cast<long>(out.pos);
        }
    }
    std::string_view Name() const override { return "zstd"; }

private:
    ZSTD_DStream* m_z;
    std::vector<char> m_buffer;
    // A view into m_buffer, which is refilled only once this is used up; it hides the base's
    // private m_in.
    ZSTD_inBuffer m_in{nullptr, 0, 0};
    bool m_frameDone = true;
    bool m_outputFull = false;
};

} // namespace

std::unique_ptr<InputBytes::Decoder> MakeZstdDecoder(InputBytes& in, const std::string&)
{
    return std::make_unique<ZstdDecoder>(in);
}

bool HaveZstd()
{
    return true;
}
