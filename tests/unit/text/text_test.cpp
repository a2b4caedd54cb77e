// The text wing's rules, called directly: what is one UTF-8 character (the
// edges of each length, overlong forms, encoded surrogates, past U+10FFFF,
// cut short), what a message may put on a terminal, and what a chart may put
// in its markup.

#include "runner/text/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(NextUtf8, EachLengthsEdgesAndWhatIsIllFormed)
{
    struct Case {
        std::string bytes;
        char32_t code; // kNotUtf8: ill-formed
        std::size_t size;
    };
    for (const Case& c : std::vector<Case>{
             {"A", 'A', 1},
             {"\x7f", 0x7F, 1},
             {"\xc2\x80", 0x80, 2},
             {"\xdf\xbf", 0x7FF, 2},
             {"\xc1\xbf", kNotUtf8, 1},      // overlong U+007F
             {"\xc0\x80", kNotUtf8, 1},      // overlong NUL
             {"\xe0\xa0\x80", 0x800, 3},
             {"\xe0\x9f\xbf", kNotUtf8, 1},  // overlong U+07FF
             {"\xed\x9f\xbf", 0xD7FF, 3},
             {"\xed\xa0\x80", kNotUtf8, 1},  // an encoded surrogate, U+D800
             {"\xed\xbf\xbf", kNotUtf8, 1},  // U+DFFF
             {"\xee\x80\x80", 0xE000, 3},
             {"\xef\xbf\xbf", 0xFFFF, 3},
             {"\xf0\x90\x80\x80", 0x10000, 4},
             {"\xf0\x8f\xbf\xbf", kNotUtf8, 1}, // overlong U+FFFF
             {"\xf4\x8f\xbf\xbf", 0x10FFFF, 4},
             {"\xf4\x90\x80\x80", kNotUtf8, 1}, // U+110000
             {"\xf5\x80\x80\x80", kNotUtf8, 1},
             {"\x80", kNotUtf8, 1},
             {"\xff", kNotUtf8, 1},
             {"\xe2\x82", kNotUtf8, 2},         // cut short at the end
             {"\xe2\x82" "A", kNotUtf8, 2},     // cut short by another character
             {"\xf0\x9f\x98", kNotUtf8, 3},
             {"\xc3\xa9xyz", 0xE9, 2},
         }) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        const Utf8Char read = NextUtf8(c.bytes);
        EXPECT_EQ(read.code, c.code);
        EXPECT_EQ(read.size, c.size);
    }
}

// What would act on a terminal rather than show is escaped; what shows,
// stays.
TEST(TerminalText, WhatWouldActOnATerminalIsEscaped)
{
    struct Case {
        std::string text;
        std::string shown;
    };
    for (const Case& c : std::vector<Case>{
             {"plain, é, Ж, 😀", "plain, é, Ж, 😀"},
             {std::string("a\0b", 3), "a\\0b"},
             {"\t\n\r", "\\t\\n\\r"},
             {"\x1b[31mred", "\\x1b[31mred"},
             {"\x01\x1f", "\\x01\\x1f"},
             {" ~", " ~"},
             {"\x7f", "\\x7f"},
             {"\xc2\x80\xc2\x9b\xc2\x9f", "\\u0080\\u009b\\u009f"},
             {"\xc2\xa0", "\xc2\xa0"}, // no-break space shows
             {"\xd8\x9c", "\\u061c"},   // Arabic letter mark
             {"\xe2\x80\x8e\xe2\x80\x8f", "\\u200e\\u200f"},
             // The joiners between two characters past ASCII join them
             // (emoji, Persian); elsewhere they join nothing, and are escaped.
             {"\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9", "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9"},
             {"\xd9\x85\xdb\x8c\xe2\x80\x8c\xd8\xae", "\xd9\x85\xdb\x8c\xe2\x80\x8c\xd8\xae"},
             {"Da\xe2\x80\x8dte", "Da\\u200dte"},
             {"\xe2\x80\x8d", "\\u200d"},
             {"\xc3\xa9\xe2\x80\x8c", "\xc3\xa9\\u200c"},
             {"\xe2\x80\x8c\xc3\xa9", "\\u200c\xc3\xa9"},
             // Format characters that show nothing where they stand.
             {"\xef\xbb\xbfHigh", "\\ufeffHigh"},            // a byte-order mark inside a text
             {"Hi\xe2\x80\x8bgh", "Hi\\u200bgh"},            // zero-width space
             {"Hi\xc2\xadgh", "Hi\\u00adgh"},                 // soft hyphen
             {"\xe1\xa0\x8e", "\\u180e"},                    // Mongolian vowel separator
             {"\xe2\x81\xa0\xe2\x81\xa4", "\\u2060\\u2064"}, // word joiner, invisible plus
             {"\xef\xbf\xb9\xef\xbf\xbb", "\\ufff9\\ufffb"}, // interlinear annotation
             {"\xf3\xa0\x80\x81\xf3\xa0\x81\xa1\xf3\xa0\x81\xbf", "\\U000e0001\\U000e0061\\U000e007f"}, // tags
             {"\xef\xbf\xbc", "\xef\xbf\xbc"}, // U+FFFC shows
             {"\xf3\xa0\x84\x80", "\xf3\xa0\x84\x80"}, // U+E0100, a variation selector, stays
             {"\xe2\x80\xa7", "\xe2\x80\xa7"}, // U+2027 shows
             {"\xe2\x80\xa8\xe2\x80\xa9", "\\u2028\\u2029"},
             {"\xe2\x80\xaa\xe2\x80\xae", "\\u202a\\u202e"},
             {"\xe2\x80\xaf", "\xe2\x80\xaf"}, // U+202F shows
             {"\xe2\x81\xa5", "\xe2\x81\xa5"}, // U+2065 shows
             {"\xe2\x81\xa6\xe2\x81\xa9", "\\u2066\\u2069"},
             {"\xe2\x81\xaa\xe2\x81\xaf", "\\u206a\\u206f"}, // deprecated format controls
             {"\xe2\x81\xb0", "\xe2\x81\xb0"},                 // U+2070 shows
             {"caf\xe9", "caf\\xe9"},          // Latin-1
             {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
             {"\xe2\x82", "\\xe2\\x82"},
             {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
         }) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        EXPECT_EQ(TerminalText(c.text), c.shown);
        EXPECT_EQ(TerminalText(c.shown), c.shown) << "escaped again";
    }
}

// Markup gets entities for what is markup, and U+FFFD for what XML 1.0 or
// HTML does not allow, each ill-formed part one U+FFFD.
TEST(MarkupEscaped, WhatMarkupMayHold)
{
    const std::string r = "\xef\xbf\xbd";
    struct Case {
        std::string text;
        std::string escaped;
    };
    for (const Case& c : std::vector<Case>{
             {"a<b>&\"'", "a&lt;b&gt;&amp;&quot;&#39;"},
             {"\t\n\r", "\t\n\r"},
             {std::string("\0", 1), r},
             {"\x01\x1f", r + r},
             {"\x7f", r},
             {"\xc2\x80\xc2\x9f", r + r},
             {"\xc2\xa0é", "\xc2\xa0é"},
             {"\xef\xb7\x8f", "\xef\xb7\x8f"}, // U+FDCF
             {"\xef\xb7\x90\xef\xb7\xaf", r + r}, // U+FDD0, U+FDEF
             {"\xef\xb7\xb0", "\xef\xb7\xb0"}, // U+FDF0
             {"\xef\xbf\xbd", r},
             {"\xef\xbf\xbe\xef\xbf\xbf", r + r}, // U+FFFE, U+FFFF
             {"\xf0\x9f\xbf\xbd", "\xf0\x9f\xbf\xbd"}, // U+1FFFD
             {"\xf0\x9f\xbf\xbe\xf0\x9f\xbf\xbf", r + r}, // U+1FFFE, U+1FFFF
             {"\xf4\x8f\xbf\xbe\xf4\x8f\xbf\xbf", r + r}, // U+10FFFE, U+10FFFF
             {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
             {"caf\xe9.csv", "caf" + r + ".csv"},
             {"\xed\xa0\x80", r + r + r}, // an encoded surrogate
             {"\xe2\x82" "A", r + "A"},
             {"\xc0\xaf", r + r},
             {"\xe2\x80\xae", "\xe2\x80\xae"}, // a direction mark is text to markup
         }) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        EXPECT_EQ(MarkupEscaped(c.text), c.escaped);
    }
}

TEST(TextHelpers, TrimLowerAndCase)
{
    EXPECT_EQ(Trim(" \t a b \t "), "a b");
    EXPECT_EQ(Trim(""), "");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Lower("HiGH É"), "high É");
    EXPECT_TRUE(SameIgnoringCase("High", "hIGH"));
    EXPECT_FALSE(SameIgnoringCase("High", "Hig"));
    EXPECT_FALSE(SameIgnoringCase("High", "Highs"));
    EXPECT_FALSE(SameIgnoringCase("É", "é"));
}

TEST(ParseFinite, WholeFiniteNumbersOnly)
{
    struct Case {
        const char* text;
        NumberText reading;
        double value;
    };
    for (const Case& c : {Case{"1.5", NumberText::Finite, 1.5}, Case{"-0.25", NumberText::Finite, -0.25},
                          Case{"1e3", NumberText::Finite, 1000}, Case{"", NumberText::NotANumber, 0},
                          Case{"1.5x", NumberText::NotANumber, 0}, Case{" 1", NumberText::NotANumber, 0},
                          Case{"+1", NumberText::NotANumber, 0}, Case{"1e999", NumberText::NotFinite, 0},
                          Case{"inf", NumberText::NotFinite, 0}, Case{"nan", NumberText::NotFinite, 0},
                          Case{"1.7976931348623157e308", NumberText::Finite, 1.7976931348623157e308}}) {
        SCOPED_TRACE(c.text);
        double v = 0.0;
        EXPECT_EQ(ParseFinite(c.text, v), c.reading);
        if (c.reading == NumberText::Finite) {
            EXPECT_EQ(v, c.value);
        }
    }
}

} // namespace
