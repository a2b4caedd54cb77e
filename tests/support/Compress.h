#pragma once

// Compressed inputs for the tests, made with the libraries plugin-host reads
// them with, where the build has them (SAR_HAVE_ZLIB, SAR_HAVE_ZSTD,
// SAR_HAVE_LIBARCHIVE). A writer's Add returns the bytes that decode to
// everything given so far (a flush), so a test can feed a stream row by row.

#include <string>
#include <utility>
#include <vector>

#if defined(SAR_HAVE_ZLIB)
#  include <zlib.h>
#endif
#if defined(SAR_HAVE_ZSTD)
#  include <zstd.h>
#endif
#if defined(SAR_HAVE_LIBARCHIVE)
#  include <archive.h>
#  include <archive_entry.h>
#endif

namespace packed {

#if defined(SAR_HAVE_ZLIB)
class GzipWriter {
public:
    GzipWriter() { deflateInit2(&m_z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY); }
    ~GzipWriter() { deflateEnd(&m_z); }
    GzipWriter(const GzipWriter&) = delete;
    GzipWriter& operator=(const GzipWriter&) = delete;

    std::string Add(const std::string& text, bool last = false)
    {
        std::string out;
        m_z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        m_z.avail_in = static_cast<uInt>(text.size());
        for (;;) {
            unsigned char buffer[1 << 14];
            m_z.next_out = buffer;
            m_z.avail_out = sizeof buffer;
            const int r = deflate(&m_z, last ? Z_FINISH : Z_SYNC_FLUSH);
            out.append(reinterpret_cast<char*>(buffer), sizeof buffer - m_z.avail_out);
            if (last ? r == Z_STREAM_END : m_z.avail_out != 0)
                return out;
        }
    }

private:
    z_stream m_z{};
};

inline std::string Gzip(const std::string& text)
{
    GzipWriter w;
    return w.Add(text, true);
}
#endif

#if defined(SAR_HAVE_ZSTD)
class ZstdWriter {
public:
    ZstdWriter() : m_z(ZSTD_createCStream()) {}
    ~ZstdWriter() { ZSTD_freeCStream(m_z); }
    ZstdWriter(const ZstdWriter&) = delete;
    ZstdWriter& operator=(const ZstdWriter&) = delete;

    std::string Add(const std::string& text, bool last = false)
    {
        std::string out;
        ZSTD_inBuffer in{text.data(), text.size(), 0};
        for (;;) {
            char buffer[1 << 14];
            ZSTD_outBuffer o{buffer, sizeof buffer, 0};
            const std::size_t left = ZSTD_compressStream2(m_z, &o, &in, last ? ZSTD_e_end : ZSTD_e_flush);
            out.append(buffer, o.pos);
            if (ZSTD_isError(left) || left == 0)
                return out;
        }
    }

private:
    ZSTD_CStream* m_z;
};

inline std::string Zstd(const std::string& text)
{
    ZstdWriter w;
    return w.Add(text, true);
}
#endif

#if defined(SAR_HAVE_LIBARCHIVE)
// A ZIP archive of the members given (name, contents), in that order.
inline std::string Zip(const std::vector<std::pair<std::string, std::string>>& members)
{
    std::size_t total = 4096;
    for (const auto& m : members)
        total += m.first.size() * 2 + m.second.size() + 512;
    std::vector<char> buffer(total);
    std::size_t used = 0;
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_open_memory(a, buffer.data(), buffer.size(), &used);
    for (const auto& [name, text] : members) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.c_str());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_size(e, static_cast<la_int64_t>(text.size()));
        archive_write_header(a, e);
        archive_write_data(a, text.data(), text.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
    return std::string(buffer.data(), used);
}

// The text as one bzip2 or xz stream, by libarchive's write filters over its
// raw format (the stream alone, no archive around it).
inline std::string Filtered(const std::string& text, int (*filter)(archive*))
{
    std::vector<char> buffer(text.size() + 4096);
    std::size_t used = 0;
    archive* a = archive_write_new();
    filter(a);
    archive_write_set_format_raw(a);
    archive_write_set_bytes_in_last_block(a, 1); // no padding after the stream
    archive_write_open_memory(a, buffer.data(), buffer.size(), &used);
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, "text");
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_size(e, static_cast<la_int64_t>(text.size()));
    archive_write_header(a, e);
    archive_write_data(a, text.data(), text.size());
    archive_entry_free(e);
    archive_write_close(a);
    archive_write_free(a);
    return std::string(buffer.data(), used);
}

inline std::string Bzip2(const std::string& text)
{
    return Filtered(text, archive_write_add_filter_bzip2);
}

inline std::string Xz(const std::string& text)
{
    return Filtered(text, archive_write_add_filter_xz);
}
#endif

} // namespace packed
