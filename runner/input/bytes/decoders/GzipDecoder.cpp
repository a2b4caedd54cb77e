/*
 * Inflates gzip data through zlib as it arrives, refilling one input buffer from Raw and writing
 * straight into the caller's memory. The place in the data lives in m_z, m_inMember and
 * m_outputFull between calls, so a Read resumes where the last one stopped, even in mid-member.
 */
#include "runner/input/bytes/decoders/Decoder.h"

#include <zlib.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

// gzip, one member or several one after another (as `cat a.gz b.gz` makes).
class GzipDecoder : public InputBytes::Decoder {
public:
    explicit GzipDecoder(InputBytes& in) : Decoder(in), m_buffer(kChunk)
    {
        // 15 is zlib's largest window; the added 16 makes it take a gzip header and trailer only.
        if (inflateInit2(&m_z, 15 + 16) != Z_OK)
            throw Failure("cannot start the gzip decoder");
    }
    ~GzipDecoder() override { inflateEnd(&m_z); }

    long Read(char* data, std::size_t size) override
    {
        for (;;) {
            // More input only when the last call left none and did not fill
            // the output: inflate may hold decoded bytes still to give.
            if (m_z.avail_in == 0 && !m_outputFull) {
                const long n = Raw(reinterpret_cast<char*>(m_buffer.data()), m_buffer.size());
                if (n < 0)
                    return -1;
                if (n == 0)
                    return m_inMember ? EndInside("gzip") : 0;
                m_z.next_in = m_buffer.data();
                m_z.avail_in = static_cast<uInt>(n);
            }
            // avail_in is 0 here only after a call that filled the output; if the member ended
            // with that call, inflate repeats Z_STREAM_END, makes nothing, and the next turn reads
            // on.
            if (!m_inMember && m_z.avail_in > 0) {
                if (m_z.next_in[0] != 0x1F)
                    throw InputError(Source(), 0, "unexpected bytes after the end of the gzip data");
                inflateReset(&m_z);
                m_inMember = true;
            }
            // avail_out is a uInt, so a huge size is served in part, at most 1 GiB a call.
            const auto room = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
            m_z.next_out = reinterpret_cast<Bytef*>(data);
            m_z.avail_out = room;
            const int r = inflate(&m_z, Z_NO_FLUSH);
            const std::size_t produced = room - m_z.avail_out;
            m_outputFull = m_z.avail_out == 0;
            // Z_BUF_ERROR only says that no progress was possible: the loop goes round for more
            // input.
            if (r == Z_STREAM_END)
                m_inMember = false;
            else if (r != Z_OK && r != Z_BUF_ERROR)
                throw InputError(Source(), 0,
                                 std::string("the gzip data is corrupt (") + (m_z.msg != nullptr ? m_z.msg : "zlib error") +
                                     ")");
            if (produced > 0)
                return static_cast<long>(produced);
        }
    }
    std::string_view Name() const override { return "gzip"; }

private:
    z_stream m_z{};
    std::vector<unsigned char> m_buffer;
    // True from the start: an empty input counts as cut short, and inflate itself checks the first
    // header.
    bool m_inMember = true;
    bool m_outputFull = false;
};

} // namespace

std::unique_ptr<InputBytes::Decoder> MakeGzipDecoder(InputBytes& in, const std::string&)
{
    return std::make_unique<GzipDecoder>(in);
}

bool HaveGzip()
{
    return true;
}
