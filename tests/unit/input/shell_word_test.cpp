// The words a message's command shows (ShellWord): each, typed into sh, is
// the word again, whatever the file's name holds.

#include "runner/input/rows/MessageParts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

#if !defined(_WIN32)
// What sh makes of `shown` as one argument.
std::string AsShTakesIt(const std::string& shown)
{
    const std::string command = "printf '%s' " + shown;
    std::FILE* sh = popen(command.c_str(), "r");
    std::string out;
    char buffer[256];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, sh)) > 0;)
        out.append(buffer, n);
    pclose(sh);
    return out;
}

TEST(ShellWord, EveryWordReadsBackAsItself)
{
    for (const std::string word :
         {"prices.csv", "my prices.csv", "Bob's.csv", "l'équipe — été/in.csv", "a $HOME b.csv", "back`tick`.csv",
          "say \"hi\".csv", "bang!.csv", "semi;colon.csv", "glob*.csv", "it's $5.csv", "%d/%m/%Y %H:%M", "AAPL", "#1.csv",
          "~x.csv"}) {
        SCOPED_TRACE(word);
        EXPECT_EQ(AsShTakesIt(ShellWord(word)), word) << ShellWord(word);
    }
}
#endif

TEST(ShellWord, PlainWordsAsTheyAreAndSpacesInDoubleQuotes)
{
    EXPECT_EQ(ShellWord("prices.csv"), "prices.csv");
    EXPECT_EQ(ShellWord("C:\\data\\prices.csv"), "C:\\data\\prices.csv"); // cmd.exe reads it so
    EXPECT_EQ(ShellWord("my prices.csv"), "\"my prices.csv\"");
    EXPECT_EQ(ShellWord("Bob's.csv"), "\"Bob's.csv\"");
    EXPECT_EQ(ShellWord("it's $5.csv"), "'it'\\''s $5.csv'");
    // bash, as it is typed, expands ! inside double quotes.
    EXPECT_EQ(ShellWord("bang!.csv"), "'bang!.csv'");
    EXPECT_EQ(ShellWord("#1.csv"), "\"#1.csv\"");
}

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
