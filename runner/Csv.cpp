/*
 * Reads delimited text one record at a time, and holds the helpers around that: quoting a field
 * for output, turning UTF-16 into UTF-8 and guessing the delimiter. The reader's position and line
 * number move forward together in Next, which stops at the end of the text or throws on malformed
 * quoting. Its scan compares single bytes, so UTF-16 text has to be converted before it is given
 * to the reader or to the delimiter guess.
 */
#include "runner/Csv.h"

#include "runner/Error.h"

#include <utility>

CsvReader::CsvReader(std::string_view text, std::string source, char delimiter, std::size_t firstLine)
    : m_text(text), m_source(std::move(source)), m_delimiter(delimiter), m_line(firstLine)
{
    // Left in place, the mark would become part of the first field, and a quote after it would no
    // longer open a quoted field.
    if (m_text.substr(0, 3) == "\xEF\xBB\xBF")
        m_pos = 3;
}

namespace {

// Spaces and tabs only; a tab that delimits fields is not blank, so a
// tab-separated row of empty fields is a row.
bool IsBlank(std::string_view line, char delimiter)
{
    for (char c : line)
        if ((c != ' ' && c != '\t') || c == delimiter)
            return false;
    return true;
}

} // namespace

bool CsvReader::Next(CsvRecord& record)
{
    // Skip blank lines.
    for (;;) {
        if (m_pos >= m_text.size())
            return false;
        const std::size_t eol = m_text.find_first_of("\r\n", m_pos);
        const std::string_view line =
            m_text.substr(m_pos, eol == std::string_view::npos ? std::string_view::npos : eol - m_pos);
        if (!IsBlank(line, m_delimiter))
            break;
        m_pos = eol == std::string_view::npos ? m_text.size() : eol + 1;
        // CR followed by LF is one line ending, so both are stepped over and the line is counted
        // once.
        if (eol != std::string_view::npos && m_text[eol] == '\r' && m_pos < m_text.size() && m_text[m_pos] == '\n')
            ++m_pos;
        ++m_line;
    }

    // This is the line the record starts on; line breaks inside quoted fields move m_line further.
    // The range from begin to end covers the raw text of the record without its line ending.
    record.line = m_line;
    record.begin = m_pos;
    // The strings of the last record are reused: rows of one file have the
    // same fields, so after the first row nothing is allocated.
    std::size_t count = 0;
    // Growing the vector can move its strings, so a reference from here is good only until the
    // next call. Each field is finished before the next is asked for.
    const auto next = [&]() -> std::string& {
        if (count == record.fields.size())
            record.fields.emplace_back();
        std::string& f = record.fields[count++];
        f.clear();
        return f;
    };
    // One turn reads one field and the character that ends it. After a delimiter the loop goes
    // round even at the end of the text, so "a," gives two fields, the second empty.
    for (;;) {
        std::string& field = next();
        if (m_pos < m_text.size() && m_text[m_pos] == '"') {
            const std::size_t openedOn = m_line;
            ++m_pos;
            for (;;) {
                // The error names the line where the quote opened, since by now m_line may be at
                // the end of the file.
                if (m_pos >= m_text.size())
                    throw InputError(m_source, openedOn, "quoted field is not closed");
                const char c = m_text[m_pos++];
                if (c == '"') {
                    // Two quotes in a row stand for one: "a""b" reads as a"b. A single one closes
                    // the field.
                    if (m_pos < m_text.size() && m_text[m_pos] == '"') {
                        field += '"';
                        ++m_pos;
                        continue;
                    }
                    break;
                }
                // A line break inside quotes: LF, CRLF or a lone CR.
                if (c == '\n' || (c == '\r' && (m_pos >= m_text.size() || m_text[m_pos] != '\n')))
                    ++m_line;
                field += c;
            }
            // Only a delimiter, a line ending or the end of the text may follow; even a space here
            // is an error.
            if (m_pos < m_text.size() && m_text[m_pos] != m_delimiter && m_text[m_pos] != '\n' &&
                m_text[m_pos] != '\r')
                throw InputError(m_source, m_line, "unexpected text after a closing quote");
        } else {
            const std::size_t start = m_pos;
            while (m_pos < m_text.size()) {
                const char c = m_text[m_pos];
                if (c == m_delimiter || c == '\n' || c == '\r')
                    break;
                if (c == '"')
                    throw InputError(m_source, m_line, "quote inside an unquoted field");
                ++m_pos;
            }
            // An unquoted field is copied in one piece, with its leading and trailing blanks.
            field.assign(m_text.data() + start, m_pos - start);
        }

        // The last record needs no line ending.
        if (m_pos >= m_text.size()) {
            record.end = m_pos;
            break;
        }
        const char c = m_text[m_pos++];
        if (c == m_delimiter)
            continue;
        // m_pos is already past the line ending's first character, so one is taken off to leave it
        // out of the record.
        record.end = m_pos - 1;
        if (c == '\r' && m_pos < m_text.size() && m_text[m_pos] == '\n')
            ++m_pos;
        ++m_line;
        break;
    }
    // Drops strings left from a longer record: after five fields, a record of three erases the
    // last two.
    record.fields.erase(record.fields.begin() + static_cast<std::ptrdiff_t>(count), record.fields.end());
    return true;
}

// Quotes only where reading back needs it, and doubles the quotes inside: a"b becomes "a""b".
std::string CsvQuote(std::string_view field, char delimiter)
{
    // A leading byte-order mark would be taken for the file's own.
    const char special[] = {delimiter, '"', '\n', '\r'};
    if (field.find_first_of(std::string_view(special, sizeof special)) == std::string_view::npos &&
        field.substr(0, 3) != "\xEF\xBB\xBF")
        return std::string(field);
    std::string quoted = "\"";
    for (char c : field) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

bool IsUtf16(std::string_view text)
{
    return text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF";
}

std::string Utf8FromUtf16(std::string_view text, const std::string& source)
{
    // Text without a UTF-16 byte-order mark is returned unchanged, so a caller may pass any input
    // through here.
    if (!IsUtf16(text))
        return std::string(text);
    const bool little = text[0] == '\xFF';
    if (text.size() % 2 != 0)
        throw InputError(source, 0, "UTF-16 text with an odd number of bytes");
    // Reads two bytes, which the even length checked above guarantees. The unsigned casts keep
    // bytes from 0x80 up from turning negative.
    const auto unit = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(text[i]);
        const auto b = static_cast<unsigned char>(text[i + 1]);
        return little ? static_cast<char32_t>(a | (b << 8)) : static_cast<char32_t>((a << 8) | b);
    };
    std::string out;
    out.reserve(text.size() / 2);
    std::size_t line = 1;
    for (std::size_t i = 2; i < text.size(); i += 2) {
        char32_t c = unit(i);
        // Characters above 0xFFFF come as a high and a low half, each giving ten bits: D83D DE00
        // becomes 0x10000 + 0xF400 + 0x200 = 0x1F600. The size test comes before the second half
        // is read.
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < text.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            // The low half is used up here; the loop's own step passes the high one.
            i += 2;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // Reached by a high half with no low one after it, and by a low half on its own.
            throw InputError(source, line, "broken UTF-16 surrogate pair");
        }
        if (c == '\n')
            ++line;
        // The code point's size sets the number of UTF-8 bytes, one to four, with six bits in each
        // byte after the first: 0xE9 becomes C3 A9.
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
    return out;
}

// Counts the candidates outside quotes on the first line that isn't blank, so "a,b";c;d counts two
// semicolons and no comma.
char DetectDelimiter(std::string_view text)
{
    constexpr char candidates[] = {',', ';', '\t', '|'};
    std::size_t counts[4] = {};
    bool quoted = false;
    bool seen = false; // anything but blanks on the line so far
    for (std::size_t i = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            // A doubled quote flips this twice and so leaves it as it was.
            quoted = !quoted;
            seen = true;
            continue;
        }
        if (quoted)
            continue;
        if (c == '\n' || c == '\r') {
            if (seen)
                break;
            continue;
        }
        for (std::size_t k = 0; k < 4; ++k)
            if (c == candidates[k])
                ++counts[k];
        if (c != ' ')
            seen = true;
    }
    std::size_t best = 0;
    for (std::size_t k = 1; k < 4; ++k)
        if (counts[k] > counts[best])
            best = k;
    return candidates[best];
}
