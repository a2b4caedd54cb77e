#include "runner/Outputs.h"

#include "runner/Descriptor.h"
#include "runner/Error.h"
#include "runner/StandardStreams.h"
#include "runner/Utf8Path.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <streambuf>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#if defined(_WIN32)
#  include <io.h>
#else
#  include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

std::string Reason(int error)
{
    return error != 0 ? std::strerror(error) : "unknown error";
}

// Set by the first write that fails, so that a live run stops reading
// rather than compute for an output that is lost.
std::atomic<bool> g_writeFailed{false};

// `name` cannot be written: a reader that went away (EPIPE) ends the run
// quietly, anything else is a failure with the system's reason.
Error WriteError(const std::string& name, int error)
{
    if (error == EPIPE)
        return Error(ErrorKind::ReaderGone, "cannot write " + name + ": " + Reason(error));
    return Failure("cannot write " + name + ": " + Reason(error));
}

// Writes to a file descriptor through one buffer and keeps the system's
// reason for the first failure.
class DescriptorBuffer : public std::streambuf {
public:
    DescriptorBuffer() { setp(m_buffer.data(), m_buffer.data() + m_buffer.size()); }

    void Attach(int fd) { m_fd = fd; }
    int Failure() const { return m_error; }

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
        while (size > 0) {
            const long n = descriptor::Write(m_fd, data, size);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                m_error = errno;
                g_writeFailed.store(true);
                return false;
            }
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    int m_fd = -1;
    int m_error = 0;
    std::array<char, 1 << 16> m_buffer{};
};

// Temporary files of this process, for the signal handler to remove: a
// fixed table of C strings, since a handler may neither allocate nor lock.
constexpr std::size_t kMaxTemporaries = 16;
std::array<std::atomic<const char*>, kMaxTemporaries> g_temporaries{};

std::atomic<bool> g_graceful{false};
std::atomic<int> g_stopSignal{0};

extern "C" void RemoveTemporariesAndDie(int signal)
{
    int none = 0;
    if (g_graceful.load() && g_stopSignal.compare_exchange_strong(none, signal)) {
#if defined(_WIN32)
        std::signal(signal, RemoveTemporariesAndDie); // Windows resets the handler
#endif
        return;
    }
    for (auto& slot : g_temporaries)
        if (const char* path = slot.load())
            descriptor::Remove(path);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void InstallSignalHandlers()
{
    static const bool installed = [] {
#if defined(_WIN32)
        std::signal(SIGINT, RemoveTemporariesAndDie);
        std::signal(SIGTERM, RemoveTemporariesAndDie);
#else
        struct sigaction action {};
        action.sa_handler = RemoveTemporariesAndDie;
        sigemptyset(&action.sa_mask);
        for (int s : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction old {};
            // A signal the caller chose to ignore stays ignored.
            if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
                continue;
            sigaction(s, &action, nullptr);
        }
#endif
        return true;
    }();
    (void)installed;
}

bool Register(const char* path)
{
    for (auto& slot : g_temporaries) {
        const char* expected = nullptr;
        if (slot.compare_exchange_strong(expected, path))
            return true;
    }
    return false;
}

void Unregister(const char* path)
{
    for (auto& slot : g_temporaries) {
        const char* expected = path;
        slot.compare_exchange_strong(expected, nullptr);
    }
}

// The final target of `path`: symbolic links followed, the path kept as
// written otherwise (a dangling link's target is where the file goes).
fs::path FinalTarget(const std::string& path)
{
    fs::path p = utf8::Path(path);
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        const fs::file_status st = fs::symlink_status(p, error);
        if (!fs::is_symlink(st))
            return p;
        const fs::path to = fs::read_symlink(p, error);
        if (error)
            throw Failure("cannot write '" + path + "': " + error.message());
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    throw Failure("cannot write '" + path + "': too many levels of symbolic links");
}

std::string RandomTag()
{
    static std::mt19937_64 random{std::random_device{}()};
    char tag[17];
    std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(random()));
    return tag;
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
    enum class Kind { StandardOutput, Direct, Replace };

    Kind kind = Kind::Replace;
    std::string option;
    std::string path;      // as the user wrote it
    fs::path target;       // what gets written: links followed
    std::string temporary; // Replace only
    int fd = -1;
    bool registered = false;
    DescriptorBuffer buffer;
    std::ostream stream{&buffer};

    std::string Name() const
    {
        if (kind == Kind::StandardOutput)
            return "standard output";
        return "'" + path + "'";
    }

    ~Entry()
    {
        if (fd >= 0 && kind != Kind::StandardOutput)
            descriptor::Close(fd);
        if (!temporary.empty()) {
            std::error_code ignored;
            fs::remove(utf8::Path(temporary), ignored);
        }
        if (registered)
            Unregister(temporary.c_str());
    }
};

Outputs::Outputs(const std::string& input) : m_input(input)
{
    if (input == "-")
        m_inputIdentity = IdentityOfDescriptor(0);
}

Outputs::~Outputs() = default;

std::ostream& Outputs::Add(const std::string& option, const std::string& path)
{
    auto entry = std::make_unique<Entry>();
    entry->option = option;
    entry->path = path;

    if (path == "-") {
        if (StandardStreamClosed(1))
            throw Failure("cannot write standard output: it is closed; name a file with " +
                          (option == "the CSV output" ? std::string("-o") : option));
        for (const auto& other : m_entries)
            if (other->kind == Entry::Kind::StandardOutput)
                throw UsageError(other->option + " and " + option + " both name standard output");
        entry->kind = Entry::Kind::StandardOutput;
        entry->fd = 1;
        entry->buffer.Attach(entry->fd);
        m_entries.push_back(std::move(entry));
        return m_entries.back()->stream;
    }

    if (const int fd = ClosedStandardStreamNamed(path); fd >= 0)
        throw Failure("cannot write '" + path + "': " + StandardStreamName(fd) + " is closed");
    entry->target = FinalTarget(path);
    std::error_code error;
    const fs::file_status st = fs::status(entry->target, error);
    const bool exists = fs::exists(st);
    if (fs::is_directory(st))
        throw Failure("cannot write '" + path + "': it is a directory");
    const bool replace = !exists || fs::is_regular_file(st);

    // A file is refused as an output when it is the input or another
    // output; devices and FIFOs may well be both.
    if (replace) {
        if (m_input != "-" ? SameFile(entry->target, utf8::Path(m_input))
                           : IdentityOfPath(utf8::Text(entry->target)).SameAs(m_inputIdentity))
            throw UsageError(option + " '" + path + "' is the input file; name another file for the output");
        for (const auto& other : m_entries)
            if (other->kind == Entry::Kind::Replace && SameFile(entry->target, other->target))
                throw UsageError(other->option + " '" + other->path + "' and " + option + " '" + path +
                                 "' name the same file");
    }

    if (!replace) {
        entry->kind = Entry::Kind::Direct;
        entry->fd = descriptor::Open(utf8::Text(entry->target), O_WRONLY);
        if (entry->fd < 0)
            throw Failure("cannot write '" + path + "': " + Reason(errno));
    } else {
#if !defined(_WIN32)
        // Replacing a file the user may not write would undo its protection.
        if (exists && ::access(entry->target.string().c_str(), W_OK) != 0)
            throw Failure("cannot write '" + path + "': " + Reason(errno));
#endif
        const std::string base = utf8::Text(entry->target) + ".tmp-";
        for (int attempt = 0; entry->fd < 0; ++attempt) {
            entry->temporary = base + RandomTag();
            entry->fd = descriptor::Open(entry->temporary, O_WRONLY | O_CREAT | O_EXCL, 0666);
            if (entry->fd < 0 && (errno != EEXIST || attempt > 100)) {
                const int why = errno;
                entry->temporary.clear();
                throw Failure("cannot write '" + path + "': " + Reason(why));
            }
        }
        InstallSignalHandlers();
        entry->registered = Register(entry->temporary.c_str());
        if (exists) {
            // The new file takes the place of the old one with its
            // permissions and, where allowed, its owner.
            fs::permissions(utf8::Path(entry->temporary), st.permissions(), error);
#if !defined(_WIN32)
            struct stat old {};
            if (::stat(entry->target.string().c_str(), &old) == 0 && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()))
                (void)!::fchown(entry->fd, old.st_uid, old.st_gid);
#endif
        }
    }
    entry->buffer.Attach(entry->fd);
    m_entries.push_back(std::move(entry));
    return m_entries.back()->stream;
}

void Outputs::Commit()
{
    for (const auto& e : m_entries) {
        e->stream.flush();
        if (!e->buffer.Drain())
            throw WriteError(e->Name(), e->buffer.Failure());
        if (e->kind != Entry::Kind::StandardOutput) {
            const int fd = e->fd;
            e->fd = -1;
            if (descriptor::Close(fd) != 0)
                throw WriteError(e->Name(), errno);
        }
    }
    for (const auto& e : m_entries) {
        if (e->kind != Entry::Kind::Replace)
            continue;
        if (descriptor::Rename(e->temporary, utf8::Text(e->target)) != 0)
            throw Failure("cannot write " + e->Name() + ": " + Reason(errno));
        Unregister(e->temporary.c_str());
        e->registered = false;
        e->temporary.clear();
    }
}

void StopGracefullyOnSignals()
{
    g_graceful.store(true);
    InstallSignalHandlers();
}

int StopSignal()
{
    return g_stopSignal.load();
}

bool WriteFailed()
{
    return g_writeFailed.load();
}
