#include "runner/input/live/RecordStream.h"

#include "runner/platform/Descriptor.h"
#include "runner/text/Error.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

#include <fcntl.h>

namespace {

using Clock = std::chrono::steady_clock;

bool Readable(int fd, Clock::duration timeout)
{
    return descriptor::WaitReadable(fd, timeout);
}

} // namespace

RecordStream::RecordStream(int fd, const std::string& source, Following follow, std::function<bool()> stop,
                           BeforeWait beforeRead)
    : m_fd(fd), m_bytes(fd, source, follow.on), m_follow(std::move(follow)), m_stop(std::move(stop)),
      m_beforeWait(std::move(beforeRead))
{
    m_regular = descriptor::IsRegularFile(fd);
}

void RecordStream::Warn(const std::string& what) const
{
    if (m_follow.warn)
        m_follow.warn(what);
}

bool RecordStream::AtHand() const
{
    // A file's read never waits (following one, the wait is at its end); a
    // pipe's does unless it holds bytes, and a decoder's may read it more
    // than once.
    if (m_regular)
        return true;
    return m_hadData && m_bytes.Format().empty() && descriptor::ReadableNow(m_fd);
}

void RecordStream::Restart(const std::string& source, const std::string& reason)
{
    if (m_pos < m_buffer.size())
        Warn(source + ":" + std::to_string(m_line) + ": the line was not finished when the file " + reason +
             "; it is left out");
    m_buffer.clear();
    m_pos = 0;
    m_line = 1;
    m_skipLf = false;
    m_firstEndPending = false;
    m_hadData = false;
    m_head.clear();
    m_encodingTold = false;
    m_utf16.reset();
    m_bytes.Restart();
    ++m_restarts;
    m_restartReason = reason;
}

bool RecordStream::Look(const std::string& source)
{
    descriptor::FileStatus mine;
    if (descriptor::StatusOf(m_fd, mine) != 0)
        return false;
    if (!m_follow.path.empty()) {
        const descriptor::NameLookup named = descriptor::LookUpName(m_follow.path, m_fd);
        if (named.error != 0) {
            const int why = named.error;
            if (!m_gone)
                Warn(source + ": " +
                     (why == ENOENT ? std::string("the file was deleted or renamed")
                                    : "the name cannot be looked up (" + std::string(std::strerror(why)) + ")") +
                     "; waiting for a file of that name to appear (Ctrl-C ends the run)");
            m_gone = true;
            return false;
        }
        if (!named.same) {
            // What was written to the old file before it went comes first.
            char chunk[1 << 16];
            for (long n; (n = m_bytes.Read(chunk, sizeof chunk)) > 0;) {
                Append(std::string_view(chunk, static_cast<std::size_t>(n)), source);
                return false;
            }
            if (!named.regular)
                throw InputError(source, 0, "the name now designates something other than a regular file; "
                                            "following it ends here");
            if (descriptor::Reopen(m_fd, m_follow.path) != 0)
                return false; // gone again: looked at the next time
            const std::string reason = m_gone ? "was deleted or renamed, and a new file took its name"
                                              : "was replaced by another file of that name";
            Warn(source + ": the file " + reason + "; reading the new one from its start");
            m_gone = false;
            Restart(source, reason);
            return true;
        }
        if (m_gone)
            Warn(source + ": the file is back; reading on where it was left");
        m_gone = false;
    }
    if (static_cast<std::uint64_t>(mine.size) < m_bytes.RawOffset()) {
        Warn(source + ": the file was truncated (to " + std::to_string(mine.size) + " bytes, fewer than the " +
             std::to_string(m_bytes.RawOffset()) + " already read); reading it again from its start");
        if (descriptor::Rewind(m_fd) < 0)
            throw ReadError(source, errno);
        Restart(source, "was truncated");
        return true;
    }
    return false;
}

bool RecordStream::Rewritten(const std::string& source)
{
    const std::string_view tail = m_bytes.RawTail();
    if (tail.empty())
        return false;
    std::string now(tail.size(), '\0');
    const long n = descriptor::ReadAt(m_fd, now.data(), now.size(), m_bytes.RawOffset() - tail.size());
    if (n < static_cast<long>(now.size()) || now == tail)
        return false; // the same, or shorter: a truncation, which Look tells
    Warn(source + ": the file was rewritten (the text before the point read changed); reading it again from its "
                  "start");
    if (descriptor::Rewind(m_fd) < 0)
        throw ReadError(source, errno);
    Restart(source, "was rewritten");
    return true;
}

RecordStream::Filled RecordStream::Fill(const std::string& source)
{
    if (m_pos > 0 && m_pos == m_buffer.size()) {
        m_buffer.clear();
        m_pos = 0;
    }
    // When the caller asked to be called again, should the stream still wait.
    std::optional<Clock::time_point> recall;
    bool told = false; // the caller knows the stream may wait
    const auto beforeWait = [&] {
        const std::chrono::milliseconds again = m_beforeWait ? m_beforeWait(true) : std::chrono::milliseconds::zero();
        recall = again > again.zero() ? std::optional(Clock::now() + again) : std::nullopt;
        told = true;
    };
    if (!AtHand())
        beforeWait();
    else if (m_beforeWait)
        (void)m_beforeWait(false);
    char chunk[1 << 16];
    for (;;) {
        if (m_stop())
            return Filled::Stopped;
        if (recall) {
            const Clock::time_point now = Clock::now();
            if (now >= *recall) {
                beforeWait();
                continue;
            }
            // Plain text alone: what a decoder holds the descriptor does not show.
            if (m_bytes.Format().empty() && !Readable(m_fd, *recall - now))
                continue;
        }
        // A followed file rewritten since the last read (longer than what
        // was read) is no continuation.
        if (m_follow.on && m_regular && Rewritten(source))
            return Filled::Restarted;
        const long n = m_bytes.Read(chunk, sizeof chunk);
        if (n > 0) {
            m_hadData = true;
            // Keep what is unread, drop what was handed over.
            if (m_pos > 0) {
                m_buffer.erase(0, m_pos);
                m_pos = 0;
            }
            Append(std::string_view(chunk, static_cast<std::size_t>(n)), source);
            return Filled::Data;
        }
        if (n < 0) {
            if (errno == EINTR)
                continue; // a signal: the stop check decides
            throw ReadError(source, errno);
        }
        // A pipe's writer closed it: that is its end, followed or not.
        if (!m_follow.on || !m_regular)
            return Filled::End;
        const std::size_t before = m_buffer.size();
        if (Look(source))
            return Filled::Restarted;
        if (m_buffer.size() > before)
            return Filled::Data;
        // Following a file: wait for more, as tail -F does, once the lines
        // so far are out.
        if (!told) {
            beforeWait();
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void RecordStream::Append(std::string_view bytes, const std::string& source)
{
    if (!m_encodingTold) {
        m_head.append(bytes);
        if (m_head.size() < 2)
            return;
        m_encodingTold = true;
        if (const Utf16Order order = Utf16OrderOf(m_head); order != Utf16Order::None)
            m_utf16.emplace(order, source);
        const std::string head = std::move(m_head);
        m_head.clear();
        Append(head, source);
        return;
    }
    if (m_utf16)
        m_utf16->Append(bytes, m_buffer);
    else
        m_buffer.append(bytes);
}

void RecordStream::Ended()
{
    if (!m_encodingTold) {
        m_buffer += m_head; // a single byte
        m_head.clear();
    }
    if (m_utf16)
        m_utf16->End();
}

void RecordStream::PassLfAfterCr()
{
    if (m_buffer[m_pos] == '\n') {
        ++m_pos;
        if (m_firstEndPending)
            m_firstLineEnd = "\r\n";
    }
    m_firstEndPending = false;
    m_skipLf = false;
}

std::size_t RecordStream::LineEnd(std::size_t scan, bool& quoted) const
{
    for (std::size_t i = scan; i < m_buffer.size(); ++i) {
        const char c = m_buffer[i];
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && (c == '\n' || c == '\r'))
            return i;
    }
    return std::string::npos;
}

void RecordStream::TakeRecord(std::size_t end, std::string& text, std::size_t& line)
{
    text.assign(m_buffer, m_pos, end - m_pos);
    line = m_line;
    // Line breaks inside quotes, counted as the batch reader does:
    // LF, CRLF or a lone CR.
    for (std::size_t i = 0; i < text.size(); ++i)
        m_line += text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) ? 1u : 0u;
    ++m_line;
    m_pos = end + 1;
    const bool first = m_firstLineEnd.empty();
    if (m_buffer[end] == '\r') {
        if (first)
            m_firstLineEnd = "\r";
        if (m_pos < m_buffer.size()) {
            if (m_buffer[m_pos] == '\n') {
                ++m_pos;
                if (first)
                    m_firstLineEnd = "\r\n";
            }
        } else {
            m_skipLf = true;
            m_firstEndPending = first;
        }
    } else if (first) {
        m_firstLineEnd = "\n";
    }
}

bool RecordStream::TakeLastLine(std::string& text, std::size_t& line)
{
    if (!m_eof)
        Ended();
    m_eof = true;
    if (m_pos >= m_buffer.size())
        return false;
    // The last line, without a line end.
    text.assign(m_buffer, m_pos);
    line = m_line;
    m_pos = m_buffer.size();
    return true;
}

bool RecordStream::Next(std::string& text, std::size_t& line, const std::string& source)
{
    // A stop ends the stream between records, never inside one.
    if (m_stop())
        return false;
    // Where the record ends: a line end outside quotes.
    std::size_t scan = m_pos;
    bool quoted = false;
    for (;;) {
        if (m_skipLf && m_pos < m_buffer.size()) {
            PassLfAfterCr();
            scan = m_pos;
        }
        if (const std::size_t end = LineEnd(scan, quoted); end != std::string::npos) {
            TakeRecord(end, text, line);
            return true;
        }
        const std::size_t scanned = m_buffer.size() - m_pos;
        const Filled filled = m_eof ? Filled::End : Fill(source);
        if (filled == Filled::Stopped)
            return false;
        if (filled == Filled::Restarted) {
            scan = 0;
            quoted = false;
            continue;
        }
        if (filled == Filled::End)
            return TakeLastLine(text, line);
        // Fill may have moved what was unread to the front; go on where the
        // scan stopped (the quote state carries over).
        scan = m_pos + scanned;
    }
}
