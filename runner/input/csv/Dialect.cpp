#include "runner/input/csv/Dialect.h"

#include "runner/input/csv/Csv.h"
#include "runner/text/Error.h"

std::string_view FirstLineEnd(std::string_view text)
{
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (!quoted && text[i] == '\n')
            return "\n";
        else if (!quoted && text[i] == '\r')
            return i + 1 < text.size() && text[i + 1] == '\n' ? "\r\n" : "\r";
    }
    return {};
}

char ChooseDelimiter(std::string_view headerText, const std::string& source, const PriceTableOptions& options)
{
    const char delimiter = options.delimiter ? *options.delimiter : DetectDelimiter(headerText);
    if (options.decimalComma && delimiter == ',')
        throw InputError(source, 0,
                         "with --decimal-comma the fields must be delimited by something other than ',' "
                         "(the header uses ','); give --delimiter");
    return delimiter;
}

Dialect ReadDialect(std::string_view text, const std::string& source, const PriceTableOptions& options)
{
    Dialect d;
    d.delimiter = ChooseDelimiter(text, source, options);
    d.byteOrderMark = text.substr(0, kByteOrderMark.size()) == kByteOrderMark;
    d.lineEnd = FirstLineEnd(text);
    return d;
}
