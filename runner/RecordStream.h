#pragma once

#include "runner/InputBytes.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// Records of delimited text read from a file descriptor as they arrive: a
// pipe, a FIFO, a terminal, a file (and, following it, what is appended to
// it later, as `tail -f` does). A record is one line, or more where a quoted
// field holds line breaks; it is handed over as soon as its line is
// complete, so a reader of a live feed sees each row when it comes. A
// compressed input (gzip, zstd, a ZIP of one file) is decompressed as it
// arrives.
class RecordStream {
public:
    // `stop` is polled while waiting: when it returns true the stream ends.
    // `beforeWait` is called each time the stream is about to wait for more
    // input: a writer hands over its lines then, so that each line goes out
    // as soon as nothing more can be read at once.
    // `source` names the input in errors.
    RecordStream(int fd, const std::string& source, bool follow, bool (*stop)(), std::function<void()> beforeWait);

    // The next record's text, without its line end, and the line it starts
    // on; false at the end of the input (or on a stop). Throws an input
    // Error naming `source` when the input cannot be read.
    bool Next(std::string& text, std::size_t& line, const std::string& source);

    // How the input's first line ended ("\n", "\r\n" or "\r"), once it
    // is known; empty before, or when no line has ended.
    std::string_view FirstLineEnd() const { return m_firstLineEnd; }

private:
    enum class Filled { Data, End, Stopped };
    Filled Fill(const std::string& source);

    InputBytes m_bytes;
    bool m_follow;
    bool (*m_stop)();
    std::function<void()> m_beforeWait;
    std::string m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_line = 1;
    bool m_skipLf = false; // the last line ended in CR: a LF next is its CRLF
    bool m_eof = false;
    std::string_view m_firstLineEnd;
    bool m_firstEndPending = false; // the first line ended in CR: is LF next?
};
