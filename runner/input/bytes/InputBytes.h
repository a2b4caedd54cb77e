#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The bytes of an input, decompressed when its first bytes say it is gzip,
// zstd, bzip2, xz or a ZIP archive holding one file (its name says nothing: vendors'
// `.csv.gz` files, `.zst` dumps and exchanges' daily ZIPs all come through
// here, and so does a plain CSV). Decompression streams: each Read returns
// what the bytes that have arrived decode to, so a compressed feed from a
// pipe is read row by row as it comes.
//
// A decoder this build lacks (the Windows build has gzip only) is a Failure
// whose message says how to decompress the file first. A file that is not
// text at all (a workbook, Parquet, a database: NotText.h) is an input error
// that names it and the command that converts it.
class InputBytes {
public:
    // `source` names the input in messages. With `follow`, the end of the
    // input is only the end for now (a file another program appends to), so
    // a compressed stream cut short is waited on rather than refused.
    InputBytes(int fd, std::string source, bool follow = false);
    ~InputBytes();
    InputBytes(const InputBytes&) = delete;
    InputBytes& operator=(const InputBytes&) = delete;

    // As read(2): the number of bytes (> 0), 0 at the end of the input (for
    // now, when following), -1 with errno set (EINTR when a signal came).
    // Throws an input Error on corrupt or truncated compressed data, and on
    // a ZIP holding more than one file (the message lists them).
    long Read(char* data, std::size_t size);

    // The whole input, decompressed; throws an input Error with the
    // system's reason when it cannot be read.
    std::string ReadAll();

    // "gzip", "zstd", "bzip2", "xz", "ZIP", or empty for plain text; known after the first
    // Read that returned data.
    std::string_view Format() const;

    // Following a file: how many bytes of the file have been read, and the
    // last of them (up to 4 KiB), for telling a file that grew from one
    // that was truncated or rewritten.
    std::uint64_t RawOffset() const { return m_rawOffset; }
    std::string_view RawTail() const { return m_rawTail; }
    // The file starts again (truncated, or another file on the descriptor):
    // read from where the descriptor now stands, its format told afresh.
    void Restart();

    class Decoder;

private:
    // 1: the format is known; 0: nothing to tell it by yet; -1: errno.
    int Sniff();
    // A read of the descriptor, counted (and its end kept) when following.
    long FromFile(char* data, std::size_t size);
    bool WholeGzip(std::string& text);
    std::string WholePlain(std::size_t left);

    int m_fd;
    std::string m_source;
    bool m_follow;
    std::string m_head; // the first bytes, read to tell the format
    std::size_t m_headUsed = 0;
    bool m_sniffed = false;
    std::unique_ptr<Decoder> m_decoder;
    std::uint64_t m_rawOffset = 0;
    std::string m_rawTail;
};

// Whether an input's first bytes (up to 8) are those of a compressed format,
// or of a file that is not text (which InputBytes refuses).
bool LooksCompressed(std::string_view head);

// Which decoders this build has, for messages and tests.
bool HaveGzip();
bool HaveZstd();
bool HaveZip();
bool HaveBzip2();
bool HaveXz();
