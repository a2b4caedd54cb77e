// The live reader's records, RecordStream called directly on real pipes
// and files: records across reads, quoted line breaks, the line numbers and
// the first line end of LF, CRLF and CR text, a CRLF split between two
// reads, the stop; and, following a file, what it does when the file grows,
// is truncated, replaced, deleted, or its name comes to designate a FIFO.
// Each change is made when the stream is about to wait (its beforeRead
// hook), so every case runs the same way each time.

#include "runner/input/live/RecordStream.h"
#include "runner/text/Error.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#  include <fcntl.h>
#  include <sys/stat.h>
#  include <unistd.h>
#endif

namespace {

#if !defined(_WIN32)

namespace fs = std::filesystem;

struct Record {
    std::string text;
    std::size_t line;
    bool operator==(const Record&) const = default;
};

void PrintTo(const Record& r, std::ostream* os)
{
    *os << r.line << ":" << ::testing::PrintToString(r.text);
}

// The steps a case takes, one each time the stream is about to wait; once
// they are all taken, the next wait stops the stream.
struct Script {
    std::vector<std::function<void()>> steps;
    std::size_t next = 0;
    bool done = false;
    std::size_t waits = 0;

    RecordStream::BeforeWait Hook()
    {
        return [this](bool mayWait) {
            if (mayWait) {
                ++waits;
                if (next < steps.size())
                    steps[next++]();
                else
                    done = true;
            }
            return std::chrono::milliseconds(5);
        };
    }
};

struct Read {
    std::vector<Record> records;
    std::vector<std::string> warnings;
    std::string error;
    std::string firstLineEnd;
    std::size_t restarts = 0;
};

Read ReadAll(int fd, Script& script, Following follow = {})
{
    Read read;
    follow.warn = [&read](const std::string& w) { read.warnings.push_back(w); };
    RecordStream stream(fd, "feed.csv", follow, [&script] { return script.done; }, script.Hook());
    try {
        std::string text;
        std::size_t line = 0;
        while (stream.Next(text, line, "feed.csv"))
            read.records.push_back({text, line});
    } catch (const Error& e) {
        read.error = e.what();
    }
    read.firstLineEnd = std::string(stream.FirstLineEnd());
    read.restarts = stream.Restarts();
    return read;
}

// A pipe whose writer writes one chunk each time the stream waits, then
// closes it. The first chunk has four bytes at least: the stream waits for
// four to tell a compressed input from text.
Read ReadPipe(const std::vector<std::string>& chunks)
{
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    Script script;
    for (const std::string& chunk : chunks)
        script.steps.push_back([fd = fds[1], chunk] { EXPECT_EQ(::write(fd, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size())); });
    script.steps.push_back([fd = fds[1]] { ::close(fd); });
    Read read = ReadAll(fds[0], script);
    ::close(fds[0]);
    return read;
}

TEST(RecordStream, RecordsOfAPipe)
{
    struct Case {
        const char* what;
        std::vector<std::string> chunks;
        std::vector<Record> records;
        std::string firstLineEnd;
    };
    const std::vector<Case> cases = {
        {"LF", {"a,b\nc,d\n"}, {{"a,b", 1}, {"c,d", 2}}, "\n"},
        {"CRLF", {"a\r\nb\r\n"}, {{"a", 1}, {"b", 2}}, "\r\n"},
        {"CR", {"a\rb\r"}, {{"a", 1}, {"b", 2}}, "\r"},
        {"a CRLF split between reads", {"abcd\r", "\nb\n"}, {{"abcd", 1}, {"b", 2}}, "\r\n"},
        {"a CR, then a line", {"abcd\r", "b\n"}, {{"abcd", 1}, {"b", 2}}, "\r"},
        {"a record across reads", {"2024-01-", "02,1", "2,9\n"}, {{"2024-01-02,12,9", 1}}, "\n"},
        {"the last line without its end", {"a\nbcd"}, {{"a", 1}, {"bcd", 2}}, "\n"},
        {"blank lines kept as records, counted", {"a\n\nb\n"}, {{"a", 1}, {"", 2}, {"b", 3}}, "\n"},
        {"a quoted line break", {"\"x\ny\",1\nz\n"}, {{"\"x\ny\",1", 1}, {"z", 3}}, "\n"},
        {"a quoted CRLF and a quoted lone CR", {"\"x\r\ny\"\r\n\"p\rq\"\r\nz\r\n"},
         {{"\"x\r\ny\"", 1}, {"\"p\rq\"", 3}, {"z", 5}}, "\r\n"},
        {"a quote open across reads", {"\"xyz\n", "y\",1\n", "z\n"}, {{"\"xyz\ny\",1", 1}, {"z", 3}}, "\n"},
        {"nothing", {}, {}, ""},
        // UTF-16 as UTF-8, a unit and a surrogate pair cut between reads.
        {"UTF-16, little endian", {std::string("\xFF\xFE" "a\0", 4), std::string(",\0\xE9", 3),
                                   std::string("\0\n\0\x3D\xD8\x00", 6), std::string("\xDE\n\0", 3)},
         {{"a,\xC3\xA9", 1}, {"\xF0\x9F\x98\x80", 2}}, "\n"},
        {"UTF-16, big endian, CRLF", {std::string("\xFE\xFF\0a\0\r", 6), std::string("\0\n\0b", 4)},
         {{"a", 1}, {"b", 2}}, "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Read read = ReadPipe(c.chunks);
        EXPECT_EQ(read.error, "");
        EXPECT_EQ(read.records, c.records);
        EXPECT_EQ(read.firstLineEnd, c.firstLineEnd);
        EXPECT_TRUE(read.warnings.empty());
    }
}

// A stop ends the stream between records, with what was read kept.
TEST(RecordStream, AStopEndsItBetweenRecords)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], "a\nb\n", 4), 4);
    bool stop = false;
    RecordStream stream(fds[0], "feed.csv", {}, [&stop] { return stop; }, {});
    std::string text;
    std::size_t line = 0;
    ASSERT_TRUE(stream.Next(text, line, "feed.csv"));
    EXPECT_EQ(text, "a");
    stop = true;
    EXPECT_FALSE(stream.Next(text, line, "feed.csv"));
    ::close(fds[0]);
    ::close(fds[1]);
}

class FollowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = fs::path(SAR_TEST_WORK_DIR) / (std::string("record-stream.") + info->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_path = m_dir / "feed.csv";
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    void Write(const fs::path& path, const std::string& text, std::ios::openmode mode = std::ios::trunc) const
    {
        std::ofstream(path, std::ios::binary | std::ios::out | mode) << text;
    }

    Read Follow(const std::string& first, std::vector<std::function<void()>> steps)
    {
        Write(m_path, first);
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        Script script;
        script.steps = std::move(steps);
        Following follow;
        follow.on = true;
        follow.path = m_path.string();
        Read read = ReadAll(fd, script, follow);
        ::close(fd);
        return read;
    }

    fs::path m_dir;
    fs::path m_path;
};

TEST_F(FollowTest, WhatIsAppendedComes)
{
    const Read read = Follow("a\nb", {[&] { Write(m_path, "c\nd\n", std::ios::app); }});
    EXPECT_EQ(read.error, "");
    EXPECT_EQ(read.records, (std::vector<Record>{{"a", 1}, {"bc", 2}, {"d", 3}}));
    EXPECT_TRUE(read.warnings.empty());
    EXPECT_EQ(read.restarts, 0u);
}

TEST_F(FollowTest, ATruncatedFileIsReadAgainFromItsStart)
{
    const Read read = Follow("a\nb\nunfinished", {[&] { Write(m_path, "x\n"); }});
    EXPECT_EQ(read.error, "");
    EXPECT_EQ(read.records, (std::vector<Record>{{"a", 1}, {"b", 2}, {"x", 1}}));
    ASSERT_EQ(read.warnings.size(), 2u);
    EXPECT_EQ(read.warnings[0], "feed.csv: the file was truncated (to 2 bytes, fewer than the 14 already read); "
                                "reading it again from its start");
    EXPECT_EQ(read.warnings[1], "feed.csv:3: the line was not finished when the file was truncated; it is left out");
    EXPECT_EQ(read.restarts, 1u);

    // By one byte.
    const Read byOne = Follow("a\nbc\n", {[&] { fs::resize_file(m_path, 4); }});
    EXPECT_EQ(byOne.records, (std::vector<Record>{{"a", 1}, {"bc", 2}, {"a", 1}}));
    ASSERT_EQ(byOne.warnings.size(), 1u);
    EXPECT_EQ(byOne.warnings[0], "feed.csv: the file was truncated (to 4 bytes, fewer than the 5 already read); "
                                 "reading it again from its start");
}

TEST_F(FollowTest, ARewrittenFileIsReadAgainFromItsStart)
{
    // Longer than before, its start changed: not a continuation.
    const Read read = Follow("a\nb\n", {[&] { Write(m_path, "x\ny\nz\n"); }});
    EXPECT_EQ(read.error, "");
    EXPECT_EQ(read.records, (std::vector<Record>{{"a", 1}, {"b", 2}, {"x", 1}, {"y", 2}, {"z", 3}}));
    ASSERT_EQ(read.warnings.size(), 1u);
    EXPECT_NE(read.warnings[0].find("feed.csv: the file was rewritten"), std::string::npos) << read.warnings[0];
}

TEST_F(FollowTest, AFileReplacedByRenameIsReadFromItsStart)
{
    const Read read = Follow("a\nb\n", {[&] {
                                 Write(m_dir / "new.csv", "n\n");
                                 fs::rename(m_dir / "new.csv", m_path);
                             }});
    EXPECT_EQ(read.error, "");
    EXPECT_EQ(read.records, (std::vector<Record>{{"a", 1}, {"b", 2}, {"n", 1}}));
    ASSERT_EQ(read.warnings.size(), 1u);
    EXPECT_EQ(read.warnings[0], "feed.csv: the file was replaced by another file of that name; reading the new one from "
                                "its start");
}

TEST_F(FollowTest, ADeletedFileIsWaitedFor)
{
    const Read read = Follow("a\n", {[&] { fs::remove(m_path); }, [] {}, [&] { Write(m_path, "n\n"); }});
    EXPECT_EQ(read.error, "");
    EXPECT_EQ(read.records, (std::vector<Record>{{"a", 1}, {"n", 1}}));
    ASSERT_EQ(read.warnings.size(), 2u);
    EXPECT_EQ(read.warnings[0], "feed.csv: the file was deleted or renamed; waiting for a file of that name to appear "
                                "(Ctrl-C ends the run)");
    EXPECT_EQ(read.warnings[1], "feed.csv: the file was deleted or renamed, and a new file took its name; reading the "
                                "new one from its start");
}

// Reading a FIFO that took the name would wait in open() for a writer, and
// a FIFO is no file to follow: the stream ends with an error, after what
// was written to the old file. (Should it open the FIFO all the same, a
// writer comes after a while, so that the case fails rather than hangs.)
TEST_F(FollowTest, ANameThatComesToDesignateAFifoEndsIt)
{
    std::mutex mutex;
    std::condition_variable ended;
    bool read = false;
    std::thread writer;
    const Read result = Follow("a\n", {[&] {
                                   Write(m_path, "b\n", std::ios::app);
                                   ASSERT_EQ(::mkfifo((m_dir / "fifo").c_str(), 0600), 0);
                                   fs::rename(m_dir / "fifo", m_path);
                                   writer = std::thread([&, path = m_path] {
                                       std::unique_lock lock(mutex);
                                       if (ended.wait_for(lock, std::chrono::seconds(5), [&] { return read; }))
                                           return;
                                       const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                                       if (fd >= 0)
                                           ::close(fd);
                                   });
                               }});
    {
        std::lock_guard lock(mutex);
        read = true;
    }
    ended.notify_one();
    if (writer.joinable())
        writer.join();
    EXPECT_EQ(result.records, (std::vector<Record>{{"a", 1}, {"b", 2}}));
    EXPECT_EQ(result.error, "feed.csv: the name now designates something other than a regular file; following it "
                            "ends here");
}

#endif

} // namespace
