#include "runner/RecordStream.h"

#include "runner/Error.h"

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

RecordStream::RecordStream(int fd, const std::string& source, bool follow, bool (*stop)(),
                           std::function<void()> beforeWait)
    : m_bytes(fd, source, follow), m_follow(follow), m_stop(stop), m_beforeWait(std::move(beforeWait))
{
}

RecordStream::Filled RecordStream::Fill(const std::string& source)
{
    if (m_pos > 0 && m_pos == m_buffer.size()) {
        m_buffer.clear();
        m_pos = 0;
    }
    if (m_beforeWait)
        m_beforeWait();
    char chunk[1 << 16];
    for (;;) {
        if (m_stop())
            return Filled::Stopped;
        const long n = m_bytes.Read(chunk, sizeof chunk);
        if (n > 0) {
            // Keep what is unread, drop what was handed over.
            if (m_pos > 0) {
                m_buffer.erase(0, m_pos);
                m_pos = 0;
            }
            m_buffer.append(chunk, static_cast<std::size_t>(n));
            return Filled::Data;
        }
        if (n < 0) {
            if (errno == EINTR)
                continue; // a signal: the stop check decides
            throw ReadError(source, errno);
        }
        if (!m_follow)
            return Filled::End;
        // Following a file: wait for more, as tail -f does.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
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
            if (m_buffer[m_pos] == '\n') {
                ++m_pos;
                if (m_firstEndPending)
                    m_firstLineEnd = "\r\n";
            }
            m_firstEndPending = false;
            m_skipLf = false;
            scan = m_pos;
        }
        std::size_t end = std::string::npos;
        for (std::size_t i = scan; i < m_buffer.size(); ++i) {
            const char c = m_buffer[i];
            if (c == '"')
                quoted = !quoted;
            else if (!quoted && (c == '\n' || c == '\r')) {
                end = i;
                break;
            }
        }
        if (end != std::string::npos) {
            text.assign(m_buffer, m_pos, end - m_pos);
            line = m_line;
            for (char c : text)
                m_line += c == '\n' ? 1u : 0u;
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
            return true;
        }
        const std::size_t scanned = m_buffer.size() - m_pos;
        const Filled filled = m_eof ? Filled::End : Fill(source);
        if (filled == Filled::Stopped)
            return false;
        if (filled == Filled::End) {
            m_eof = true;
            if (m_pos >= m_buffer.size())
                return false;
            // The last line, without a line end.
            text.assign(m_buffer, m_pos);
            line = m_line;
            m_pos = m_buffer.size();
            return true;
        }
        // Fill may have moved what was unread to the front; go on where the
        // scan stopped (the quote state carries over).
        scan = m_pos + scanned;
    }
}
