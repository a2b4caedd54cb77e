#include "runner/input/InputBytes.h"

#include "runner/platform/Descriptor.h"
#include "runner/text/Error.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(SAR_HAVE_ZLIB)
#  include <zlib.h>
#endif
#if defined(SAR_HAVE_ZSTD)
#  include <zstd.h>
#endif
#if defined(SAR_HAVE_LIBDEFLATE)
#  include <libdeflate.h>
#endif
#if defined(SAR_HAVE_LIBARCHIVE)
#  include <archive.h>
#  include <archive_entry.h>
#endif

namespace {

constexpr std::size_t kChunk = 1 << 16;

enum class Format { Plain, Gzip, Zstd, Zip };

Format FormatOf(std::string_view head)
{
    if (head.substr(0, 2) == "\x1F\x8B")
        return Format::Gzip;
    if (head.substr(0, 4) == "\x28\xB5\x2F\xFD")
        return Format::Zstd;
    if (head.substr(0, 4) == "PK\x03\x04" || head.substr(0, 4) == "PK\x05\x06")
        return Format::Zip;
    return Format::Plain;
}

// The file as a command names it.
std::string FileArgument(const std::string& source)
{
    return source == "<stdin>" ? std::string("FILE") : "'" + source + "'";
}

[[maybe_unused]] Error Missing(const std::string& source, const char* format, const std::string& how)
{
    return Failure(source + ": the input is " + format + "-compressed and this plugin-host was built without " + format +
                   " support; decompress first: " + how);
}

} // namespace

// A decoder reads the raw bytes through `Raw` (the first bytes, kept from
// the sniff, then the descriptor) and hands out what they decode to.
class InputBytes::Decoder {
public:
    explicit Decoder(InputBytes& in) : m_in(in) {}
    virtual ~Decoder() = default;
    virtual long Read(char* data, std::size_t size) = 0;
    virtual std::string_view Name() const = 0;

protected:
    long Raw(char* data, std::size_t size)
    {
        if (m_in.m_headUsed < m_in.m_head.size()) {
            const std::size_t n = std::min(size, m_in.m_head.size() - m_in.m_headUsed);
            std::memcpy(data, m_in.m_head.data() + m_in.m_headUsed, n);
            m_in.m_headUsed += n;
            return static_cast<long>(n);
        }
        return m_in.FromFile(data, size);
    }
    const std::string& Source() const { return m_in.m_source; }
    int FileDescriptor() const { return m_in.m_fd; }
    bool Following() const { return m_in.m_follow; }

    // The end of the input inside a compressed stream: cut short, unless a
    // followed file may still grow.
    long EndInside(const char* format) const
    {
        if (Following())
            return 0;
        throw InputError(Source(), 0, std::string("the ") + format + " data ends early: the file is cut short");
    }

private:
    InputBytes& m_in;
};

namespace {

class PlainDecoder : public InputBytes::Decoder {
public:
    using Decoder::Decoder;
    long Read(char* data, std::size_t size) override { return Raw(data, size); }
    std::string_view Name() const override { return {}; }
};

#if defined(SAR_HAVE_ZLIB)
// gzip, one member or several one after another (as `cat a.gz b.gz` makes).
class GzipDecoder : public InputBytes::Decoder {
public:
    explicit GzipDecoder(InputBytes& in) : Decoder(in), m_buffer(kChunk)
    {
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
            if (!m_inMember && m_z.avail_in > 0) {
                if (m_z.next_in[0] != 0x1F)
                    throw InputError(Source(), 0, "unexpected bytes after the end of the gzip data");
                inflateReset(&m_z);
                m_inMember = true;
            }
            const auto room = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
            m_z.next_out = reinterpret_cast<Bytef*>(data);
            m_z.avail_out = room;
            const int r = inflate(&m_z, Z_NO_FLUSH);
            const std::size_t produced = room - m_z.avail_out;
            m_outputFull = m_z.avail_out == 0;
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
    bool m_inMember = true;
    bool m_outputFull = false;
};
#endif

#if defined(SAR_HAVE_ZSTD)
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
            if (out.pos > 0)
                return static_cast<long>(out.pos);
        }
    }
    std::string_view Name() const override { return "zstd"; }

private:
    ZSTD_DStream* m_z;
    std::vector<char> m_buffer;
    ZSTD_inBuffer m_in{nullptr, 0, 0};
    bool m_frameDone = true;
    bool m_outputFull = false;
};
#endif

#if defined(SAR_HAVE_LIBARCHIVE)
// A ZIP archive read as a stream, from its local headers (so a pipe serves
// as well as a file): its one file, or an error that lists them all.
class ZipDecoder : public InputBytes::Decoder {
public:
    explicit ZipDecoder(InputBytes& in) : Decoder(in), m_buffer(kChunk), m_a(archive_read_new())
    {
        if (m_a == nullptr || archive_read_support_format_zip_streamable(m_a) != ARCHIVE_OK)
            throw Failure("cannot start the ZIP reader");
    }
    ~ZipDecoder() override { archive_read_free(m_a); }

    long Read(char* data, std::size_t size) override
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
            if (!m_opened) {
                if (!Open())
                    continue;
            }
            std::size_t got = 0;
            la_int64_t offset = 0;
            const int r = archive_read_data_block(m_a, &m_block, &got, &offset);
            m_size = got;
            m_used = 0;
            if (r == ARCHIVE_EOF) {
                m_size = 0;
                m_done = true;
                RefuseOtherMembers();
                continue;
            }
            if (r < ARCHIVE_WARN) {
                m_size = 0;
                if (m_interrupted)
                    continue;
                Fail();
            }
        }
    }
    std::string_view Name() const override { return "ZIP"; }

private:
    static la_ssize_t Callback(archive*, void* self, const void** buffer)
    {
        auto* d = static_cast<ZipDecoder*>(self);
        const long n = d->Raw(d->m_buffer.data(), d->m_buffer.size());
        if (n >= 0) {
            *buffer = d->m_buffer.data();
            return n;
        }
        // A signal in live mode asks to stop: the archive cannot go on after
        // a failed read, so the stream ends here.
        if (errno == EINTR)
            d->m_interrupted = true;
        else
            d->m_readError = errno;
        return -1;
    }

    // Files of the archive worth naming: not folders, not a Mac's resource
    // forks.
    static bool Listed(archive_entry* e)
    {
        const char* name = archive_entry_pathname(e);
        const std::string_view n = name != nullptr ? name : "";
        return archive_entry_filetype(e) != AE_IFDIR && !n.empty() && n.back() != '/' &&
               n.rfind("__MACOSX/", 0) != 0;
    }

    static std::string NameOf(archive_entry* e)
    {
        const char* name = archive_entry_pathname(e);
        return name != nullptr ? name : "?";
    }

    // A file (not a pipe) is listed first from its central directory, so
    // that an archive of several files is refused before any is read.
    void ListFirst()
    {
        const int fd = FileDescriptor();
        if (!descriptor::IsRegularFile(fd))
            return;
        const long long here = descriptor::Tell(fd);
        const ::FileDescriptor copy(here < 0 ? -1 : descriptor::Duplicate(fd));
        if (!copy.Valid())
            return;
        archive* list = archive_read_new();
        std::vector<std::string> members;
        if (list != nullptr && archive_read_support_format_zip_seekable(list) == ARCHIVE_OK &&
            archive_read_open_fd(list, copy.Get(), 1 << 16) == ARCHIVE_OK) {
            archive_entry* e = nullptr;
            while (archive_read_next_header(list, &e) == ARCHIVE_OK)
                if (Listed(e))
                    members.push_back(NameOf(e));
        }
        archive_read_free(list);
        // Back where the stream reader starts (the sniffed bytes are kept).
        descriptor::Seek(fd, here);
        RefuseSeveral(members);
    }

    void RefuseSeveral(const std::vector<std::string>& members) const
    {
        if (members.size() < 2)
            return;
        std::string list;
        for (std::size_t i = 0; i < members.size() && i < 10; ++i)
            list += (i > 0 ? ", " : "") + members[i];
        if (members.size() > 10)
            list += ", ... (" + std::to_string(members.size()) + " in all)";
        throw InputError(Source(), 0,
                         "the ZIP archive holds " + std::to_string(members.size()) + " files (" + list +
                             "); plugin-host reads one: take it out first, e.g. unzip -p " + FileArgument(Source()) +
                             " '" + members[0] + "' | plugin-host [OPTIONS] -");
    }

    // Opens the archive and moves to its first file; false when a signal
    // came first.
    bool Open()
    {
        m_opened = true;
        ListFirst();
        if (archive_read_open(m_a, this, nullptr, Callback, nullptr) != ARCHIVE_OK) {
            if (m_interrupted)
                return false;
            Fail();
        }
        for (;;) {
            archive_entry* e = nullptr;
            const int r = archive_read_next_header(m_a, &e);
            if (r == ARCHIVE_EOF)
                throw InputError(Source(), 0, "the ZIP archive holds no file");
            if (r < ARCHIVE_WARN) {
                if (m_interrupted)
                    return false;
                Fail();
            }
            if (Listed(e)) {
                m_members.push_back(NameOf(e));
                return true;
            }
        }
    }

    // After the first file: any other is an error naming them all (read
    // past, not decoded).
    void RefuseOtherMembers()
    {
        for (;;) {
            archive_entry* e = nullptr;
            const int r = archive_read_next_header(m_a, &e);
            if (r == ARCHIVE_EOF)
                break;
            if (r < ARCHIVE_WARN) {
                if (m_interrupted)
                    return;
                Fail();
            }
            if (Listed(e))
                m_members.push_back(NameOf(e));
        }
        RefuseSeveral(m_members);
    }

    [[noreturn]] void Fail()
    {
        if (m_readError != 0)
            throw ReadError(Source(), m_readError);
        const char* why = archive_error_string(m_a);
        throw InputError(Source(), 0, std::string("cannot read the ZIP archive: ") + (why != nullptr ? why : "corrupt"));
    }

    std::vector<char> m_buffer;
    archive* m_a;
    const void* m_block = nullptr;
    std::size_t m_size = 0;
    std::size_t m_used = 0;
    bool m_opened = false;
    bool m_done = false;
    bool m_interrupted = false;
    bool m_toldInterrupt = false;
    int m_readError = 0;
    std::vector<std::string> m_members;
};
#endif

} // namespace

InputBytes::InputBytes(int fd, std::string source, bool follow) : m_fd(fd), m_source(std::move(source)), m_follow(follow) {}

InputBytes::~InputBytes() = default;

long InputBytes::FromFile(char* data, std::size_t size)
{
    const long n = descriptor::Read(m_fd, data, size);
    if (n > 0 && m_follow) {
        constexpr std::size_t kKept = 4096;
        const auto got = static_cast<std::size_t>(n);
        m_rawOffset += got;
        if (got >= kKept) {
            m_rawTail.assign(data + got - kKept, kKept);
        } else {
            m_rawTail.append(data, got);
            if (m_rawTail.size() > kKept)
                m_rawTail.erase(0, m_rawTail.size() - kKept);
        }
    }
    return n;
}

void InputBytes::Restart()
{
    m_decoder.reset();
    m_head.clear();
    m_headUsed = 0;
    m_sniffed = false;
    m_rawOffset = 0;
    m_rawTail.clear();
}

int InputBytes::Sniff()
{
    // Four bytes tell every format; a shorter input is plain text.
    while (m_head.size() < 4) {
        char b[4];
        const long n = FromFile(b, 4 - m_head.size());
        if (n > 0) {
            m_head.append(b, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0)
            return -1;
        if (m_head.empty() && m_follow)
            return 0; // nothing yet in a followed file: tell later
        break;
    }
    m_sniffed = true;
    switch (FormatOf(m_head)) {
    case Format::Plain:
        m_decoder = std::make_unique<PlainDecoder>(*this);
        break;
    case Format::Gzip:
#if defined(SAR_HAVE_ZLIB)
        m_decoder = std::make_unique<GzipDecoder>(*this);
        break;
#else
        throw Missing(m_source, "gzip", "gzip -dc " + FileArgument(m_source) + " | plugin-host [OPTIONS] -");
#endif
    case Format::Zstd:
#if defined(SAR_HAVE_ZSTD)
        m_decoder = std::make_unique<ZstdDecoder>(*this);
        break;
#else
        throw Missing(m_source, "zstd", "zstd -d " + FileArgument(m_source));
#endif
    case Format::Zip:
#if defined(SAR_HAVE_LIBARCHIVE)
        m_decoder = std::make_unique<ZipDecoder>(*this);
        break;
#else
        throw Failure(m_source + ": the input is a ZIP archive and this plugin-host was built without ZIP support; "
                                 "take the file out first: unzip " +
                      FileArgument(m_source));
#endif
    }
    return 1;
}

long InputBytes::Read(char* data, std::size_t size)
{
    if (!m_sniffed) {
        if (const int sniffed = Sniff(); sniffed <= 0)
            return sniffed;
    }
    return m_decoder->Read(data, size);
}

#if defined(SAR_HAVE_ZLIB) && defined(SAR_HAVE_LIBDEFLATE)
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
#endif

// A plain file read straight into a string of the file's size (and a byte,
// so that its end is seen without growing): no doubling and copying as it
// grows, no copy through a buffer, no room left unused. A file that grows
// meanwhile is read to its end all the same.
std::string InputBytes::WholePlain(std::size_t left)
{
    std::string text = m_head.substr(m_headUsed);
    m_headUsed = m_head.size();
    std::size_t have = text.size();
    text.resize(have + left + 1);
    for (;;) {
        if (have == text.size())
            text.resize(have + have / 4 + (1 << 20));
        const long n = descriptor::Read(m_fd, text.data() + have, text.size() - have);
        if (n > 0) {
            have += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0)
            break;
        if (errno != EINTR)
            throw ReadError(m_source, errno);
    }
    text.resize(have);
    return text;
}

std::string InputBytes::ReadAll()
{
    std::string text;
#if defined(SAR_HAVE_ZLIB) && defined(SAR_HAVE_LIBDEFLATE)
    while (!m_sniffed) {
        if (Sniff() < 0 && errno != EINTR)
            throw ReadError(m_source, errno);
    }
    if (Format() == "gzip" && WholeGzip(text))
        return text;
#endif
    if (!m_follow) {
        while (!m_sniffed) {
            if (Sniff() < 0 && errno != EINTR)
                throw ReadError(m_source, errno);
        }
        if (Format().empty()) {
            if (const long long left = descriptor::BytesLeft(m_fd); left >= 0)
                return WholePlain(static_cast<std::size_t>(left));
        }
    }
    // Large pieces: the gzip decoder keeps a copy of the last 32 KiB it gave
    // out after each call, which costs little only when a call gives much.
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const long n = Read(buffer.data(), buffer.size());
        if (n > 0) {
            text.append(buffer.data(), static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0)
            return text;
        if (errno != EINTR)
            throw ReadError(m_source, errno);
    }
}

std::string_view InputBytes::Format() const
{
    return m_decoder ? m_decoder->Name() : std::string_view();
}

bool LooksCompressed(std::string_view head)
{
    return FormatOf(head) != Format::Plain;
}

bool HaveGzip()
{
#if defined(SAR_HAVE_ZLIB)
    return true;
#else
    return false;
#endif
}

bool HaveZstd()
{
#if defined(SAR_HAVE_ZSTD)
    return true;
#else
    return false;
#endif
}

bool HaveZip()
{
#if defined(SAR_HAVE_LIBARCHIVE)
    return true;
#else
    return false;
#endif
}
