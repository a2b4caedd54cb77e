// The input's text in pages of the program's own: what is given back reads
// again from the file, unless the file changed meanwhile.

#include "runner/system/files/PageText.h"
#include "runner/platform/Descriptor.h"
#include "runner/text/Error.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

namespace fs = std::filesystem;

namespace {

std::string Pattern(std::size_t size)
{
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    return text;
}

} // namespace

TEST(PageTextTest, TextFromAStringIsNeverGivenBack)
{
    PageText text(std::string(3 << 20, 'x'));
    EXPECT_FALSE(text.Releasable());
    text.ReleaseBefore(2 << 20);
    EXPECT_FALSE(text.Released());
    EXPECT_EQ(std::string_view(text), std::string(3 << 20, 'x'));
}

TEST(PageTextTest, PagesGivenBackAreReadAgainFromTheFile)
{
    const fs::path path = fs::temp_directory_path() / ("page-text-" + std::to_string(std::random_device()()) + ".csv");
    const std::string content = Pattern((3 << 20) + 123); // not a whole number of pages
    std::ofstream(path, std::ios::binary) << content;
    FileDescriptor fd(descriptor::Open(path.string(), O_RDONLY));
    ASSERT_TRUE(fd.Valid());
    PageText text = PageText::ReadPlainFile(fd.Get(), path.string(), "prices.csv");
    fd.Close(); // the text is had again by name (and Windows removes no open file)
#if defined(_WIN32)
    EXPECT_TRUE(text.empty()); // no such pages here: read as a string instead
#else
    ASSERT_TRUE(text.Releasable());
    EXPECT_TRUE(std::string_view(text) == content);
    text.ReleaseBefore((2 << 20) + 100);
    ASSERT_TRUE(text.Released());
    EXPECT_EQ(text.data()[0], '\0') << "the first page is still held";
    EXPECT_EQ(text.data()[(2 << 20) + 100], content[(2 << 20) + 100]) << "a page after the end was given back";
    text.Restore();
    EXPECT_FALSE(text.Released());
    EXPECT_TRUE(std::string_view(text) == content);

    // Changed after it was read: the text cannot be had again.
    text.ReleaseBefore(1 << 20);
    std::ofstream(path, std::ios::binary | std::ios::app) << "2024-01-02,1,1\n";
    try {
        text.Restore();
        ADD_FAILURE() << "a changed file read again";
    } catch (const Error& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::Input);
        EXPECT_EQ(std::string(e.what()), "cannot read 'prices.csv': it changed while plugin-host ran, and its text is "
                                         "needed again to write the output; run again once nothing writes to it");
    }
#endif
    fs::remove(path);
}

// A large file is read a part on each of several threads: every byte in its
// place, whatever the size against the parts and the pages, and the
// descriptor left at the end.
TEST(PageTextTest, ALargeFileReadsWhole)
{
#if defined(_WIN32)
    GTEST_SKIP() << "no such pages here: read as a string instead";
#else
    const fs::path path = fs::temp_directory_path() / ("page-text-large-" + std::to_string(std::random_device()()) + ".csv");
    for (const std::size_t size : {(std::size_t{16} << 20) + 1, (std::size_t{41} << 20) + 4095}) {
        SCOPED_TRACE(size);
        const std::string content = Pattern(size);
        std::ofstream(path, std::ios::binary) << content;
        FileDescriptor fd(descriptor::Open(path.string(), O_RDONLY));
        ASSERT_TRUE(fd.Valid());
        const PageText text = PageText::ReadPlainFile(fd.Get(), path.string(), "prices.csv");
        ASSERT_EQ(text.size(), size);
        EXPECT_TRUE(std::string_view(text) == content) << "the bytes differ";
        EXPECT_EQ(::lseek(fd.Get(), 0, SEEK_CUR), static_cast<off_t>(size));
    }
    fs::remove(path);
#endif
}
