#pragma once

// A folder of a test's own at a short, plain path that any user may enter,
// for what cannot take the checkout's own path, which may be long, hold
// spaces and letters outside ASCII, and lie under a folder only its owner
// may enter (mode 700, or /root):
// - the loader splits LD_PRELOAD at spaces and colons, with no escape;
// - a socket's address holds at most 107 bytes;
// - a run as another user cannot reach what lies under such a folder.
// Made under $TMPDIR where that path fits, else under /tmp, /var/tmp or
// /dev/shm; removed with everything in it when the object goes.

#if !defined(_WIN32)

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host_run {

class OpenFolder {
public:
    OpenFolder()
    {
        std::vector<std::filesystem::path> bases;
        if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0')
            bases.emplace_back(tmp);
        for (const char* base : {"/tmp", "/var/tmp", "/dev/shm"})
            bases.emplace_back(base);
        for (const auto& base : bases) {
            if (!Fits(base))
                continue;
            std::string name = (base / "sar-XXXXXX").string();
            if (::mkdtemp(name.data()) == nullptr)
                continue;
            m_path = name;
            std::filesystem::permissions(m_path, std::filesystem::perms(0755));
            return;
        }
    }

    ~OpenFolder()
    {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }

    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    // Empty where no candidate fits (the test then fails saying so).
    const std::filesystem::path& Path() const { return m_path; }

    // `file` copied in, readable and runnable by anyone.
    std::filesystem::path Copy(const std::filesystem::path& file) const
    {
        const std::filesystem::path copy = m_path / file.filename();
        std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(copy, std::filesystem::perms(0755));
        return copy;
    }

private:
    // Short and plain, and every folder on the way open to others.
    static bool Fits(const std::filesystem::path& base)
    {
        const std::string text = base.string();
        if (!base.is_absolute() || text.size() > 48)
            return false;
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte <= ' ' || byte == ':' || byte >= 0x7f)
                return false;
        }
        for (std::filesystem::path p = base;; p = p.parent_path()) {
            struct stat st {};
            if (::stat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & S_IXOTH) == 0)
                return false;
            if (p == p.root_path() || p.parent_path() == p)
                break;
        }
        return ::access(text.c_str(), W_OK | X_OK) == 0;
    }

    std::filesystem::path m_path;
};

// How a test runs plugin-host as an ordinary user, who may not write what
// the user does not own. Not root: the tests' own user, on the built
// program. Root: nobody (through setpriv), on a copy of the program and the
// libraries beside it in `folder`. `skip` says why neither can be had.
struct OrdinaryUser {
    std::string prefix; // put before the program's quoted path in a shell command
    std::filesystem::path program;
    std::string skip;
};

inline OrdinaryUser AsOrdinaryUser(const OpenFolder& folder, const std::filesystem::path& program)
{
    if (::geteuid() != 0)
        return {"", program, ""};
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr || nobody->pw_uid == 0)
        return {"", program, "running as root, and there is no user 'nobody' to run the case as"};
    if (std::system("command -v setpriv > /dev/null 2>&1") != 0)
        return {"", program, "running as root, and there is no setpriv to run the case as 'nobody'"};
    if (folder.Path().empty())
        return {"", program, "no folder that nobody may enter"};
    for (const auto& e : std::filesystem::directory_iterator(program.parent_path()))
        if (e.path() == program || e.path().extension() == ".so")
            folder.Copy(e.path());
    const std::string at = folder.Path().string(); // plain: no quotes needed
    return {"setpriv --reuid=" + std::to_string(nobody->pw_uid) + " --regid=" + std::to_string(nobody->pw_gid) +
                " --clear-groups env LD_LIBRARY_PATH=" + at + " ",
            folder.Path() / program.filename(), ""};
}

#if defined(SAR_FS_SHIM)
// The file system shim as LD_PRELOAD can name it: a copy in a folder of
// its own, made once and kept for the test program's life.
inline const std::string& PreloadedShim()
{
    static const OpenFolder folder;
    static const std::string path = folder.Path().empty() ? std::string(SAR_FS_SHIM) : folder.Copy(SAR_FS_SHIM).string();
    return path;
}
#endif

} // namespace host_run

#endif
