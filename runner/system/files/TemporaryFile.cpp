/*
 * Writes a new file in the target's folder, so that a rename can put it in place. The constructor
 * tries an unnamed file first where the system has them, then a named one. The caller writes
 * through Fd(), calls Name() to name and close the file, and then Replace(). m_path is the state
 * the steps share: while it is set, the destructor has a file to remove, and Forget clears it once
 * the target is replaced.
 */
#include "runner/system/files/TemporaryFile.h"

#include "runner/platform/Descriptor.h"
#include "runner/text/Error.h"
#include "runner/system/Signals.h"
#include "runner/platform/Utf8Path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#if defined(_WIN32)
#  include <io.h>
#else
#  include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

std::string RandomTag()
{
    static std::mt19937_64 random{std::random_device{}()};
    // Sixteen hex digits and the closing NUL; 255 becomes 00000000000000ff.
    char tag[17];
    std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(random()));
    return tag;
}

std::string FolderOf(const std::string& target)
{
    const fs::path folder = utf8::Path(target).parent_path();
    // A bare name such as out.txt has no parent path, and its folder is the current one.
    return folder.empty() ? std::string(".") : utf8::Text(folder);
}

// The reason a new file cannot be made beside `target`: the folder, where
// it is the folder that refuses.
Error CreateFailure(const std::string& shown, const std::string& target, int error)
{
    std::string why = SystemReason(error);
    if (error == EACCES || error == EPERM || error == EROFS)
        why = "the folder '" + FolderOf(target) + "' does not allow a new file in it (" + why + ")";
    return WriteFailure(shown, why);
}

#if defined(__linux__) && defined(O_TMPFILE)
std::string ProcPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

// An unnamed file in the folder of `target`, or -1: errno EOPNOTSUPP and
// the like where the file system (or the system) has no such files, or where
// there is no way to name it later.
FileDescriptor OpenUnnamed(const std::string& target)
{
    FileDescriptor fd(::open(FolderOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (!fd.Valid())
        return fd;
    // Naming it goes through /proc (linkat with AT_EMPTY_PATH needs a
    // privilege): without /proc, a named file.
    if (::access(ProcPath(fd.Get()).c_str(), F_OK) != 0) {
        fd.Close();
        // Set after Close, which may change errno, and to a value NoUnnamedFiles accepts, so the
        // constructor goes on to a named file.
        errno = EOPNOTSUPP;
    }
    return fd;
}

// Tells a missing feature from a real refusal. EISDIR is what a kernel that does not know
// O_TMPFILE answers, as it sees a folder opened for writing. An error not listed, such as EACCES,
// ends the constructor.
bool NoUnnamedFiles(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}
#endif

} // namespace

TemporaryFile::TemporaryFile(const std::string& target, const std::string& shown) : m_target(target), m_shown(shown)
{
    HandleTerminatingSignals();
#if defined(__linux__) && defined(O_TMPFILE)
    m_fd = OpenUnnamed(target);
    if (m_fd.Valid())
        return;
    if (!NoUnnamedFiles(errno))
        throw CreateFailure(shown, target, errno);
#endif
    const std::string base = target + ".tmp-";
    for (int attempt = 0; !m_fd.Valid(); ++attempt) {
        m_path = base + RandomTag();
        m_fd = FileDescriptor(descriptor::Open(m_path, O_WRONLY | O_CREAT | O_EXCL, 0666));
        // Only a name already taken is worth another try, and 102 of those in a row end the loop.
        if (!m_fd.Valid() && (errno != EEXIST || attempt > 100)) {
            const int why = errno;
            m_path.clear();
            throw CreateFailure(shown, target, why);
        }
    }
    m_registered = RegisterTemporary(m_path.c_str());
}

TemporaryFile::~TemporaryFile()
{
    // Closed before it is removed, as Windows may refuse to remove an open file. An unnamed file
    // is gone with this close.
    m_fd.Close();
    if (!m_path.empty())
        descriptor::Remove(m_path.c_str());
    Forget();
}

void TemporaryFile::Forget()
{
    // Unregistering needs the name, so m_path is cleared after it.
    if (m_registered)
        UnregisterTemporary(m_path.c_str());
    m_registered = false;
    m_path.clear();
}

void TemporaryFile::Name()
{
#if defined(__linux__) && defined(O_TMPFILE)
    if (m_path.empty() && m_fd.Valid()) {
        // This name works only while m_fd is open, so the file is linked first and closed below.
        const std::string from = ProcPath(m_fd.Get());
        for (int attempt = 0; m_path.empty(); ++attempt) {
            std::string to = m_target + ".tmp-" + RandomTag();
            if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                m_path = std::move(to);
                m_registered = RegisterTemporary(m_path.c_str());
            } else if (errno != EEXIST || attempt > 100) {
                throw WriteFailure(m_shown, errno);
            }
        }
    }
#endif
    // Some file systems report a failed write only at close. Throwing here keeps the incomplete
    // file from reaching Replace, and the destructor removes it.
    if (m_fd.Close() != 0)
        throw WriteFailure(m_shown, errno);
}

void TemporaryFile::Replace()
{
    if (descriptor::Rename(m_path, m_target) != 0)
        throw WriteFailure(m_shown, "the finished file cannot be renamed over it (" + SystemReason(errno) + ")");
    // The temporary name no longer exists, so the destructor must not try to remove it.
    Forget();
}
