// KindOfPath: what each output and the input's name are asked before they
// are opened (a directory refused, a regular file replaced, a FIFO or a
// device written through, a socket connected to, a link followed).

#include "runner/platform/FileIdentity.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#if !defined(_WIN32)
#include "tests/support/OpenFolder.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

// A folder of the test's own under the temporary folder, at a name no other
// run takes, removed with what it holds.
class Scratch {
public:
    Scratch()
    {
        std::random_device random;
        do
            m_path = fs::temp_directory_path() / ("file-kind-" + std::to_string(random()));
        while (!fs::create_directory(m_path));
    }
    ~Scratch()
    {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    std::string Name(const std::string& leaf) const { return (m_path / fs::path(std::u8string(leaf.begin(), leaf.end()))).string(); }

private:
    fs::path m_path;
};

TEST(FileKind, EachKindOfName)
{
    const Scratch scratch;
    const std::string file = scratch.Name("prices été.csv");
    std::ofstream(fs::path(std::u8string(file.begin(), file.end()))) << "Date,High,Low\n";
    const std::string folder = scratch.Name("a folder");
    fs::create_directory(fs::path(std::u8string(folder.begin(), folder.end())));

    struct Case {
        const char* what;
        std::string path;
        Links links;
        FileKind kind;
    };
    std::vector<Case> cases = {
        {"a regular file", file, Links::Followed, FileKind::Regular},
        {"a folder", folder, Links::Followed, FileKind::Directory},
        {"nothing there", scratch.Name("none.csv"), Links::Followed, FileKind::Missing},
        {"under a regular file", file + "/x.csv", Links::Followed, FileKind::Missing},
        {"an empty name", "", Links::Followed, FileKind::Missing},
    };
#if !defined(_WIN32)
    const std::string link = scratch.Name("link to it");
    fs::create_symlink(fs::path(std::u8string(file.begin(), file.end())), fs::path(std::u8string(link.begin(), link.end())));
    const std::string dangling = scratch.Name("dangling");
    fs::create_symlink("nowhere.csv", dangling);
    const std::string fifo = scratch.Name("a fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    cases.push_back({"a link, followed", link, Links::Followed, FileKind::Regular});
    cases.push_back({"a link, kept", link, Links::Kept, FileKind::Symlink});
    cases.push_back({"a dangling link, followed", dangling, Links::Followed, FileKind::Missing});
    cases.push_back({"a dangling link, kept", dangling, Links::Kept, FileKind::Symlink});
    cases.push_back({"a regular file, links kept", file, Links::Kept, FileKind::Regular});
    cases.push_back({"a FIFO", fifo, Links::Followed, FileKind::Fifo});
    cases.push_back({"a device", "/dev/null", Links::Followed, FileKind::Other});
#endif
    for (const Case& c : cases)
        EXPECT_EQ(KindOfPath(c.path, c.links), c.kind) << c.what << ": " << c.path;
}

#if !defined(_WIN32)
TEST(FileKind, ASocket)
{
    // A socket's address holds about 107 bytes: bound in a short folder.
    const host_run::OpenFolder folder;
    const std::string path = (folder.Path() / "s").string();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(KindOfPath(path), FileKind::Socket);
    ::close(fd);
}
#endif

} // namespace
