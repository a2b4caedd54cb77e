#include "runner/input/bytes/InputBytes.h"

#include "runner/input/bytes/decoders/Decoder.h"
#include "runner/input/bytes/NotText.h"
#include "runner/platform/Descriptor.h"
#include "runner/text/Error.h"
#include "runner/text/ShellWord.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

enum class Format { Plain, Gzip, Zstd, Zip, Bzip2, Xz, NotText };

Format FormatOf(std::string_view head)
{
    if (head.substr(0, 2) == "\x1F\x8B")
        return Format::Gzip;
    if (head.substr(0, 4) == "\x28\xB5\x2F\xFD")
        return Format::Zstd;
    if (head.substr(0, 4) == "PK\x03\x04" || head.substr(0, 4) == "PK\x05\x06")
        return Format::Zip;
    // "BZh" and the block size, 1 to 9 (hundreds of kB).
    if (head.size() >= 4 && head.substr(0, 3) == "BZh" && head[3] >= '1' && head[3] <= '9')
        return Format::Bzip2;
    if (head.substr(0, 6) == std::string_view("\xFD" "7zXZ\0", 6))
        return Format::Xz;
    if (NotTextOf(head) != NotText::None)
        return Format::NotText;
    return Format::Plain;
}

} // namespace

// The file as a command names it.
std::string FileArgument(const std::string& source)
{
    return source == "<stdin>" ? std::string("FILE") : ShellWord(source);
}

Error Missing(const std::string& source, const char* format, const std::string& how)
{
    return Failure(source + ": the input is " + format + "-compressed and this plugin-host was built without " + format +
                   " support; decompress first: " + how);
}

namespace {

class PlainDecoder : public InputBytes::Decoder {
public:
    using Decoder::Decoder;
    long Read(char* data, std::size_t size) override { return Raw(data, size); }
    std::string_view Name() const override { return {}; }
};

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
    // Four bytes tell most formats, eight the rest (read only when the
    // four may begin one of those, so that a feed's short first line is not
    // waited on); a shorter input is plain text.
    for (;;) {
        const std::size_t want = m_head.size() < 4 ? 4 : MayBeLongerMagic(m_head) || m_head.substr(0, 4) == "\xFD" "7zX" ? 8 : 0;
        if (m_head.size() >= want)
            break;
        char b[8];
        const long n = FromFile(b, want - m_head.size());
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
        m_decoder = MakeGzipDecoder(*this, m_source);
        break;
    case Format::Zstd:
        m_decoder = MakeZstdDecoder(*this, m_source);
        break;
    case Format::Zip:
        m_decoder = MakeZipDecoder(*this, m_source);
        break;
    case Format::Bzip2:
        m_decoder = MakeBzip2Decoder(*this, m_source);
        break;
    case Format::Xz:
        m_decoder = MakeXzDecoder(*this, m_source);
        break;
    case Format::NotText:
        RefuseNotText(NotTextOf(m_head), m_source);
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
    if (HaveWholeGzip()) {
        while (!m_sniffed) {
            if (Sniff() < 0 && errno != EINTR)
                throw ReadError(m_source, errno);
        }
        if (Format() == "gzip" && WholeGzip(text))
            return text;
    }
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
