#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// How a text's bytes are written, and turning them into the UTF-8 the
// reader works in. A text is UTF-8, or UTF-16 with a byte-order mark, or,
// where it is not UTF-8, Windows-1252 (the Western European code page
// spreadsheets on Windows save CSV in), read as its UTF-8 and written back
// byte for byte. A text in an East Asian double-byte encoding is refused
// with the iconv command that converts it.

// The first bytes' byte-order mark, where they are UTF-16's.
enum class Utf16Order { None, Little, Big };
Utf16Order Utf16OrderOf(std::string_view head);

// Whether the text is UTF-8 throughout (ASCII is).
bool IsUtf8(std::string_view text);

// An encoding plugin-host does not read but can name: its iconv name, and
// what it is, for messages.
struct ForeignEncoding {
    const char* iconvName;
    const char* what;
};

// What a text's bytes say of its encoding, once it holds a byte that is not
// UTF-8.
struct EncodingFinding {
    enum class Kind {
        Utf8,        // UTF-8 throughout
        StrayBytes,  // UTF-8, but for a few bytes that are not (kept as they are)
        Windows1252, // not UTF-8; every byte fits Windows-1252, and no other reading fits better
        Foreign,     // an East Asian double-byte encoding, most likely one of `likely`
        Unknown,     // neither UTF-8 nor Windows-1252 nor any of those
    };
    Kind kind = Kind::Utf8;
    // Where the first byte that is not UTF-8 lies.
    std::size_t offset = 0;
    std::vector<ForeignEncoding> likely;
};

// The rule, on the text's bytes (all of them, or as many as are at hand):
// - UTF-8 where every byte is;
// - UTF-8 with stray bytes where more of its characters past ASCII are
//   UTF-8 than are not (`utf8Before`: text before it held UTF-8's
//   characters past ASCII);
// - an East Asian encoding (Shift_JIS, GB18030, EUC-KR) where every byte
//   past ASCII pairs as that encoding's double-byte characters, at least
//   one such character is there, and none of its characters sits against
//   a Latin letter (as a Western word's accented letter does): Windows-1252
//   would read such a text as runs of accents and symbols. Where several
//   fit, the byte ranges each uses tell, and a Korean column name tells
//   EUC-KR from GB18030; else all that remain are named;
// - Windows-1252 where every byte fits it (all but 0x81, 0x8D, 0x8F, 0x90,
//   0x9D);
// - else unknown.
EncodingFinding TellEncoding(std::string_view text, bool utf8Before = false);

// Windows-1252 as UTF-8, and back. Every byte has a character (the five
// the code page leaves undefined, the C1 controls of the same number), so
// that the way back gives the bytes that came.
std::string Utf8FromWindows1252(std::string_view text);
std::string Windows1252FromUtf8(std::string_view text);

// UTF-16 turned into UTF-8 as it comes, in pieces of any size (a unit or a
// surrogate pair split across two pieces is joined). The byte-order mark
// is left out. Throws an input Error naming `source` and the line on a
// broken surrogate pair, and at the end on an odd byte count.
class Utf16Decoder {
public:
    Utf16Decoder(Utf16Order order, std::string source)
        : m_little(order == Utf16Order::Little), m_source(std::move(source))
    {
    }
    // Appends what `bytes` complete to `out`; the very first two bytes are
    // the mark.
    void Append(std::string_view bytes, std::string& out);
    // The input ended.
    void End() const;

private:
    bool m_little;
    std::string m_source;
    bool m_markSkipped = false;
    std::string m_pending; // a unit cut short, or a high surrogate without its pair yet
    std::size_t m_line = 1;
};

// The line (counted from 1) and the field (up to the delimiter, a quote or
// the line's end) where `offset` lies, for messages.
struct PlaceInText {
    std::size_t line = 1;
    std::string_view field;
};
PlaceInText PlaceOf(std::string_view text, std::size_t offset, char delimiter);

// What an input error says of a text of a Foreign or Unknown finding: what
// it likely is, and the iconv command that converts it to a UTF-8 file
// beside it (never one that is there).
std::string ForeignEncodingMessage(const EncodingFinding& finding, const std::string& source);

// The note for a Windows-1252 or StrayBytes finding, its first field as
// `field` shows it (decoded for Windows-1252).
std::string EncodingNote(const EncodingFinding& finding, const std::string& source, std::size_t line,
                         std::string_view field);
