// The rule that tells a text's encoding from its bytes, one case an
// encoding and its edges; Windows-1252 there and back; UTF-16 decoded in
// pieces as it streams.

#include "runner/input/csv/Encoding.h"
#include "runner/text/Error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kind = EncodingFinding::Kind;

// Flattens the candidate encodings to their iconv names, in the order the finding lists them, so
// that a case can state them as plain strings. The order counts: GB18030 before CP949 is a
// different answer from the reverse.
std::vector<std::string> Likely(const EncodingFinding& f)
{
    std::vector<std::string> names;
    for (const ForeignEncoding& e : f.likely)
        names.emplace_back(e.iconvName);
    return names;
}

TEST(Encoding, ToldFromTheBytes)
{
    struct Case {
        const char* what;
        std::string text;
        Kind kind;
        std::vector<std::string> likely = {};
        std::size_t offset = 0; // of the first byte that is not UTF-8
        // Passed on to TellEncoding. The case that sets it has a single \xE9 and no UTF-8 of its
        // own past ASCII, and is still told as stray bytes.
        bool utf8Before = false;
    };
    // Offsets count bytes, not characters: in the first StrayBytes case the header line takes 38
    // bytes, its three umlauts and ß two each, and "Caf" brings the bad byte to 41. Literals such
    // as "Er\xF6" "ffnung" are split because a hex escape swallows every hex digit after it, the
    // f's included.
    const Case cases[] = {
        {"ASCII", "Date,High,Low\n2024-01-02,2,1\n", Kind::Utf8},
        {"UTF-8 past ASCII", "Datum;Eröffnung;Hoch;Tief;Schluß\n", Kind::Utf8},
        {"UTF-8 with one bad byte", "Datum;Eröffnung;Höchst;Tief;Schluß\nCaf\xE9;1;2;1;2\n", Kind::StrayBytes, {}, 41},
        {"one bad byte after UTF-8 lines (live)", "Caf\xE9,1,2\n", Kind::StrayBytes, {}, 3, true},
        {"Windows-1252 German", "Datum;Er\xF6" "ffnung;Hoch;Tief;Schlu\xDF\n", Kind::Windows1252, {}, 8},
        {"Windows-1252 with only an e acute", "Date,High,Low,Soci\xE9t\xE9\n", Kind::Windows1252, {}, 18},
        {"Windows-1252's euro sign, 0x80", "Date,High,Low,Close (\x80)\n", Kind::Windows1252, {}, 21},
        {"Windows-1252 whose accents pair as Shift_JIS", "Fecha,M\xE1ximo,M\xEDnimo\n", Kind::Windows1252, {}, 7},
        {"Windows-1252 pound prices", "Date,High,Low\n2024-01-02,\xA3" "2.5,\xA3" "1.5\n", Kind::Windows1252, {}, 25},
        {"Shift_JIS", "\x93\xFA\x95t,\x8En\x92l,\x8D\x82\x92l,\x88\xC0\x92l,\x8FI\x92l\n", Kind::Foreign, {"CP932"}},
        {"Shift_JIS every byte of which fits Windows-1252", "\x93\xFA\x95t,\x8En\x92l\n", Kind::Foreign, {"CP932"}},
        {"Shift_JIS katakana", "\x96\xC1\x95\xBF\x83R\x81[\x83h,High,Low\n", Kind::Foreign, {"CP932"}},
        {"GB18030", "\xC8\xD5\xC6\xDA,\xBF\xAA\xC5\xCC,\xD7\xEE\xB8\xDF,\xD7\xEE\xB5\xCD,\xCA\xD5\xC5\xCC\n",
         Kind::Foreign, {"GB18030"}},
        {"EUC-KR", "\xB3\xAF\xC2\xA5,\xBD\xC3\xB0\xA1,\xB0\xED\xB0\xA1,\xC0\xFA\xB0\xA1,\xC1\xBE\xB0\xA1\n",
         Kind::Foreign, {"CP949"}},
        // Hangul's rows are GB2312's hanzi too: without a Korean column
        // name, both are named.
        {"EUC-KR without a name of the table", "\xC0\xCF\xBD\xC3,High,Low\n",
         Kind::Foreign, {"GB18030", "CP949"}},
        {"a byte Windows-1252 leaves undefined, fitting nothing else", "Date,High\x81,Low\n", Kind::Unknown, {}, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EncodingFinding f = TellEncoding(c.text, c.utf8Before);
        EXPECT_EQ(f.kind, c.kind);
        EXPECT_EQ(Likely(f), c.likely);
        // A Foreign case leaves its offset at 0 in the table, so the finding's offset is not
        // pinned for that kind.
        if (c.kind != Kind::Utf8 && c.kind != Kind::Foreign) {
            EXPECT_EQ(f.offset, c.offset);
        }
        EXPECT_EQ(IsUtf8(c.text), c.kind == Kind::Utf8);
    }
}

TEST(Encoding, PlaceOfTheFirstByte)
{
    const std::string text = "Date;High\r\n\"2024\";Schlu\xDF;x\n";
    // The offset is byte 23. The CRLF before it counts as one line break, and the field comes back
    // whole with its \xDF unconverted.
    const PlaceInText p = PlaceOf(text, text.find('\xDF'), ';');
    EXPECT_EQ(p.line, 2u);
    EXPECT_EQ(p.field, "Schlu\xDF");
}

TEST(Encoding, Windows1252ThereAndBackGivesTheBytesThatCame)
{
    std::string all;
    // An int counter, since an unsigned char could not reach 256 and the loop would not end.
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const std::string utf8 = Utf8FromWindows1252(all);
    // This holds for the bytes Windows-1252 leaves undefined too, such as 0x81: they need a valid
    // UTF-8 form of their own, or the way back would lose them.
    EXPECT_TRUE(IsUtf8(utf8));
    EXPECT_EQ(Windows1252FromUtf8(utf8), all);
    EXPECT_EQ(Utf8FromWindows1252("Schlu\xDF \x80"), "Schluß €");
    EXPECT_EQ(Utf8FromWindows1252("\x8A\x9F"), "ŠŸ");
}

// Cut at every place (inside a unit, inside a surrogate pair, inside the
// mark), the pieces give what the whole gives.
TEST(Encoding, Utf16InPiecesAsWhole)
{
    // "Hé😀\n" little endian, with its mark.
    const std::string little("\xFF\xFEH\0\xE9\0\x3D\xD8\x00\xDE\n\0", 12);
    std::string big;
    // Swaps the two bytes of each unit, the mark's included, which needs the even length of 12.
    // The braces make a string of two characters; parentheses would ask for a count and a fill
    // character.
    for (std::size_t i = 0; i < little.size(); i += 2)
        big += std::string{little[i + 1], little[i]};
    for (const auto& [text, order] : {std::pair{little, Utf16Order::Little}, std::pair{big, Utf16Order::Big}}) {
        ASSERT_EQ(Utf16OrderOf(text), order);
        // Both ends are included, so the first or the second piece is empty at cuts 0 and 12.
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
            SCOPED_TRACE(cut);
            // A new decoder for each cut, because it carries an unfinished unit or pair from one
            // Append to the next.
            Utf16Decoder decoder(order, "t.csv");
            std::string out;
            decoder.Append(std::string_view(text).substr(0, cut), out);
            decoder.Append(std::string_view(text).substr(cut), out);
            decoder.End();
            EXPECT_EQ(out, "Hé\xF0\x9F\x98\x80\n");
        }
    }
    // Gives the error's message, or an empty string if nothing was thrown, so that accepted text
    // fails the comparison. Append has to tolerate an unfinished end, as the cuts above show, so a
    // text that stops short is known only at End.
    const auto error = [](const std::string& text) {
        try {
            Utf16Decoder decoder(Utf16Order::Little, "t.csv");
            std::string out;
            decoder.Append(text, out);
            decoder.End();
        } catch (const Error& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_EQ(error(std::string("\xFF\xFEH\0\n\0\x00\xDC", 8)), "t.csv:2: broken UTF-16 surrogate pair");
    EXPECT_EQ(error(std::string("\xFF\xFEH\0\x3D\xD8", 6)), "t.csv:1: broken UTF-16 surrogate pair");
    EXPECT_EQ(error(std::string("\xFF\xFEH\0i", 5)), "t.csv: UTF-16 text with an odd number of bytes");
}

} // namespace
