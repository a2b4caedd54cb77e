/*
 * Bridges libarchive's pull model to a plain byte stream: Read copies out of the block libarchive
 * last lent and asks for another only once that is used up. To make a block, libarchive calls back
 * for raw input, and Callback notes whether that input ended, was interrupted or failed.
 * StopOnSignal turns those notes into a quiet stop or an exception, so it belongs after a refused
 * call.
 */
#include "runner/input/bytes/decoders/ArchiveReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

ArchiveReader::ArchiveReader(InputBytes& in, std::string name)
    : Decoder(in), m_name(std::move(name)), m_buffer(kChunk), m_a(archive_read_new())
{
}

ArchiveReader::~ArchiveReader()
{
    archive_read_free(m_a);
}

long ArchiveReader::Read(char* data, std::size_t size)
{
    for (;;) {
        if (m_used < m_size) {
            const std::size_t n = std::min(size, m_size - m_used);
            std::memcpy(data, static_cast<const char*>(m_block) + m_used, n);
            m_used += n;
            return static_cast<long>(n);
        }
        if (m_done || m_interrupted) {
            if (m_interrupted && !m_toldInterrupt) {
                m_toldInterrupt = true;
                errno = EINTR;
                return -1;
            }
            return 0;
        }
        if (!m_started) {
            m_started = true;
            if (!Start()) {
                m_done = true;
                continue;
            }
        }
        // A block at a time, as it has come (archive_read_data would wait to
        // fill `size`).
        std::size_t got = 0;
        la_int64_t offset = 0;
        const int r = archive_read_data_block(m_a, &m_block, &got, &offset);
        // A block that came with a warning is still used; at the end or on failure the size is
        // zeroed, so a stale m_block is not copied from.
        m_size = r == ARCHIVE_EOF || r < ARCHIVE_WARN ? 0 : got;
        m_used = 0;
        if (r == ARCHIVE_EOF) {
            m_done = true;
            Finish();
        } else if (r < ARCHIVE_WARN) {
            // StopOnSignal gives false or throws, so getting past it sets m_done.
            m_done = !StopOnSignal();
        }
    }
}

bool ArchiveReader::Open()
{
    return archive_read_open(m_a, this, nullptr, Callback, nullptr) == ARCHIVE_OK || StopOnSignal();
}

bool ArchiveReader::StopOnSignal()
{
    if (m_interrupted)
        return false;
    if (m_readError != 0)
        throw ReadError(Source(), m_readError);
    throw Corrupt();
}

la_ssize_t ArchiveReader::Callback(archive*, void* self, const void** buffer)
{
    auto* r = static_cast<ArchiveReader*>(self);
    const long n = r->Raw(r->m_buffer.data(), r->m_buffer.size());
    if (n >= 0) {
        if (n == 0)
            r->m_ended = true;
        *buffer = r->m_buffer.data();
        return n;
    }
    // libarchive sees only -1, so the reason is kept here for StopOnSignal.
    if (errno == EINTR)
        r->m_interrupted = true;
    else
        r->m_readError = errno;
    return -1;
}
