#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Records of delimited text read from a file descriptor as they arrive: a
// pipe, a FIFO, a terminal, a file (and, following it, what is appended to
// it later, as `tail -f` does). A record is one line, or more where a quoted
// field holds line breaks; it is handed over as soon as its line is
// complete, so a reader of a live feed sees each row when it comes.
class RecordStream {
public:
    // `stop` is polled while waiting: when it returns true the stream ends.
    // `beforeWait` is called each time the stream is about to wait for more
    // input: a writer hands over its lines then, so that each line goes out
    // as soon as nothing more can be read at once.
    RecordStream(int fd, bool follow, bool (*stop)(), std::function<void()> beforeWait);

    // The next record's text, without its line end, and the line it starts
    // on; false at the end of the input (or on a stop). Throws an input
    // Error naming `source` when the input cannot be read.
    bool Next(std::string& text, std::size_t& line, const std::string& source);

private:
    enum class Filled { Data, End, Stopped };
    Filled Fill(const std::string& source);

    int m_fd;
    bool m_follow;
    bool (*m_stop)();
    std::function<void()> m_beforeWait;
    std::string m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_line = 1;
    bool m_skipLf = false; // the last line ended in CR: a LF next is its CRLF
    bool m_eof = false;
};
