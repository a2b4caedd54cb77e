#include "runner/input/csv/Csv.h"

#include "runner/input/csv/Encoding.h"
#include "runner/text/Error.h"

#include <utility>

namespace {

constexpr std::string_view kMark = "\xEF\xBB\xBF";

} // namespace

CsvReader::CsvReader(std::string_view text, std::string_view source, char delimiter, std::size_t firstLine,
                     bool startOfInput)
    : m_text(text), m_source(source), m_delimiter(delimiter), m_startOfInput(startOfInput), m_line(firstLine)
{
    for (const char c : {delimiter, '\n', '\r', '"'})
        m_special[static_cast<unsigned char>(c)] = true;
    if (startOfInput && m_text.substr(0, 3) == kMark)
        m_pos = 3;
}

// Next's steps are inlined into it, as the hot path wants (GCC's own choice
// left the quoted field out of line, a tenth slower on a file of quoted
// fields); their errors are thrown out of line.

void CsvReader::Malformed(std::size_t line, const char* what) const
{
    throw InputError(std::string(m_source), line, what);
}

[[gnu::always_inline]] inline bool CsvReader::SkipBlankLines(CsvRecord& record)
{
    // Blank: nothing but spaces and tabs (a tab that delimits fields is not
    // blank, so a tab-separated row of empty fields is a row). A byte-order
    // mark starting a line past the input's first bytes is a joined file's:
    // taken off, and the record says so.
    for (;;) {
        std::size_t i = m_pos;
        const bool mark = (i > 0 || !m_startOfInput) && m_text.substr(i, 3) == kMark;
        if (mark)
            i += 3;
        while (i < m_text.size() && (m_text[i] == ' ' || (m_text[i] == '\t' && m_delimiter != '\t')))
            ++i;
        if (i >= m_text.size()) {
            m_pos = m_text.size();
            return false;
        }
        if (m_text[i] != '\n' && m_text[i] != '\r') {
            if (mark) {
                m_pos += 3;
                record.markTakenOff = true;
            }
            return true;
        }
        m_pos = i + 1;
        if (m_text[i] == '\r' && m_pos < m_text.size() && m_text[m_pos] == '\n')
            ++m_pos;
        ++m_line;
    }
}

[[gnu::always_inline]] inline void CsvReader::QuotedField(CsvRecord& record, std::size_t& unescaped)
{
    const std::size_t openedOn = m_line;
    const std::size_t size = m_text.size();
    const char* const text = m_text.data();
    const std::size_t start = ++m_pos;
    // The reading's place, held apart from m_pos while the field is read:
    // the copy's writes could alias the member, not a local.
    std::size_t pos = start;
    std::string* copy = nullptr; // made at the first doubled quote
    for (;;) {
        if (pos >= size) {
            m_pos = pos;
            Malformed(openedOn, "quoted field is not closed");
        }
        const char c = text[pos++];
        if (c == '"') {
            if (pos < size && text[pos] == '"') {
                if (copy == nullptr) {
                    if (unescaped == record.m_unescaped.size())
                        record.m_unescaped.emplace_back();
                    copy = &record.m_unescaped[unescaped++];
                    copy->assign(text + start, pos - 1 - start);
                }
                *copy += '"';
                ++pos;
                continue;
            }
            break;
        }
        // A line break inside quotes: LF, CRLF or a lone CR.
        if (c == '\n' || (c == '\r' && (pos >= size || text[pos] != '\n')))
            ++m_line;
        if (copy != nullptr)
            *copy += c;
    }
    m_pos = pos;
    record.fields.push_back(copy != nullptr ? std::string_view(*copy) : m_text.substr(start, pos - 1 - start));
    if (pos < size && text[pos] != m_delimiter && text[pos] != '\n' && text[pos] != '\r')
        Malformed(m_line, "unexpected text after a closing quote");
}

[[gnu::always_inline]] inline void CsvReader::UnquotedField(CsvRecord& record)
{
    const std::size_t start = m_pos;
    const std::size_t size = m_text.size();
    const char* text = m_text.data();
    while (m_pos < size && !m_special[static_cast<unsigned char>(text[m_pos])])
        ++m_pos;
    if (m_pos < size && text[m_pos] == '"')
        Malformed(m_line, "quote inside an unquoted field");
    record.fields.push_back(m_text.substr(start, m_pos - start));
}

[[gnu::always_inline]] inline bool CsvReader::RecordEnds(CsvRecord& record)
{
    if (m_pos >= m_text.size()) {
        record.end = m_pos;
        return true;
    }
    const char c = m_text[m_pos++];
    if (c == m_delimiter)
        return false;
    record.end = m_pos - 1;
    if (c == '\r' && m_pos < m_text.size() && m_text[m_pos] == '\n')
        ++m_pos;
    ++m_line;
    return true;
}

bool CsvReader::Next(CsvRecord& record)
{
    record.markTakenOff = false;
    if (!SkipBlankLines(record))
        return false;
    record.line = m_line;
    record.begin = m_pos;
    record.fields.clear();
    std::size_t unescaped = 0; // of the record's copies, those used
    do {
        if (m_pos < m_text.size() && m_text[m_pos] == '"')
            QuotedField(record, unescaped);
        else
            UnquotedField(record);
    } while (!RecordEnds(record));
    return true;
}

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
    return Utf16OrderOf(text) != Utf16Order::None;
}

std::string Utf8FromUtf16(std::string_view text, const std::string& source)
{
    const Utf16Order order = Utf16OrderOf(text);
    if (order == Utf16Order::None)
        return std::string(text);
    if (text.size() % 2 != 0)
        throw InputError(source, 0, "UTF-16 text with an odd number of bytes");
    std::string out;
    out.reserve(text.size() / 2);
    Utf16Decoder decoder(order, source);
    decoder.Append(text, out);
    decoder.End();
    return out;
}

char DetectDelimiter(std::string_view text)
{
    constexpr char candidates[] = {',', ';', '\t', '|'};
    std::size_t counts[4] = {};
    bool quoted = false;
    bool seen = false; // anything but blanks on the line so far
    for (std::size_t i = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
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
