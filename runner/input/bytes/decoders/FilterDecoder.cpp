#include "runner/input/bytes/decoders/Decoder.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

// bzip2 or xz, through libarchive's decompression filters over its "raw"
// format (the stream itself, no archive around it). Each Read hands out what
// the bytes that have come decode to, so a pipe is read as it arrives (bzip2
// gives its text a block, up to 900 kB, at a time, or as its writer ends a
// block; xz as flushed).
class FilterDecoder : public InputBytes::Decoder {
public:
    FilterDecoder(InputBytes& in, const char* format, int (*support)(archive*))
        : Decoder(in), m_format(format), m_buffer(kChunk), m_a(archive_read_new())
    {
        // ARCHIVE_WARN would mean an outside program decodes: refuse that.
        if (m_a == nullptr || support(m_a) != ARCHIVE_OK || archive_read_support_format_raw(m_a) != ARCHIVE_OK)
            throw Failure(std::string("cannot start the ") + format + " decoder");
    }
    ~FilterDecoder() override { archive_read_free(m_a); }

    long Read(char* data, std::size_t size) override
    {
        if (m_done)
            return 0;
        if (m_interrupted)
            return Interrupted();
        if (!m_opened) {
            m_opened = true;
            if (archive_read_open(m_a, this, nullptr, Callback, nullptr) != ARCHIVE_OK)
                return m_interrupted ? Interrupted() : Fail();
            archive_entry* e = nullptr;
            const int r = archive_read_next_header(m_a, &e);
            if (r == ARCHIVE_EOF) {
                m_done = true;
                return 0;
            }
            if (r < ARCHIVE_WARN)
                return m_interrupted ? Interrupted() : Fail();
        }
        // A block at a time, as it has come (archive_read_data would wait
        // to fill `size`).
        while (m_used == m_size) {
            std::size_t got = 0;
            la_int64_t offset = 0;
            const int r = archive_read_data_block(m_a, &m_block, &got, &offset);
            if (r == ARCHIVE_EOF) {
                m_done = true;
                return 0;
            }
            if (r < ARCHIVE_WARN)
                return m_interrupted ? Interrupted() : Fail();
            m_size = got;
            m_used = 0;
        }
        const std::size_t n = std::min(size, m_size - m_used);
        std::memcpy(data, static_cast<const char*>(m_block) + m_used, n);
        m_used += n;
        return static_cast<long>(n);
    }
    std::string_view Name() const override { return m_format; }

private:
    static la_ssize_t Callback(archive*, void* self, const void** buffer)
    {
        auto* d = static_cast<FilterDecoder*>(self);
        for (;;) {
            const long n = d->Raw(d->m_buffer.data(), d->m_buffer.size());
            if (n > 0) {
                *buffer = d->m_buffer.data();
                return n;
            }
            if (n == 0) {
                d->m_ended = true;
                return 0;
            }
            // A signal in live mode asks to stop: the filter cannot go on
            // after a failed read, so the stream ends here.
            if (errno == EINTR) {
                d->m_interrupted = true;
                return -1;
            }
            d->m_readError = errno;
            return -1;
        }
    }

    long Interrupted()
    {
        m_done = true;
        errno = EINTR;
        return -1;
    }

    // The input ended inside the stream: cut short. Anything else the filter
    // refused is corrupt data.
    long Fail()
    {
        m_done = true;
        if (m_readError != 0)
            throw ReadError(Source(), m_readError);
        // libarchive ends its stream at the input's end, so a followed file
        // that grows cannot be read on: said, not waited on for ever.
        if (m_ended && Following())
            throw InputError(Source(), 0,
                             std::string("the ") + m_format +
                                 " data ends early; a growing " + m_format + " file cannot be followed (gzip and zstd can)");
        if (m_ended)
            return EndInside(m_format);
        const char* why = archive_error_string(m_a);
        throw InputError(Source(), 0,
                         std::string("the ") + m_format + " data is corrupt (" + (why != nullptr ? why : "unreadable") + ")");
    }

    const char* m_format;
    std::vector<char> m_buffer;
    archive* m_a;
    const void* m_block = nullptr;
    std::size_t m_size = 0;
    std::size_t m_used = 0;
    bool m_opened = false;
    bool m_done = false;
    bool m_ended = false;
    bool m_interrupted = false;
    int m_readError = 0;
};

} // namespace

std::unique_ptr<InputBytes::Decoder> MakeBzip2Decoder(InputBytes& in, const std::string&)
{
    return std::make_unique<FilterDecoder>(in, "bzip2", archive_read_support_filter_bzip2);
}

std::unique_ptr<InputBytes::Decoder> MakeXzDecoder(InputBytes& in, const std::string&)
{
    return std::make_unique<FilterDecoder>(in, "xz", archive_read_support_filter_xz);
}

bool HaveBzip2()
{
    return archive_bzlib_version() != nullptr;
}

bool HaveXz()
{
    return archive_liblzma_version() != nullptr;
}
