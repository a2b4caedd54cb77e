#include "runner/Csv.h"

#include "runner/InputError.h"

#include <utility>

CsvReader::CsvReader(std::string_view text, std::string source, char delimiter)
    : m_text(text), m_source(std::move(source)), m_delimiter(delimiter)
{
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
        const std::size_t eol = m_text.find('\n', m_pos);
        std::string_view line = m_text.substr(m_pos, eol == std::string_view::npos ? std::string_view::npos : eol - m_pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!IsBlank(line, m_delimiter))
            break;
        m_pos = eol == std::string_view::npos ? m_text.size() : eol + 1;
        ++m_line;
    }

    record.line = m_line;
    record.fields.clear();
    std::string field;
    for (;;) {
        field.clear();
        if (m_pos < m_text.size() && m_text[m_pos] == '"') {
            const std::size_t openedOn = m_line;
            ++m_pos;
            for (;;) {
                if (m_pos >= m_text.size())
                    throw InputError(m_source, openedOn, "quoted field is not closed");
                const char c = m_text[m_pos++];
                if (c == '"') {
                    if (m_pos < m_text.size() && m_text[m_pos] == '"') {
                        field += '"';
                        ++m_pos;
                        continue;
                    }
                    break;
                }
                if (c == '\n')
                    ++m_line;
                field += c;
            }
            if (m_pos < m_text.size() && m_text[m_pos] != m_delimiter && m_text[m_pos] != '\n' &&
                !(m_text[m_pos] == '\r' && (m_pos + 1 == m_text.size() || m_text[m_pos + 1] == '\n')))
                throw InputError(m_source, m_line, "unexpected text after a closing quote");
        } else {
            while (m_pos < m_text.size()) {
                const char c = m_text[m_pos];
                if (c == m_delimiter || c == '\n')
                    break;
                if (c == '\r' && (m_pos + 1 == m_text.size() || m_text[m_pos + 1] == '\n'))
                    break;
                if (c == '"')
                    throw InputError(m_source, m_line, "quote inside an unquoted field");
                field += c;
                ++m_pos;
            }
        }
        record.fields.push_back(field);

        if (m_pos >= m_text.size())
            return true;
        const char c = m_text[m_pos++];
        if (c == m_delimiter)
            continue;
        if (c == '\r' && m_pos < m_text.size() && m_text[m_pos] == '\n')
            ++m_pos;
        ++m_line;
        return true;
    }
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
