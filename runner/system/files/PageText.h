#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// An input's text, owned once: a string, or (ReadPlainFile) whole pages the
// program maps for itself, which can be given back to the system once a
// reader has gone past them and had again from the file they came from.
// Nothing else is ever mapped: a file mapped itself would kill the run with
// SIGBUS when another program truncates it.
class PageText {
public:
    PageText();
    PageText(std::string text); // NOLINT: text from anywhere is text
    PageText(const char* text) : PageText(std::string(text)) {}
    PageText(PageText&& other) noexcept;
    PageText& operator=(PageText&& other) noexcept;
    PageText(const PageText&) = delete;
    PageText& operator=(const PageText&) = delete;
    ~PageText();

    // A regular file read whole from `fd` (where it stands: its start) into
    // pages of the program's own, which `path` can fill again as long as it
    // names the same file, unchanged (device, inode, size, modification
    // time). Empty (nothing read, `fd` where it was) where that cannot be:
    // not a regular file, or a system without such pages (Windows), or a
    // file that grows while it is read. Throws ReadError naming `source`.
    static PageText ReadPlainFile(int fd, const std::string& path, const std::string& source);

    const char* data() const;
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    operator std::string_view() const { return {data(), m_size}; } // NOLINT

    // Whether ReleaseBefore gives anything back (pages that can be filled
    // again), and whether any page is given back now.
    bool Releasable() const;
    bool Released() const { return m_released > 0; }
    // The whole pages before byte `end` go back to the system (they read as
    // zeros until Restore). Nothing happens to text that cannot be had again.
    void ReleaseBefore(std::size_t end);
    // Every page holds the text again, read from the file; throws ReadError
    // when the file is no longer the one read.
    void Restore();

private:
    struct Pages;
    std::string m_string;
    std::unique_ptr<Pages> m_pages;
    std::size_t m_size = 0;
    std::size_t m_released = 0;
};
