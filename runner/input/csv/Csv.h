#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

// A strict reader of delimited text (RFC 4180): fields may be quoted, with ""
// for a quote inside; a quoted field may span lines. A UTF-8 byte-order mark,
// LF, CRLF and CR-only line endings and blank lines are accepted. Each record keeps the line
// it starts on, for messages.
struct CsvRecord {
    CsvRecord() = default;
    // Its fields may point into its own storage: not to be copied.
    CsvRecord(const CsvRecord&) = delete;
    CsvRecord& operator=(const CsvRecord&) = delete;

    std::size_t line = 0;
    // Where the record lies in the text: from `begin` to `end`, its line end
    // not included.
    std::size_t begin = 0;
    std::size_t end = 0;
    // Each field, unquoted: a view of the text, or, for a quoted field with
    // a doubled quote inside, of the record's own copy. Valid until the next
    // record is read into this one, and while the text lives.
    std::vector<std::string_view> fields;
    // A byte-order mark started its line past the input's first bytes (one
    // file joined after another: `cat a.csv b.csv`) and was taken off: it
    // is no data. The record's text starts after it.
    bool markTakenOff = false;

    std::vector<std::string> Strings() const { return {fields.begin(), fields.end()}; }

private:
    friend class CsvReader;
    std::deque<std::string> m_unescaped; // stable addresses, reused record after record
};

class CsvReader {
public:
    // `text` and `source` must outlive the reader; `source` names the text
    // in errors, and its first line is line `firstLine`. `startOfInput`: the
    // text starts at the input's first byte, where a byte-order mark is the
    // file's own; otherwise (a line of a live feed) it is a joined file's.
    CsvReader(std::string_view text, std::string_view source, char delimiter, std::size_t firstLine = 1,
              bool startOfInput = true);

    // The next record, skipping blank lines; false at the end. Throws
    // InputError on a malformed quote.
    bool Next(CsvRecord& record);

    // Reads on from `pos` in the text (a line's start), line `line`.
    void StartAt(std::size_t pos, std::size_t line)
    {
        m_pos = pos;
        m_line = line;
    }

    char Delimiter() const { return m_delimiter; }

private:
    // The steps of Next. Blank lines passed over, to the record's start (a
    // joined file's byte-order mark taken off); false at the end of the text.
    bool SkipBlankLines(CsvRecord& record);
    // A field from its opening quote, `unescaped` counting the record's
    // copies used; a field without quotes; after a field, true where the
    // record ends (its line end passed over).
    void QuotedField(CsvRecord& record, std::size_t& unescaped);
    void UnquotedField(CsvRecord& record);
    bool RecordEnds(CsvRecord& record);
    // A malformed quote on `line`: the error.
    [[noreturn]] void Malformed(std::size_t line, const char* what) const;

    std::string_view m_text;
    std::string_view m_source;
    char m_delimiter;
    bool m_startOfInput;
    std::size_t m_pos = 0;
    std::size_t m_line = 1;
    // The characters that end an unquoted field (or may not be in one).
    std::array<bool, 256> m_special{};
};

// The field, quoted when it holds the delimiter, a quote or a line break, or
// starts with a byte-order mark, so that the reader reads it back as it was.
std::string CsvQuote(std::string_view field, char delimiter);

// Text in UTF-16 (little or big endian, as its byte-order mark says) as
// UTF-8; any other text as it is. Throws an input Error on a broken
// surrogate pair or an odd byte count.
std::string Utf8FromUtf16(std::string_view text, const std::string& source);
bool IsUtf16(std::string_view text);

// The delimiter the first non-blank line uses: whichever of , ; tab | occurs
// most outside quotes (in that order on a tie); ',' when none does.
char DetectDelimiter(std::string_view text);
