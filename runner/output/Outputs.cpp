#include "runner/output/Outputs.h"

#include "runner/platform/Descriptor.h"
#include "runner/system/files/FileAccess.h"
#include "runner/text/Error.h"
#include "runner/platform/StandardStreams.h"
#include "runner/platform/Utf8Path.h"
#include "runner/system/Signals.h"
#include "runner/system/files/TemporaryFile.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <streambuf>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Set by the first write that fails, so that a live run stops reading
// rather than compute for an output that is lost.
std::atomic<bool> g_writeFailed{false};

// `name` cannot be written: a reader that went away (EPIPE) ends the run
// quietly, anything else is a failure with the system's reason.
Error WriteError(const std::string& name, int error)
{
    if (error == EPIPE)
        return Error(ErrorKind::ReaderGone, "cannot write " + name + ": " + SystemReason(error));
    return Failure("cannot write " + name + ": " + SystemReason(error));
}

// Writes to a file descriptor through one buffer and keeps the system's
// reason for the first failure.
class DescriptorBuffer : public std::streambuf {
public:
    DescriptorBuffer() { setp(m_buffer.data(), m_buffer.data() + m_buffer.size()); }

    void Attach(int fd) { m_fd = fd; }
    int Failure() const { return m_error; }
    // Each write ends a line: should the system take only part of one, the
    // file is cut back to the last line end it took.
    void KeepLinesWhole() { m_linesWhole = true; }
    // Called once, after the first bytes are written; its nonzero result is
    // the reason of a failure.
    void OnFirstWrite(std::function<int()> hook) { m_firstWrite = std::move(hook); }

    // Forgets what is buffered and what was written: the descriptor's file
    // starts again empty (the caller empties it).
    void Discard()
    {
        setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
        m_written = 0;
    }

    // Writes what is buffered; false (with Failure() set) when it cannot.
    bool Drain()
    {
        const auto n = static_cast<std::size_t>(pptr() - pbase());
        setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
        return WriteAll(m_buffer.data(), n);
    }

protected:
    int_type overflow(int_type c) override
    {
        if (!Drain())
            return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        const auto room = epptr() - pptr();
        if (n <= room) {
            std::memcpy(pptr(), s, static_cast<std::size_t>(n));
            pbump(static_cast<int>(n));
            return n;
        }
        if (!Drain() || !WriteAll(s, static_cast<std::size_t>(n)))
            return 0;
        return n;
    }

    int sync() override { return Drain() ? 0 : -1; }

private:
    bool WriteAll(const char* data, std::size_t size)
    {
        if (m_error != 0)
            return false;
        std::size_t done = 0;
        while (done < size) {
            const long n = descriptor::Write(m_fd, data + done, size - done);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                m_error = errno;
                g_writeFailed.store(true);
                if (m_linesWhole && done > 0) {
                    std::size_t keep = done;
                    while (keep > 0 && data[keep - 1] != '\n')
                        --keep;
                    (void)descriptor::Truncate(m_fd, m_written + keep);
                }
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        m_written += size;
        if (size > 0 && m_firstWrite) {
            const std::function<int()> first = std::move(m_firstWrite);
            m_firstWrite = nullptr;
            m_error = first();
            if (m_error != 0)
                g_writeFailed.store(true);
            return m_error == 0;
        }
        return true;
    }

    int m_fd = -1;
    int m_error = 0;
    bool m_linesWhole = false;
    unsigned long long m_written = 0;
    std::function<int()> m_firstWrite;
    std::array<char, 1 << 16> m_buffer{};
};

// The final target of `path`: symbolic links followed, the path kept as
// written otherwise (a dangling link's target is where the file goes).
fs::path FinalTarget(const std::string& path)
{
    fs::path p = utf8::Path(path);
    for (int hops = 0; hops < 40; ++hops) {
        if (KindOfPath(utf8::Text(p), Links::Kept) != FileKind::Symlink)
            return p;
        std::error_code error;
        const fs::path to = fs::read_symlink(p, error);
        if (error)
            throw WriteFailure(path, error.message());
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    throw WriteFailure(path, "too many levels of symbolic links");
}

// Two names for one file: the same file on disk, or the same absolute name
// for a file that does not exist yet.
bool SameFile(const fs::path& a, const fs::path& b)
{
    std::error_code error;
    if (fs::equivalent(a, b, error))
        return true;
    const fs::path ca = fs::weakly_canonical(fs::absolute(a), error);
    const fs::path cb = error ? fs::path() : fs::weakly_canonical(fs::absolute(b), error);
    return !error && ca == cb;
}



} // namespace

struct Outputs::Entry {
    // StandardOutput: "-", or a name for another of the caller's
    // descriptors, written through it and never closed.
    enum class Kind { StandardOutput, Direct, Replace };

    Kind kind = Kind::Replace;
    Mode mode = Mode::Whole;
    std::string option;
    std::string path; // as the user wrote it
    int descriptor = -1; // StandardOutput: the one written through
    fs::path target;  // what gets written: links followed
    std::unique_ptr<TemporaryFile> temporary; // Replace only
    FileDescriptor fd; // Direct only: the device, FIFO, socket, or a Growing file once in place
    bool discards = false; // Direct: the null device
    std::optional<Error> placing; // why a Growing file could not take its place
    DescriptorBuffer buffer;
    std::ostream stream{&buffer};

    std::string Name() const
    {
        if (path == "-")
            return "standard output";
        return "'" + path + "'";
    }

    // A new temporary file beside the target, with the target's permission
    // bits and, where allowed, its owner: it is to take the target's place.
    void OpenTemporary()
    {
        temporary = std::make_unique<TemporaryFile>(utf8::Text(target), path);
        const int written = temporary->Fd();
        if (KindOfPath(utf8::Text(target)) != FileKind::Missing)
            TakePermissionsOf(written, temporary->Path(), utf8::Text(target));
        buffer.Attach(written);
    }

    // Writes out what is buffered.
    void Drain()
    {
        stream.flush();
        if (!buffer.Drain())
            throw placing ? *placing : WriteError(Name(), buffer.Failure());
    }

    // The temporary file in the target's place; a signal that comes
    // meanwhile waits.
    void Replace()
    {
        const TerminatingSignalsHeld held;
        temporary->Name();
        temporary->Replace();
    }

    // A Growing file at its first write: it takes the target's place now,
    // and is written there from then on (opened again: the temporary file
    // is closed when it is given its name). 0, or the reason it could not.
    int PlaceGrowing()
    {
        try {
            Replace();
        } catch (const Error& e) {
            placing = e;
            return EIO;
        }
        fd = FileDescriptor(descriptor::Open(utf8::Text(target), O_WRONLY | O_APPEND));
        if (!fd.Valid())
            return errno;
        buffer.Attach(fd.Get());
        kind = Kind::Direct;
        return 0;
    }
};

Outputs::Outputs(const std::string& input) : m_input(input)
{
    m_inputIdentity = input == "-" ? IdentityOfDescriptor(0) : IdentityOfPath(input);
}

Outputs::~Outputs() = default;

std::ostream& Outputs::Add(const std::string& option, const std::string& path, Mode mode)
{
    if (path.empty())
        throw UsageError(option + " needs a file name (or - for standard output), not an empty one");
    auto entry = std::make_unique<Entry>();
    entry->option = option;
    entry->path = path;

    // "-", or a name for one of the caller's descriptors (/dev/stdout,
    // /dev/fd/N): written through that descriptor as the caller set it up,
    // never replaced, so that a file the shell appends to is appended to and
    // a pipe works.
    int descriptorNamed = 1;
    if (path == "-") {
        if (StandardStreamClosed(1))
            throw Failure("cannot write standard output: it is closed; name a file with " +
                          (option == "the CSV output" ? std::string("-o") : option));
    } else {
        if (const int fd = ClosedStandardStreamNamed(path); fd >= 0)
            throw WriteFailure(path, std::string(StandardStreamName(fd)) + " is closed");
        descriptorNamed = descriptor::Named(path);
        if (descriptorNamed >= 0) {
            if (const std::string why = UnfitOutputDescriptor(descriptorNamed); !why.empty())
                throw WriteFailure(path, why);
            const FileKind kind = KindOfPath(path);
            if ((kind == FileKind::Regular || kind == FileKind::Fifo) &&
                IdentityOfDescriptor(descriptorNamed).SameAs(m_inputIdentity))
                throw UsageError(option + " '" + path + "' is the input file; name another file for the output");
        }
    }
    if (descriptorNamed >= 0) {
        for (const auto& other : m_entries)
            if (other->kind == Entry::Kind::StandardOutput && other->descriptor == descriptorNamed)
                throw UsageError(other->option + " and " + option + " both name " +
                                 (descriptorNamed <= 2 ? std::string(StandardStreamName(descriptorNamed))
                                                       : "descriptor " + std::to_string(descriptorNamed)));
        entry->kind = Entry::Kind::StandardOutput;
        entry->descriptor = descriptorNamed;
        entry->buffer.Attach(descriptorNamed);
        m_entries.push_back(std::move(entry));
        return m_entries.back()->stream;
    }

    entry->target = FinalTarget(path);
    const FileKind kind = KindOfPath(utf8::Text(entry->target));
    if (kind == FileKind::Directory)
        throw WriteFailure(path, "it is a directory");
    const bool replace = kind == FileKind::Missing || kind == FileKind::Regular;

    // A file is refused as an output when it is the input or another
    // output; a device may well be both (a terminal), but a FIFO that is the
    // input would wait in open() for ever for a writer that is itself.
    if (replace) {
        if (m_input != "-" ? SameFile(entry->target, utf8::Path(m_input))
                           : IdentityOfPath(utf8::Text(entry->target)).SameAs(m_inputIdentity))
            throw UsageError(option + " '" + path + "' is the input file; name another file for the output");
        for (const auto& other : m_entries)
            if (other->kind == Entry::Kind::Replace && SameFile(entry->target, other->target))
                throw UsageError(other->option + " '" + other->path + "' and " + option + " '" + path +
                                 "' name the same file");
    } else if (kind == FileKind::Fifo && IdentityOfPath(utf8::Text(entry->target)).SameAs(m_inputIdentity)) {
        throw UsageError(option + " '" + path + "' is the FIFO the input is read from; name another file for the output");
    }

    if (!replace) {
        entry->kind = Entry::Kind::Direct;
        if (kind == FileKind::Socket) {
            entry->fd = FileDescriptor(ConnectSocket(utf8::Text(entry->target)));
            if (!entry->fd.Valid())
                throw WriteFailure(path, "cannot connect to the socket: " + SystemReason(errno));
        } else {
            entry->fd = FileDescriptor(descriptor::Open(utf8::Text(entry->target), O_WRONLY));
            entry->discards = entry->fd.Valid() && descriptor::IsNullDevice(entry->fd.Get());
        }
        if (!entry->fd.Valid())
            throw WriteFailure(path, errno);
        entry->buffer.Attach(entry->fd.Get());
    } else {
        // Replacing a file the user may not write would undo its protection.
        if (kind == FileKind::Regular && !MayWrite(utf8::Text(entry->target)))
            throw WriteFailure(path, errno);
        entry->mode = mode;
        entry->OpenTemporary();
        if (mode == Mode::Growing) {
            entry->buffer.KeepLinesWhole();
            entry->buffer.OnFirstWrite([e = entry.get()] { return e->PlaceGrowing(); });
        }
    }
    m_entries.push_back(std::move(entry));
    return m_entries.back()->stream;
}

void Outputs::Commit()
{
    for (const auto& e : m_entries)
        e->Drain();
    // The set is replaced whole: a signal that comes now is acted on once
    // every file is in place, so a new CSV never stands beside an old chart.
    // Names are given first, since that can fail; the renames that follow
    // are within each folder. A Growing file never written leaves the old
    // file as it was.
    const TerminatingSignalsHeld held;
    for (const auto& e : m_entries) {
        if (e->kind == Entry::Kind::Replace) {
            if (e->mode == Mode::Whole)
                e->temporary->Name();
        } else if (e->fd.Valid()) {
            if (e->fd.Close() != 0)
                throw WriteError(e->Name(), errno);
        }
    }
    for (const auto& e : m_entries)
        if (e->kind == Entry::Kind::Replace && e->mode == Mode::Whole)
            e->temporary->Replace();
}

bool Outputs::Rewindable(const std::ostream& out) const
{
    for (const auto& e : m_entries)
        if (&e->stream == &out)
            return (e->kind == Entry::Kind::Replace && e->mode == Mode::Whole) ||
                   (e->kind == Entry::Kind::Direct && e->discards);
    return false;
}

void Outputs::Rewind(std::ostream& out)
{
    for (const auto& e : m_entries) {
        if (&e->stream != &out)
            continue;
        e->buffer.Discard();
        if (e->kind == Entry::Kind::Replace) {
            const int fd = e->temporary->Fd();
            if (descriptor::Truncate(fd, 0) != 0 || descriptor::Seek(fd, 0) != 0)
                throw WriteError(e->Name(), errno);
        }
    }
}

bool Outputs::Refreshable(const std::ostream& out) const
{
    for (const auto& e : m_entries)
        if (&e->stream == &out)
            return e->kind == Entry::Kind::Replace && e->mode == Mode::Whole;
    return false;
}

void Outputs::Refresh(std::ostream& out)
{
    if (!Refreshable(out))
        return;
    for (const auto& e : m_entries) {
        if (&e->stream != &out)
            continue;
        e->Drain();
        e->Replace();
        e->OpenTemporary();
        e->stream.clear();
    }
}

bool WriteFailed()
{
    return g_writeFailed.load();
}
