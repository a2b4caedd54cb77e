#pragma once

#include "runner/input/bytes/InputBytes.h"
#include "runner/text/Error.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

inline constexpr std::size_t kChunk = 1 << 16;

// The file as a command names it.
std::string FileArgument(const std::string& source);

// The error of a compressed input whose decoder this build lacks.
Error Missing(const std::string& source, const char* format, const std::string& how);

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

// Each format's decoder, made by the file of its library, or, where the
// build has not found that library, by one whose decoder throws the error
// that says how to decompress the input first (CMake compiles one of the
// two). `source` names the input.
std::unique_ptr<InputBytes::Decoder> MakeGzipDecoder(InputBytes& in, const std::string& source);
std::unique_ptr<InputBytes::Decoder> MakeZstdDecoder(InputBytes& in, const std::string& source);
std::unique_ptr<InputBytes::Decoder> MakeZipDecoder(InputBytes& in, const std::string& source);
std::unique_ptr<InputBytes::Decoder> MakeBzip2Decoder(InputBytes& in, const std::string& source);
std::unique_ptr<InputBytes::Decoder> MakeXzDecoder(InputBytes& in, const std::string& source);

// Whether InputBytes::WholeGzip reads a whole gzip input at once (with
// libdeflate); without it the streaming decoder reads it.
bool HaveWholeGzip();
