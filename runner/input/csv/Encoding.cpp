/*
 * Tells which encoding a text's bytes are in, converts Windows-1252 and UTF-16 to UTF-8, and words
 * the messages about what was found. TellEncoding decides by elimination: UTF-8 first, then the
 * three East Asian encodings through Read and CharSize, and Windows-1252 when none of those is
 * likely. Its finding, with the offset of the first bad byte, is what PlaceOf,
 * ForeignEncodingMessage and EncodingNote need to point the user at a place and a remedy.
 * Utf16Decoder stands apart: it takes pieces in order, keeps what is unfinished between them, and
 * needs End after the last one.
 */
#include "runner/input/csv/Encoding.h"

#include "runner/input/rows/MessageParts.h"
#include "runner/platform/Utf8Path.h"
#include "runner/text/Error.h"
#include "runner/text/Text.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

Utf16Order Utf16OrderOf(std::string_view head)
{
    if (head.substr(0, 2) == "\xFF\xFE")
        return Utf16Order::Little;
    if (head.substr(0, 2) == "\xFE\xFF")
        return Utf16Order::Big;
    return Utf16Order::None;
}

namespace {

// The offset of the first byte past ASCII from `i`, eight at a time.
std::size_t NextHigh(std::string_view text, std::size_t i)
{
    // The mask tests the top bit of all eight bytes at once, which works in either byte order;
    // memcpy allows any alignment. The loop stops at a block that holds a high byte, not at the
    // byte itself.
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, text.data() + i, 8);
        if ((w & 0x8080808080808080u) != 0)
            break;
    }
    // Finds the exact byte within that block, and covers a tail shorter than eight bytes. With
    // nothing past ASCII the result is text.size(), which callers take as the end.
    while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80)
        ++i;
    return i;
}

} // namespace

bool IsUtf8(std::string_view text)
{
    for (std::size_t i = NextHigh(text, 0); i < text.size(); i = NextHigh(text, i)) {
        const Utf8Char c = NextUtf8(text.substr(i));
        if (c.code == kNotUtf8)
            return false;
        i += c.size;
    }
    return true;
}

namespace {

// The double-byte encodings told apart: how long the character at `i` is
// (0: none starts there), and whether it is a single byte past ASCII.
enum class Eastern { ShiftJis, Gb18030, EucKr };
// TellEncoding picks entries by index, in the order of Eastern's values: keep the two in step.
constexpr ForeignEncoding kEastern[] = {
    // CP932 and CP949 are the code pages Windows saves these in, supersets
    // of Shift_JIS and EUC-KR: iconv converts either kind of file with them.
    {"CP932", "Shift_JIS (Japanese)"},
    {"GB18030", "GB18030 (Chinese)"},
    {"CP949", "EUC-KR (Korean)"},
};

bool In(unsigned char c, unsigned lo, unsigned hi)
{
    return c >= lo && c <= hi;
}

std::size_t CharSize(Eastern e, std::string_view t, std::size_t i)
{
    // Past the end this gives 0, which lies in no range of second or later bytes below, so a
    // character cut short by the text's end counts as none.
    const auto at = [&](std::size_t k) { return i + k < t.size() ? static_cast<unsigned char>(t[i + k]) : 0u; };
    const unsigned char c = static_cast<unsigned char>(t[i]);
    switch (e) {
    case Eastern::ShiftJis:
        if (In(c, 0xA1, 0xDF))
            return 1; // half-width katakana
        // F0-F9: the code page's user-defined area, where no exported name is.
        if ((In(c, 0x81, 0x9F) || In(c, 0xE0, 0xEF) || In(c, 0xFA, 0xFC)) &&
            (In(static_cast<unsigned char>(at(1)), 0x40, 0x7E) || In(static_cast<unsigned char>(at(1)), 0x80, 0xFC)))
            return 2;
        return 0;
    case Eastern::Gb18030:
        if (!In(c, 0x81, 0xFE))
            return 0;
        if (In(static_cast<unsigned char>(at(1)), 0x40, 0x7E) || In(static_cast<unsigned char>(at(1)), 0x80, 0xFE))
            return 2;
        // The second byte tells the two forms apart: 0x30-0x39 lies outside the two-byte ranges
        // above. 81 30 81 30 is thus one character of four bytes.
        if (In(static_cast<unsigned char>(at(1)), 0x30, 0x39) && In(static_cast<unsigned char>(at(2)), 0x81, 0xFE) &&
            In(static_cast<unsigned char>(at(3)), 0x30, 0x39))
            return 4;
        return 0;
    case Eastern::EucKr:
        // Both bytes must be 0xA1 or above, so a text with CP949's further characters, whose leads
        // start lower, does not fit here.
        return In(c, 0xA1, 0xFE) && In(static_cast<unsigned char>(at(1)), 0xA1, 0xFE) ? 2 : 0;
    }
    return 0;
}

bool IsLatinLetter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// How the text reads in one of them.
struct EasternReading {
    bool fits = true;
    std::size_t doubles = 0;      // characters of two bytes or more
    bool againstLetter = false;   // a character past ASCII beside a Latin letter
    bool singles = false;         // a single byte past ASCII (Shift_JIS's half-width katakana)
    bool leadBelowA1 = false;     // a double-byte lead 0x81-0xA0 (GBK's extensions; Shift_JIS's usual leads)
    bool leadFromC9 = false;      // a lead 0xC9 or above (outside EUC-KR's Hangul rows)
};

// Walks the text character by character as encoding `e` would cut it, noting what speaks against
// that reading. It stops at the first byte that starts no character; the other fields then cover
// only the part before it, so look at `fits` first.
EasternReading Read(Eastern e, std::string_view t)
{
    EasternReading r;
    bool afterLetter = false;
    for (std::size_t i = 0; i < t.size();) {
        const auto c = static_cast<unsigned char>(t[i]);
        if (c < 0x80) {
            afterLetter = IsLatinLetter(c);
            ++i;
            continue;
        }
        const std::size_t size = CharSize(e, t, i);
        if (size == 0) {
            r.fits = false;
            return r;
        }
        const bool beforeLetter = i + size < t.size() && IsLatinLetter(static_cast<unsigned char>(t[i + size]));
        // The "ü" of a Windows-1252 "Müller" is FC 6C with the "l" after it, a valid pair in
        // Shift_JIS and GB18030. The "M" before it marks it as a Western word's letter.
        r.againstLetter = r.againstLetter || afterLetter || beforeLetter;
        if (size == 1)
            r.singles = true;
        else {
            ++r.doubles;
            r.leadBelowA1 = r.leadBelowA1 || c <= 0xA0;
            r.leadFromC9 = r.leadFromC9 || c >= 0xC9;
        }
        afterLetter = false;
        i += size;
    }
    return r;
}

// Indexed by the byte less 0x80, so that index 1 stands for 0x81.
constexpr bool kUndefinedIn1252[32] = {false, true,  false, false, false, false, false, false, false, false, false,
                                       false, false, true,  false, true,  true,  false, false, false, false, false,
                                       false, false, false, false, false, false, false, true,  false, false};

// Windows-1252's 0x80-0x9F (the five it leaves undefined as the C1 control
// of the same number, as browsers read them).
constexpr std::array<char16_t, 32> k1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Takes a whole code point and does not check it: callers must have joined surrogates already.
// U+20AC takes the three-byte branch and becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The Korean names of the table of columns, in EUC-KR: a field that is one
// of them tells EUC-KR from GB18030, whose hanzi rows hold the same bytes.
constexpr std::string_view kKoreanNames[] = {
    "\xB3\xAF\xC2\xA5", "\xC0\xCF\xC0\xDA", "\xBD\xC3\xB0\xA3", "\xBD\xC3\xB0\xA1", "\xB0\xED\xB0\xA1",
    "\xC0\xFA\xB0\xA1", "\xC1\xBE\xB0\xA1", "\xB0\xC5\xB7\xA1\xB7\xAE", "\xC1\xBE\xB8\xF1\xC4\xDA\xB5\xE5"};

// A match counts only where it stands as a field or word of its own. Any other could be part of a
// longer word, or begin at the second byte of one character and run into the next. The search goes
// on past such a match, as a later one may stand alone.
bool HoldsKoreanName(std::string_view text)
{
    const auto apart = [&](std::size_t i) {
        const auto c = static_cast<unsigned char>(text[i]);
        return c < 0x80 && !IsLatinLetter(c) && !(c >= '0' && c <= '9');
    };
    for (const std::string_view name : kKoreanNames)
        for (std::size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1))
            if ((at == 0 || apart(at - 1)) && (at + name.size() == text.size() || apart(at + name.size())))
                return true;
    return false;
}

} // namespace

EncodingFinding TellEncoding(std::string_view text, bool utf8Before)
{
    EncodingFinding f;
    std::size_t utf8 = 0;
    std::size_t notUtf8 = 0;
    // Tracked in the same pass, though it is used only if no East Asian encoding is likely.
    bool fits1252 = true;
    for (std::size_t i = NextHigh(text, 0); i < text.size(); i = NextHigh(text, i)) {
        const Utf8Char c = NextUtf8(text.substr(i));
        if (c.code == kNotUtf8) {
            if (notUtf8 == 0)
                f.offset = i;
            ++notUtf8;
        } else {
            ++utf8;
        }
        // The bytes of valid UTF-8 characters are tested too, since a Windows-1252 reading would
        // have to take each of them as a character.
        for (std::size_t k = 0; k < c.size; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            // The test against 0xA0 comes first to keep the index within the table's 32 entries.
            fits1252 = fits1252 && !(b < 0xA0 && kUndefinedIn1252[b - 0x80]);
        }
        i += c.size;
    }
    if (notUtf8 == 0)
        return f;
    // The majority must be strict: three good characters and one bad byte are UTF-8 with a stray,
    // one of each goes on to the tests below.
    if (utf8Before || utf8 > notUtf8) {
        f.kind = EncodingFinding::Kind::StrayBytes;
        return f;
    }

    const EasternReading jis = Read(Eastern::ShiftJis, text);
    const EasternReading gb = Read(Eastern::Gb18030, text);
    const EasternReading kr = Read(Eastern::EucKr, text);
    // At least one double-byte character is required, so that a text of nothing but single
    // half-width katakana bytes does not pass as Shift_JIS.
    const auto likely = [](const EasternReading& r) { return r.fits && r.doubles > 0 && !r.againstLetter; };
    bool isJis = likely(jis);
    bool isGb = likely(gb);
    bool isKr = likely(kr);
    // Where more than one fits, what each would have to be: Japanese in
    // half-width katakana, Chinese in GBK's rare extensions, Korean beyond
    // its Hangul rows are each unlikely in a price table's names.
    if (isJis && (isGb || isKr) && jis.singles)
        isJis = false;
    // 83 41 is a character in both Shift_JIS and GB18030; its lead below 0xA1 leaves Shift_JIS.
    // Each of these four tests drops an encoding only while another still stands, so they cannot
    // empty the list, and each sees what the ones before it dropped.
    if (isGb && isJis && gb.leadBelowA1)
        isGb = false;
    // D6 D0 fits GB18030 and EUC-KR; its lead is past 0xC8, so GB18030 stays. B0 A1 passes this
    // test, and without a Korean name in the text both are reported.
    if (isKr && isGb && kr.leadFromC9)
        isKr = false;
    if (isKr && isGb && HoldsKoreanName(text))
        isGb = false;
    if (isJis)
        f.likely.push_back(kEastern[0]);
    if (isGb)
        f.likely.push_back(kEastern[1]);
    if (isKr)
        f.likely.push_back(kEastern[2]);
    // A likely East Asian encoding wins even where every byte would fit Windows-1252 as well.
    if (!f.likely.empty())
        f.kind = EncodingFinding::Kind::Foreign;
    else
        f.kind = fits1252 ? EncodingFinding::Kind::Windows1252 : EncodingFinding::Kind::Unknown;
    return f;
}

std::string Utf8FromWindows1252(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t high = NextHigh(text, i);
        out.append(text.data() + i, high - i);
        if (high == text.size())
            break;
        const auto b = static_cast<unsigned char>(text[high]);
        // From 0xA0 up the byte is its own code point (E9 is U+00E9); below that the table gives
        // it, so 80 becomes U+20AC.
        AppendUtf8(out, b < 0xA0 ? char32_t{k1252High[static_cast<std::size_t>(b - 0x80)]} : char32_t{b});
        i = high + 1;
    }
    return out;
}

std::string Windows1252FromUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t high = NextHigh(text, i);
        out.append(text.data() + i, high - i);
        if (high == text.size())
            break;
        const Utf8Char c = NextUtf8(text.substr(high));
        char byte = '?'; // what Windows-1252 has no byte for (nothing read from it)
        if (c.code >= 0xA0 && c.code <= 0xFF)
            byte = static_cast<char>(c.code);
        // Searches the table backwards: U+20AC is found at index 0 and gives 0x80. Codes 0xA0-0xFF
        // are settled above and skip the search. The undefined bytes are in the table as C1
        // controls, so they too return to themselves.
        for (std::size_t k = 0; k < k1252High.size() && (c.code < 0xA0 || c.code > 0xFF); ++k)
            if (k1252High[k] == c.code)
                byte = static_cast<char>(0x80 + k);
        out += byte;
        i = high + c.size;
    }
    return out;
}

void Utf16Decoder::Append(std::string_view bytes, std::string& out)
{
    // What the last piece left unfinished comes first.
    std::string joined;
    // `bytes` becomes a view of `joined`, which therefore must live as long as this call. The
    // pending bytes are copied there before they are cleared, since the code below may set new
    // ones.
    if (!m_pending.empty()) {
        joined = m_pending;
        joined += bytes;
        m_pending.clear();
        bytes = joined;
    }
    std::size_t i = 0;
    if (!m_markSkipped) {
        if (bytes.size() < 2) {
            m_pending.assign(bytes);
            return;
        }
        // The mark is dropped without a look at it: the byte order was given to the constructor.
        m_markSkipped = true;
        i = 2;
    }
    const auto unit = [&](std::size_t k) {
        const auto a = static_cast<unsigned char>(bytes[k]);
        const auto b = static_cast<unsigned char>(bytes[k + 1]);
        return m_little ? static_cast<char32_t>(a | (b << 8)) : static_cast<char32_t>((a << 8) | b);
    };
    for (; i + 1 < bytes.size(); i += 2) {
        char32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF) {
            // Two or three bytes are left here, the high surrogate and perhaps half of its
            // partner. They wait for the next piece, so at most three bytes are ever pending.
            if (i + 3 >= bytes.size()) {
                m_pending.assign(bytes.substr(i));
                return;
            }
            const char32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF)
                throw InputError(m_source, m_line, "broken UTF-16 surrogate pair");
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The extra step of two, with the
            // loop's own, passes both units.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            throw InputError(m_source, m_line, "broken UTF-16 surrogate pair");
        }
        if (c == '\n')
            ++m_line;
        AppendUtf8(out, c);
    }
    if (i < bytes.size())
        m_pending.assign(bytes.substr(i));
}

void Utf16Decoder::End() const
{
    // Whole units are consumed two bytes at a time, so one or three bytes left over mean an odd
    // total. Two left over are a high surrogate whose partner did not come.
    if (m_pending.size() % 2 != 0)
        throw InputError(m_source, 0, "UTF-16 text with an odd number of bytes");
    if (!m_pending.empty() && m_markSkipped)
        throw InputError(m_source, m_line, "broken UTF-16 surrogate pair");
}

PlaceInText PlaceOf(std::string_view text, std::size_t offset, char delimiter)
{
    PlaceInText p;
    std::size_t start = 0;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        // CRLF counts once, at its line feed; a CR counts only when no line feed follows it.
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
            ++p.line;
            start = i + 1;
        }
    }
    const std::string ends = std::string("\r\n\"") + delimiter;
    std::size_t begin = text.substr(0, offset).find_last_of(ends);
    begin = begin == std::string_view::npos || begin < start ? start : begin + 1;
    // Quotes end the field on both sides, so a quoted field is shown without them, and only in
    // part if it holds a delimiter.
    std::size_t end = text.find_first_of(ends, offset);
    end = end == std::string_view::npos ? text.size() : end;
    p.field = text.substr(begin, end - begin);
    return p;
}

namespace {

// The converted file's name beside the input: "-utf8" before its
// extension, never a name that is there already.
std::string Utf8Beside(const std::string& source)
{
    const std::filesystem::path in = utf8::Path(source);
    std::error_code error;
    const std::filesystem::path stem = in.parent_path() / in.stem();
    // An input without an extension gets .csv: "prices" becomes "prices-utf8.csv".
    const std::filesystem::path extension = in.extension().empty() ? std::filesystem::path(".csv") : in.extension();
    std::filesystem::path out = stem;
    out += "-utf8";
    out += extension;
    // Tries "prices-utf8.csv", then "prices-utf8-2.csv" and so on. With the error code given, a
    // failed check counts as not there and ends the search instead of throwing.
    for (int n = 2; std::filesystem::exists(out, error); ++n) {
        out = stem;
        out += "-utf8-" + std::to_string(n);
        out += extension;
    }
    return utf8::Text(out);
}

} // namespace

std::string ForeignEncodingMessage(const EncodingFinding& finding, const std::string& source)
{
    // Input from a pipe has no file to stand beside, so its command converts within the pipeline
    // and Utf8Beside is not called.
    const bool named = source != "<stdin>";
    if (finding.kind == EncodingFinding::Kind::Unknown)
        return "the text is neither UTF-8 nor Windows-1252, nor Shift_JIS, GB18030 or EUC-KR; convert it to "
               "UTF-8 first, with iconv from its encoding (iconv -l lists those it knows)";
    std::string what;
    // Three names are joined as "A, B or C", two as "A or B".
    for (std::size_t i = 0; i < finding.likely.size(); ++i)
        what += (i == 0 ? "" : i + 1 == finding.likely.size() ? " or " : ", ") + std::string(finding.likely[i].what);
    const std::string out = named ? ShellWord(Utf8Beside(source)) : std::string();
    std::string commands;
    // One command for each likely encoding, all writing to the same new file: they are
    // alternatives, not steps.
    for (std::size_t i = 0; i < finding.likely.size(); ++i) {
        const std::string name = finding.likely[i].iconvName;
        commands += (i > 0 ? "; or, if it is " + std::string(finding.likely[i].what) + ": " : std::string()) +
                    (named ? "iconv -f " + name + " -t UTF-8 " + ShellWord(source) + " > " + out + " && plugin-host " + out
                           : "... | iconv -f " + name + " -t UTF-8 | plugin-host -");
    }
    return "the text is not UTF-8 but likely " + what + ", which plugin-host does not read; " +
           (named ? "convert it to UTF-8 beside it, then read that: " : "convert it to UTF-8 on its way in: ") +
           commands;
}

std::string EncodingNote(const EncodingFinding& finding, const std::string& source, std::size_t line,
                         std::string_view field)
{
    // Stray bytes are shown undecoded, since they have no known reading. Findings other than
    // StrayBytes take the Windows-1252 wording below, so Foreign and Unknown must not come here;
    // TellDialectEncoding throws for those first.
    if (finding.kind == EncodingFinding::Kind::StrayBytes)
        return At(source, line) + ": " + Shown(field) +
               " holds bytes that are not UTF-8, where the rest of the text is: read and written as they are";
    return At(source, line) + ": the text is not UTF-8 (" + Shown(Utf8FromWindows1252(field)) +
           " first); it is read as Windows-1252, which every byte fits, and written back as it was";
}
