// The parts the input's messages are made of, called directly.

#include "runner/input/rows/MessageParts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A field quoted in a message: whole up to 40 bytes, else cut there, never
// inside a character, and marked as cut.
TEST(Shown, CutBetweenCharacters)
{
    const std::string a39(39, 'a');
    EXPECT_EQ(Shown("9.5"), "'9.5'");
    EXPECT_EQ(Shown(std::string(40, 'a')), "'" + std::string(40, 'a') + "'");
    EXPECT_EQ(Shown(std::string(41, 'a')), "'" + std::string(40, 'a') + "...'");
    EXPECT_EQ(Shown(a39 + "\xD0\x96" "b"), "'" + a39 + "...'");            // Ж across the cut
    EXPECT_EQ(Shown(a39 + "\xF0\x9F\x98\x80" "b"), "'" + a39 + "...'"); // an emoji across it
    EXPECT_EQ(Shown(std::string(38, 'a') + "\xD0\x96" "b"), "'" + std::string(38, 'a') + "\xD0\x96...'");
}

} // namespace
