#pragma once

#include "runner/input/bytes/InputBytes.h"
#include "runner/input/csv/Encoding.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// How a stream goes on at the end of a file: not at all, or as `tail -F`
// does. Only a regular file is followed; a pipe, FIFO, terminal or socket
// ends when its writer closes it.
struct Following {
    bool on = false;
    // The name to follow; empty: the descriptor alone (standard input),
    // where only a truncation or a rewrite can be noticed.
    std::string path;
    std::function<void(const std::string&)> warn;
};

// Records of delimited text read from a file descriptor as they arrive: a
// pipe, a FIFO, a terminal, a file (and, following it, what is appended to
// it later). A record is one line, or more where a quoted field holds line
// breaks; it is handed over as soon as its line is complete, so a reader of
// a live feed sees each row when it comes. A compressed input (gzip, zstd, a
// ZIP of one file) is decompressed as it arrives, and UTF-16 text (told by
// its byte-order mark) turned into UTF-8 as it arrives, as batch reads it.
//
// A followed file is looked at each time its end is reached: when its size
// falls below what was read (truncated), the text just before the point
// read has changed (rewritten), or its name comes to designate another file
// (renamed and created again, replaced by a rename over it, or deleted and
// created again), a warning says so and the stream starts again at the
// start of the file the name now designates (its format told afresh):
// Restarts() counts up, the line numbers start again at 1, and a line the
// old file left unfinished is dropped with a warning. While the name
// designates nothing (the file deleted or renamed away) the stream warns
// once and waits for it to come back, reading what is still written to the
// old file meanwhile.
class RecordStream {
public:
    // `stop` is polled while waiting: when it returns true the stream ends.
    // `beforeRead` is called before each read of more input, told whether
    // that read may wait: a writer hands over its lines then (`mayWait`), so
    // that no line waits while the stream waits for input, and may let them
    // gather while more input is at hand (a file that is not followed, or a
    // pipe of plain text that holds bytes already). When the read may wait it
    // returns how long the stream may wait before calling it again (zero: as
    // long as the input takes); otherwise what it returns is not used. A pipe
    // is waited for without a limit on Windows, and when it is compressed
    // (the decoder may hold bytes the pipe no longer shows); neither tells
    // that a read would not wait. `source` names the input in errors.
    using BeforeWait = std::function<std::chrono::milliseconds(bool mayWait)>;
    RecordStream(int fd, const std::string& source, Following follow, std::function<bool()> stop, BeforeWait beforeRead);

    // The next record's text, without its line end, and the line it starts
    // on; false at the end of the input (or on a stop). Throws an input
    // Error naming `source` when the input cannot be read.
    bool Next(std::string& text, std::size_t& line, const std::string& source);

    // How the input's first line ended ("\n", "\r\n" or "\r"), once it
    // is known; empty before, or when no line has ended.
    std::string_view FirstLineEnd() const { return m_firstLineEnd; }

    // How many times the stream started again on a new file, and what
    // happened the last time ("was truncated", ...).
    std::size_t Restarts() const { return m_restarts; }
    const std::string& RestartReason() const { return m_restartReason; }

private:
    enum class Filled { Data, End, Stopped, Restarted };
    Filled Fill(const std::string& source);
    // At the end of a followed file: true when the stream is to start again.
    bool Look(const std::string& source);
    // A file whose text just before the point read has changed was
    // rewritten: true when the stream is to start again.
    bool Rewritten(const std::string& source);
    void Restart(const std::string& source, const std::string& reason);
    void Warn(const std::string& what) const;
    // Bytes read, into the buffer (as UTF-8, where they are UTF-16); and
    // the end of the input, where what they left unfinished is told.
    void Append(std::string_view bytes, const std::string& source);
    void Ended();
    // The steps of Next: a LF that completes the CRLF a read cut after its
    // CR, passed over; the end of the record from `scan` on (a line end
    // outside quotes, `quoted` carried from scan to scan), or npos; the
    // record up to `end` handed over, its line end passed; the last line,
    // without a line end, at the end of the input (false where none is left).
    void PassLfAfterCr();
    std::size_t LineEnd(std::size_t scan, bool& quoted) const;
    void TakeRecord(std::size_t end, std::string& text, std::size_t& line);
    bool TakeLastLine(std::string& text, std::size_t& line);
    // Whether the next read returns at once, as far as the system tells.
    bool AtHand() const;

    int m_fd;
    InputBytes m_bytes;
    Following m_follow;
    bool m_regular = false;
    std::function<bool()> m_stop;
    BeforeWait m_beforeWait;
    std::string m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_line = 1;
    bool m_skipLf = false; // the last line ended in CR: a LF next is its CRLF
    bool m_eof = false;
    bool m_hadData = false; // a read returned bytes: the format is told
    std::string_view m_firstLineEnd;
    bool m_firstEndPending = false; // the first line ended in CR: is LF next?
    bool m_gone = false;            // the followed name designates nothing
    std::string m_head;   // the first bytes, until they tell UTF-16 or not
    bool m_encodingTold = false;
    std::optional<Utf16Decoder> m_utf16;
    std::size_t m_restarts = 0;
    std::string m_restartReason;
};
