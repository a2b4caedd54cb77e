// A plain file read whole (batch mode's read): every byte, in order, from
// where the descriptor stands, whatever the file's size against the bytes
// read to tell its format and the pieces it is read in.

#include "runner/input/bytes/InputBytes.h"
#include "runner/platform/Descriptor.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string Pattern(std::size_t size)
{
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('0' + (i * 7 + i / 251) % 75); // no period that hides a lost piece
    return text;
}

TEST(InputBytesTest, PlainFileReadWhole)
{
    struct Case {
        std::size_t size;
        std::size_t skipped; // read off the descriptor before (a shell's `head`, say)
    };
    const std::vector<Case> cases = {
        {0, 0},       {1, 0},       {3, 0},       {4, 0},       {5, 0}, {(1u << 20) - 1, 0}, {1u << 20, 0},
        {(1u << 20) + 5, 0}, {(3u << 20) + 3, 0}, {10, 3}, {10, 6}, {10, 10}, {(1u << 20) + 9, 4097},
    };
    const std::filesystem::path path =
        std::filesystem::path(::testing::TempDir()) / ("input-bytes-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".csv");
    for (const Case& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size) + ", skipped " + std::to_string(c.skipped));
        const std::string text = Pattern(c.size);
        std::ofstream(path, std::ios::binary) << text;
        const int fd = descriptor::Open(path.string(), O_RDONLY | descriptor::kBinary);
        ASSERT_GE(fd, 0);
        std::string skipped(c.skipped, '\0');
        if (c.skipped > 0) {
            ASSERT_EQ(descriptor::Read(fd, skipped.data(), skipped.size()), static_cast<long>(c.skipped));
        }
        std::string read;
        {
            InputBytes in(fd, "test.csv");
            read = in.ReadAll();
            EXPECT_EQ(in.Format(), "");
        }
        descriptor::Close(fd);
        EXPECT_EQ(read.size(), c.size - c.skipped);
        EXPECT_TRUE(read == text.substr(c.skipped)) << "the bytes differ";
    }
    std::filesystem::remove(path);
}

} // namespace
