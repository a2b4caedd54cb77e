#pragma once

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>

// Small text helpers the runner's reading and writing share.

inline std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// ASCII lower case; other bytes (UTF-8 included) as they are.
inline std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

inline bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// One UTF-8 character at the front of `s` (not empty): its code point and
// size in bytes. Bytes that begin no well-formed character give
// kNotUtf8 and the size of the maximal ill-formed part (at least 1), as
// Unicode recommends for replacing them: overlong forms, surrogates and
// code points past U+10FFFF are ill-formed.
inline constexpr char32_t kNotUtf8 = 0xFFFFFFFF;
struct Utf8Char {
    char32_t code;
    std::size_t size;
};
inline Utf8Char NextUtf8(std::string_view s)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned lead = byte(0);
    if (lead < 0x80)
        return {lead, 1};
    std::size_t size = 0;
    char32_t code = 0;
    unsigned lo = 0x80, hi = 0xBF; // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        size = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        size = 3;
        code = lead & 0x0F;
        lo = lead == 0xE0 ? 0xA0 : lo;
        hi = lead == 0xED ? 0x9F : hi;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        size = 4;
        code = lead & 0x07;
        lo = lead == 0xF0 ? 0x90 : lo;
        hi = lead == 0xF4 ? 0x8F : hi;
    } else {
        return {kNotUtf8, 1};
    }
    for (std::size_t i = 1; i < size; ++i) {
        if (i >= s.size() || byte(i) < lo || byte(i) > hi)
            return {kNotUtf8, i};
        code = (code << 6) | (byte(i) & 0x3F);
        lo = 0x80;
        hi = 0xBF;
    }
    return {code, size};
}

// A format character that shows nothing where it stands, so that text
// could hide in it: the soft hyphen, the Arabic letter mark, the
// Mongolian vowel separator, the zero-width space, the direction marks,
// embeddings and isolates, the line and paragraph separators, the word
// joiner and the invisible operators, the deprecated format controls, the
// byte-order mark (U+FEFF, a zero-width no-break space inside a text), the
// interlinear annotation marks, and the tag characters. The zero-width
// joiner and non-joiner are not among them: they join letters and emoji.
inline bool InvisibleFormat(char32_t c)
{
    return c == 0x00AD || c == 0x061C || c == 0x180E || c == 0x200B || c == 0x200E || c == 0x200F ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x206F) ||
           c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB) || c == 0xE0001 || (c >= 0xE0020 && c <= 0xE007F);
}

// Text for a terminal: what would act on it rather than show is escaped,
// so that a message quoting the input can neither move the cursor, retitle
// the window nor hide its own text. C0 controls and DEL as \0, \t, \n, \r
// or \xHH; bytes that are not UTF-8 as \xHH; C1 controls and the invisible
// format characters (InvisibleFormat) as \uHHHH (\UHHHHHHHH past U+FFFF);
// a zero-width joiner or non-joiner likewise, unless it stands between two
// characters past ASCII, where it joins them. Other UTF-8 (é, Cyrillic,
// emoji) stays as it is. Escaped text comes back unchanged.
inline std::string TerminalText(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    const auto hexByte = [&](unsigned char b) {
        out += "\\x";
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    };
    const auto pastAscii = [](char32_t code) { return code >= 0x80 && code != kNotUtf8; };
    char32_t before = 0; // the character before, 0 at the start
    while (!text.empty()) {
        const Utf8Char c = NextUtf8(text);
        const bool joiner = c.code == 0x200C || c.code == 0x200D;
        if (c.code == kNotUtf8) {
            for (std::size_t i = 0; i < c.size; ++i)
                hexByte(static_cast<unsigned char>(text[i]));
        } else if (c.code < 0x20 || c.code == 0x7F) {
            switch (c.code) {
            case 0: out += "\\0"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: hexByte(static_cast<unsigned char>(c.code));
            }
        } else if ((c.code >= 0x80 && c.code <= 0x9F) || InvisibleFormat(c.code) ||
                   (joiner && !(pastAscii(before) && c.size < text.size() &&
                                pastAscii(NextUtf8(text.substr(c.size)).code)))) {
            const bool wide = c.code > 0xFFFF;
            out += wide ? "\\U" : "\\u";
            for (int shift = wide ? 28 : 12; shift >= 0; shift -= 4)
                out += kHex[(c.code >> shift) & 0xF];
        } else {
            out.append(text.data(), c.size);
        }
        before = c.code;
        text.remove_prefix(c.size);
    }
    return out;
}

// Text for XML or HTML (an element's text or an attribute): markup and
// quotes as entities; valid UTF-8 that both XML 1.0 and HTML allow, each
// thing they do not replaced by U+FFFD (bytes that are not UTF-8, C0
// controls but tab, LF and CR, DEL and the C1 controls, the noncharacters
// U+FDD0 to U+FDEF and U+xxFFFE, U+xxFFFF). A file name in Latin-1 thus
// still makes a chart every reader opens.
inline std::string MarkupEscaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const Utf8Char c = NextUtf8(text);
        switch (c.code) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: {
            const bool allowed = c.code != kNotUtf8 &&
                                 (c.code >= 0x20 || c.code == '\t' || c.code == '\n' || c.code == '\r') &&
                                 !(c.code >= 0x7F && c.code <= 0x9F) && !(c.code >= 0xFDD0 && c.code <= 0xFDEF) &&
                                 (c.code & 0xFFFE) != 0xFFFE;
            if (allowed)
                out.append(text.data(), c.size);
            else
                out += "\xEF\xBF\xBD"; // U+FFFD
        }
        }
        text.remove_prefix(c.size);
    }
    return out;
}

enum class NumberText { Finite, NotANumber, NotFinite };

// The whole of `text` as a double: a number, finite and within range.
inline NumberText ParseFinite(std::string_view text, double& value)
{
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec == std::errc::invalid_argument || ptr != end)
        return NumberText::NotANumber;
    if (ec == std::errc::result_out_of_range || !std::isfinite(value))
        return NumberText::NotFinite;
    return NumberText::Finite;
}

// The shortest text that reads back as exactly `v`, written into `buffer`.
using ShortestBuffer = std::array<char, 32>;
inline std::string_view Shortest(double v, ShortestBuffer& buffer)
{
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), v).ptr;
    return std::string_view(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
}
