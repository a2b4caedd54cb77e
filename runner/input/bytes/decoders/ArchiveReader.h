#pragma once

#include "runner/input/bytes/decoders/Decoder.h"

#include <archive.h>

#include <string>
#include <string_view>
#include <vector>

// A libarchive reader over the input's raw bytes (the sniffed first bytes,
// then the descriptor). Each Read hands out what the bytes that have come
// decode to, a block at a time as libarchive gives it, so a pipe is read as
// it arrives. What is read is the subclass's: its Start opens the archive
// and moves to the data, and Finish checks what follows the data's end.
//
// A signal in live mode asks to stop: libarchive cannot go on after a failed
// read, so the data ends there; the bytes decoded before it are handed out
// first, then one read fails with EINTR, then every read gives 0.
class ArchiveReader : public InputBytes::Decoder {
public:
    ArchiveReader(InputBytes& in, std::string name);
    ~ArchiveReader() override;
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    long Read(char* data, std::size_t size) final;
    std::string_view Name() const final { return m_name; }

protected:
    archive* Archive() const { return m_a; }
    const std::string& Format() const { return m_name; }

    // Once, before the first block: true where there is data to read;
    // false at its end, or where a signal came first.
    virtual bool Start() = 0;
    // After the data's end (a signal may still have stopped what it reads).
    virtual void Finish() {}
    // The error of a call libarchive refused, other than the input's read
    // error: corrupt, or cut short.
    virtual Error Corrupt() const = 0;

    // libarchive opened on the input: false where a signal came first.
    bool Open();
    // A call libarchive refused: false where a signal stopped it (the data
    // ends there); any other refusal throws its error.
    bool StopOnSignal();
    // Whether the raw input ended (its last read gave 0).
    bool InputEnded() const { return m_ended; }

private:
    static la_ssize_t Callback(archive*, void* self, const void** buffer);

    std::string m_name;
    std::vector<char> m_buffer;
    archive* m_a;
    const void* m_block = nullptr;
    std::size_t m_size = 0;
    std::size_t m_used = 0;
    bool m_started = false;
    bool m_done = false;
    bool m_ended = false;
    bool m_interrupted = false;
    bool m_toldInterrupt = false;
    int m_readError = 0;
};
