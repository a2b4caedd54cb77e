/*
 * Holds text in a string or in anonymous pages filled from a file, behind one pointer and size.
 * ReadPlainFile maps the pages, has ReadWhole fill them and records which file they came from; an
 * empty result leaves the reading to the caller, while a refused read throws. ReleaseBefore gives
 * pages back from the front, and m_released counts those bytes, a whole number of pages. Restore
 * must run before they are read again, and accepts only a file that Same still recognises.
 */
#include "runner/system/files/PageText.h"

#include "runner/system/ParallelFor.h"

#include "runner/platform/Descriptor.h"
#include "runner/system/Cores.h"
#include "runner/text/Error.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#if !defined(_WIN32)
#  include <sys/mman.h>
#  include <unistd.h>
#endif

struct PageText::Pages {
    char* base = nullptr;
    // Rounded up from the text's size, and the length munmap needs; the bytes past the text stay
    // zero.
    std::size_t length = 0; // mapped: whole pages
    std::string path;
    std::string source;
    // What the file was when read, to tell it is the same one when it is
    // read again.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    long long size = 0;
    long long modifiedSeconds = 0;
    long long modifiedNanoseconds = 0;

    // Runs through the unique_ptr, so a throw or an early return in ReadPlainFile unmaps the pages
    // too.
    ~Pages()
    {
#if !defined(_WIN32)
        if (base != nullptr)
            ::munmap(base, length);
#endif
    }
};

#if !defined(_WIN32)
namespace {

std::size_t PageSize()
{
    static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

bool Same(const descriptor::FileStatus& st, std::uint64_t device, std::uint64_t inode, long long size,
          long long seconds, long long nanoseconds)
{
    return st.device == device && st.inode == inode && st.size == size && st.modifiedSeconds == seconds &&
           st.modifiedNanoseconds == nanoseconds;
}

// Reads up to `size` bytes from `fd` into `into`: the number read (less at
// the end of the file), or -1 with errno.
long long ReadUpTo(int fd, char* into, std::size_t size)
{
    std::size_t have = 0;
    // A read may give less than asked, so only 0 means the end; after EINTR the same bytes are
    // asked for again.
    while (have < size) {
        const long n = descriptor::Read(fd, into + have, size - have);
        if (n > 0)
            have += static_cast<std::size_t>(n);
        else if (n == 0)
            break;
        else if (errno != EINTR)
            return -1;
    }
    return static_cast<long long>(have);
}

// Reads the first `size` bytes of `fd` into `into`, a part on each of up to
// eight threads: a file in the page cache is copied at memory speed, and one
// thread alone leaves cores idle while the pages are made and filled. The
// descriptor is left at `size`. 1: read whole; 0: the file ended sooner (it
// shrank meanwhile); -1 with errno.
int ReadWhole(int fd, char* into, std::size_t size)
{
    constexpr std::size_t kLeast = std::size_t{8} << 20; // less is not worth a thread
    // One thread for each 8 MiB begun: 20 MiB gives (20 + 8) / 8, rounded down to 3, if there are
    // that many cores. Up to 8 MiB the calling thread reads alone.
    const std::size_t threads = std::min<std::size_t>({UsableCores(), 8, (size + kLeast - 1) / kLeast});
    if (threads <= 1) {
        const long long have = ReadUpTo(fd, into, size);
        return have < 0 ? -1 : static_cast<std::size_t>(have) == size ? 1 : 0;
    }
    // A whole number of pages, so that no two threads fill the same page, and more than size /
    // threads, so that the parts never outnumber the threads. With 20 MiB, 3 threads and pages of
    // 4096, a part is 1707 pages, and three of them cover the file.
    const std::size_t part = (size / threads + PageSize()) / PageSize() * PageSize();
    std::atomic<bool> ended{false};
    std::atomic<int> failure{0};
    const auto read = [&](std::size_t begin) {
        const std::size_t end = std::min(size, begin + part);
        // Every thread looks at both flags before each read, so an end or an error met by one
        // stops the others early.
        for (std::size_t at = begin; at < end && !ended && failure == 0;) {
            const ssize_t n = ::pread(fd, into + at, end - at, static_cast<off_t>(at));
            if (n > 0)
                at += static_cast<std::size_t>(n);
            else if (n == 0)
                ended = true;
            else if (errno != EINTR)
                failure = errno;
        }
    };
    const std::size_t parts = (size + part - 1) / part;
    ParallelFor(static_cast<unsigned>(threads), parts, [&](std::size_t k, bool) { read(k * part); });
    // The error was met on whichever thread read that part, and errno belongs to a thread, so it
    // is carried over to the caller's here.
    if (failure != 0) {
        errno = failure;
        return -1;
    }
    if (ended)
        return 0;
    // pread does not move the descriptor, yet the caller goes on to look for a byte after the last
    // one read.
    return ::lseek(fd, static_cast<off_t>(size), SEEK_SET) == static_cast<off_t>(size) ? 1 : -1;
}

} // namespace
#endif

PageText::PageText() = default;

// m_size is taken from m_string after the move, which works because m_string is declared first.
PageText::PageText(std::string text) : m_string(std::move(text)), m_size(m_string.size()) {}

PageText::PageText(PageText&& other) noexcept
    : m_string(std::move(other.m_string)), m_pages(std::move(other.m_pages)), m_size(other.m_size),
      m_released(other.m_released)
{
    // A moved-from string may hold anything, so it is cleared to agree with the size of 0. Mapped
    // text keeps its address through a move, but a short string may not, so views taken earlier
    // must not be relied on.
    other.m_string.clear();
    other.m_size = 0;
    other.m_released = 0;
}

PageText& PageText::operator=(PageText&& other) noexcept
{
    // Assigned to itself, the text would be cleared by the lines below.
    if (this != &other) {
        m_string = std::move(other.m_string);
        m_pages = std::move(other.m_pages);
        m_size = other.m_size;
        m_released = other.m_released;
        other.m_string.clear();
        other.m_size = 0;
        other.m_released = 0;
    }
    return *this;
}

// Defined here because the unique_ptr can delete Pages only where that type is complete.
PageText::~PageText() = default;

const char* PageText::data() const
{
    // Go by size(), not by a closing NUL: a file that fills its last page exactly has none after
    // it.
    return m_pages ? m_pages->base : m_string.data();
}

bool PageText::Releasable() const
{
    return m_pages != nullptr;
}

PageText PageText::ReadPlainFile(int fd, const std::string& path, const std::string& source)
{
#if defined(_WIN32)
    (void)fd;
    (void)path;
    (void)source;
    return {};
#else
    descriptor::FileStatus st;
    if (descriptor::StatusOf(fd, st) != 0)
        throw ReadError(source, errno);
    // A size of 0 is left to the caller as well, since some files, such as those in /proc, report
    // 0 and still have text. The offset must be 0 because both ReadWhole and Restore count from
    // the file's start.
    if (!st.regular || st.size <= 0 || ::lseek(fd, 0, SEEK_CUR) != 0)
        return {};
    const auto size = static_cast<std::size_t>(st.size);
    auto pages = std::make_unique<Pages>();
    // With pages of 4096, a file of 10000 bytes gets 12288.
    pages->length = (size + PageSize() - 1) / PageSize() * PageSize();
    void* mapped = ::mmap(nullptr, pages->length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return {};
    pages->base = static_cast<char*>(mapped);
    const int whole = ReadWhole(fd, pages->base, size);
    if (whole < 0)
        throw ReadError(source, errno);
    if (whole == 0) {
        // Shrinking while read: the usual reading takes what there is.
        if (::lseek(fd, 0, SEEK_SET) != 0)
            throw ReadError(source, errno);
        return {};
    }
    const auto have = static_cast<long long>(size);
    {
        // One byte more than the size reported at first shows whether the file has grown.
        char more = 0;
        const long long extra = ReadUpTo(fd, &more, 1);
        if (extra < 0)
            throw ReadError(source, errno);
        if (extra > 0) {
            // Growing while read: the usual reading takes it to its end.
            if (::lseek(fd, 0, SEEK_SET) != 0)
                throw ReadError(source, errno);
            return {};
        }
    }
    descriptor::FileStatus after;
    if (descriptor::StatusOf(fd, after) != 0)
        throw ReadError(source, errno);
    pages->path = path;
    pages->source = source;
    pages->device = after.device;
    pages->inode = after.inode;
    // The count read, not the size in the later status: if the file grows between the two, Restore
    // finds a difference and refuses.
    pages->size = have;
    pages->modifiedSeconds = after.modifiedSeconds;
    pages->modifiedNanoseconds = after.modifiedNanoseconds;
    PageText text;
    text.m_size = static_cast<std::size_t>(have);
    text.m_pages = std::move(pages);
    return text;
#endif
}

void PageText::ReleaseBefore(std::size_t end)
{
#if defined(_WIN32)
    (void)end;
#else
    if (!m_pages)
        return;
    // Rounded down, so a last page only partly filled is never given back. With 10000 bytes and
    // pages of 4096, an end of 9000 releases 8192, and a later end of 9500 nothing more.
    const std::size_t upTo = std::min(end, m_size) / PageSize() * PageSize();
    if (upTo <= m_released)
        return;
    // Only a hint to the system: should it refuse, the pages simply stay.
    if (::madvise(m_pages->base + m_released, upTo - m_released, MADV_DONTNEED) == 0)
        m_released = upTo;
#endif
}

void PageText::Restore()
{
#if !defined(_WIN32)
    if (!m_pages || m_released == 0)
        return;
    const Pages& p = *m_pages;
    const std::string changed = "it changed while plugin-host ran, and its text is needed again to write the output; "
                                "run again once nothing writes to it";
    const FileDescriptor fd(descriptor::Open(p.path, O_RDONLY));
    if (!fd.Valid())
        throw ReadError(p.source, errno);
    descriptor::FileStatus st;
    if (descriptor::StatusOf(fd.Get(), st) != 0)
        throw ReadError(p.source, errno);
    if (!Same(st, p.device, p.inode, p.size, p.modifiedSeconds, p.modifiedNanoseconds))
        throw ReadError(p.source, changed);
    // Only the front was given back, so reading from the start of a newly opened file up to
    // m_released fills exactly that.
    const long long have = ReadUpTo(fd.Get(), p.base, m_released);
    if (have < 0)
        throw ReadError(p.source, errno);
    // Looked at again, because the file may have been written to while it was read.
    if (descriptor::StatusOf(fd.Get(), st) != 0)
        throw ReadError(p.source, errno);
    if (static_cast<std::size_t>(have) != m_released ||
        !Same(st, p.device, p.inode, p.size, p.modifiedSeconds, p.modifiedNanoseconds))
        throw ReadError(p.source, changed);
    // Reset only now: after a throw, Released() still says that the text is not whole.
    m_released = 0;
#endif
}
