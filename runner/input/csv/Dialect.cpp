/*
 * Works out how a delimited text is written from its opening bytes, so that it can be read and
 * later written back alike. ReadDialect finds the byte-order mark and the line end first, since a
 * sep= line needs both to say where the table starts; without such a line it falls back on
 * ChooseDelimiter. TellDialectEncoding then works on the same Dialect, using the mark and the
 * delimiter already in it.
 */
#include "runner/input/csv/Dialect.h"

#include "runner/input/csv/Csv.h"
#include "runner/input/csv/Encoding.h"
#include "runner/text/Error.h"

std::string_view FirstLineEnd(std::string_view text)
{
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A doubled quote inside a quoted field flips the state twice and so leaves it as it was.
        if (text[i] == '"')
            quoted = !quoted;
        else if (!quoted && text[i] == '\n')
            return "\n";
        else if (!quoted && text[i] == '\r')
            return i + 1 < text.size() && text[i + 1] == '\n' ? "\r\n" : "\r";
    }
    return {};
}

char ChooseDelimiter(std::string_view headerText, const PriceTableOptions& options)
{
    // A decimal comma in a comma-delimited file is read where the prices
    // are quoted ("17.559,79"); one unquoted splits its row, which then has
    // too many fields.
    return options.delimiter ? *options.delimiter : DetectDelimiter(headerText);
}

std::optional<char> SeparatorLine(std::string_view line)
{
    if (line.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        line.remove_prefix(kByteOrderMark.size());
    const std::size_t end = line.find_first_of("\r\n");
    if (end != std::string_view::npos)
        line = line.substr(0, end);
    // A quote cannot delimit fields.
    if (line.size() != 5 || (line.substr(0, 4) != "sep=" && line.substr(0, 4) != "SEP=") || line[4] == '"')
        return std::nullopt;
    return line[4];
}

Dialect ReadDialect(std::string_view text, const PriceTableOptions& options)
{
    Dialect d;
    d.byteOrderMark = text.substr(0, kByteOrderMark.size()) == kByteOrderMark;
    d.lineEnd = FirstLineEnd(text);
    if (const auto separator = SeparatorLine(text)) {
        const std::size_t from = d.byteOrderMark ? kByteOrderMark.size() : 0;
        d.separatorLine = text.substr(from, 5);
        // With a mark and CRLF, "sep=;" gives 3 + 5 + 2 = 10. The line holds no quote, so the line
        // end found is its own.
        d.tableFrom = from + 5 + d.lineEnd.size();
        d.tableLine = 2;
        d.delimiter = options.delimiter.value_or(*separator);
        return d;
    }
    d.delimiter = ChooseDelimiter(text, options);
    return d;
}

void TellDialectEncoding(Dialect& d, std::string_view text, const std::string& source, std::size_t line,
                         bool utf8Before)
{
    // A mark settles for UTF-8: bad bytes after it come out as StrayBytes, not as Windows-1252.
    const EncodingFinding found = TellEncoding(text, utf8Before || d.byteOrderMark);
    if (found.kind == EncodingFinding::Kind::Utf8)
        return;
    const PlaceInText place = PlaceOf(text, found.offset, d.delimiter);
    const std::size_t at = line + place.line - 1;
    switch (found.kind) {
    case EncodingFinding::Kind::Foreign:
    case EncodingFinding::Kind::Unknown: throw InputError(source, at, ForeignEncodingMessage(found, source));
    case EncodingFinding::Kind::Windows1252: d.windows1252 = true; break;
    case EncodingFinding::Kind::StrayBytes:
    case EncodingFinding::Kind::Utf8: break;
    }
    d.encodingNote = EncodingNote(found, source, at, place.field);
}
