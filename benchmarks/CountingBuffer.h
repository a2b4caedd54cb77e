#pragma once

#include <cstddef>
#include <streambuf>

// An output that counts what is written to it and keeps nothing: the
// benchmarks' sink, so that what they time is the writing, not a file's.
class CountingBuffer : public std::streambuf {
public:
    std::size_t bytes = 0;

protected:
    std::streamsize xsputn(const char*, std::streamsize n) override
    {
        bytes += static_cast<std::size_t>(n);
        return n;
    }
    int overflow(int c) override
    {
        ++bytes;
        return c;
    }
};
