// The words a message's command shows, and a script's words (ShellWord):
// each, typed into sh, is the word again, whatever the file's name holds, in
// either way of quoting.

#include "runner/text/ShellWord.h"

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
    for (const Quoting quoting : {Quoting::WhereNeeded, Quoting::Always})
        for (const std::string word :
             {"prices.csv", "my prices.csv", "Bob's.csv", "l'équipe — été/in.csv", "a $HOME b.csv", "back`tick`.csv",
              "say \"hi\".csv", "bang!.csv", "semi;colon.csv", "glob*.csv", "it's $5.csv", "%d/%m/%Y %H:%M", "AAPL",
              "a\\b.csv", "C:\\my data\\prices.csv", "two\\\\slashes here.csv", "ends in a slash\\", "line\\\nend x",
              "two\nlines.csv", "", "''", "'\\''", "#1.csv", "~x.csv", "~", "~/prices.csv", "~root"}) {
            SCOPED_TRACE(word);
            const std::string shown = ShellWord(word, quoting);
            EXPECT_EQ(AsShTakesIt(shown), word) << shown;
        }
}
#endif

// Which form each word takes: as it is, in double quotes (which cmd.exe
// reads too), in single quotes.
TEST(ShellWord, PlainWordsAsTheyAreThenDoubleThenSingleQuotes)
{
    struct Case {
        std::string word;
        std::string whereNeeded;
        std::string always;
    };
    const Case cases[] = {
        {"prices.csv", "prices.csv", "'prices.csv'"},
        {"AAPL.US", "AAPL.US", "'AAPL.US'"},
        {"my prices.csv", "\"my prices.csv\"", "'my prices.csv'"},
        {"Bob's.csv", "\"Bob's.csv\"", "'Bob'\\''s.csv'"},
        {"C:\\data\\prices.csv", "\"C:\\data\\prices.csv\"", "'C:\\data\\prices.csv'"}, // cmd.exe reads it so too
        {"it's $5.csv", "'it'\\''s $5.csv'", "'it'\\''s $5.csv'"},
        {"say \"hi\"", "'say \"hi\"'", "'say \"hi\"'"},
        {"bang!", "'bang!'", "'bang!'"}, // bash, as it is typed, expands ! inside double quotes
        {"#1.csv", "\"#1.csv\"", "'#1.csv'"},
        {"~/prices.csv", "\"~/prices.csv\"", "'~/prices.csv'"}, // sh reads a bare ~ as a home folder
        {"\\\\server\\share x", "'\\\\server\\share x'", "'\\\\server\\share x'"},
        {"ends\\", "'ends\\'", "'ends\\'"},
        {"", "\"\"", "''"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(ShellWord(c.word), c.whereNeeded);
        EXPECT_EQ(ShellWord(c.word, Quoting::Always), c.always);
    }
}

} // namespace
