#include "runner/input/rows/TableLines.h"

#include "runner/input/csv/Csv.h"
#include "runner/input/rows/MessageParts.h"
#include "runner/input/rows/fields/Columns.h"
#include "runner/input/rows/fields/Numbers.h"
#include "runner/input/time/BarTime.h"
#include "runner/text/Error.h"
#include "runner/text/Text.h"

#include <string>

bool FarFewerFields(std::size_t fields, std::size_t width)
{
    return (fields <= 1 && width > 1) || 2 * fields <= width;
}

std::optional<StartOfTable> FindTableStart(std::span<const std::size_t> counts, bool ended)
{
    for (std::size_t j = 0; j + 1 < counts.size(); ++j) {
        if (counts[j] < 3 || counts[j + 1] != counts[j])
            continue;
        std::size_t first = 0;
        while (first < j && FarFewerFields(counts[first], counts[j]))
            ++first;
        return StartOfTable{first, true, counts[j], j};
    }
    if (ended || counts.size() >= kRecordsLookedAt)
        return StartOfTable{};
    return std::nullopt;
}

std::size_t FieldCount(std::string_view record, const std::string& source, char delimiter)
{
    CsvReader reader(record, source, delimiter);
    CsvRecord r;
    try {
        return reader.Next(r) ? r.fields.size() : 0;
    } catch (const Error&) {
        return 1;
    }
}

namespace {

// A record's fields (a record that does not read: none); calls `use` with
// them while the reader's storage holds.
template <class Use>
auto WithFields(std::string_view record, const std::string& source, char delimiter, Use use)
{
    CsvReader reader(record, source, delimiter);
    CsvRecord r;
    try {
        if (!reader.Next(r))
            r.fields.clear();
    } catch (const Error&) {
        r.fields.clear();
    }
    return use(r.fields);
}

bool HasDigit(std::string_view field)
{
    for (const char c : field)
        if (IsDigit(c))
            return true;
    return false;
}

// Whether a record reads as data: at least half its fields, two or more,
// hold a digit (a time, a price), where a title or a disclaimer is words.
bool ReadsAsData(const std::vector<std::string_view>& fields)
{
    std::size_t digits = 0;
    for (const std::string_view f : fields)
        digits += HasDigit(f) ? 1u : 0u;
    return digits >= 2 && 2 * digits >= fields.size();
}

// Where a record reads as a header by its names (the columns of High and
// Low named, as recognition or --column reads them): those columns.
std::optional<std::pair<std::size_t, std::size_t>> HighAndLowNamed(const std::vector<std::string_view>& fields,
                                                                    const PriceTableOptions& options)
{
    std::optional<std::size_t> high, low;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string_view f = Trim(fields[i]);
        const auto named = [&](Column c) {
            const auto& given = options.named[static_cast<std::size_t>(c)];
            return (given && !Position(*given) && SameIgnoringCase(f, Trim(*given))) || RoleOfHeader(f) == c ||
                   RoleOfLetter(f) == c;
        };
        if (!high && named(Column::High))
            high = i;
        else if (!low && named(Column::Low))
            low = i;
    }
    if (!high || !low)
        return std::nullopt;
    return std::pair{*high, *low};
}

// Where the two records that agree first (from `start`) are neither a
// header by its names nor data (two lines of a report's heading): the first
// later record that reads as a header, followed by a row of its width,
// with no record before it that reads as a row under it. `wait`: more
// records are needed to tell.
std::optional<std::size_t> HeaderBelow(std::span<const std::string_view> records, std::size_t start, bool ended,
                                       char delimiter, const std::string& source, const PriceTableOptions& options,
                                       bool& wait)
{
    wait = false;
    const auto header = [&](std::size_t i) {
        return WithFields(records[i], source, delimiter,
                          [&](const std::vector<std::string_view>& f) { return HighAndLowNamed(f, options); });
    };
    const auto data = [&](std::size_t i) { return WithFields(records[i], source, delimiter, ReadsAsData); };
    if (header(start) || data(start) || data(start + 1))
        return std::nullopt;
    for (std::size_t h = start + 2; h < records.size(); ++h) {
        const auto columns = header(h);
        if (!columns)
            continue;
        if (h + 1 == records.size())
            break;
        const std::size_t width = FieldCount(records[h], source, delimiter);
        if (FieldCount(records[h + 1], source, delimiter) != width || !data(h + 1))
            continue;
        const auto rowUnder = [&](const std::vector<std::string_view>& f) {
            return f.size() == width && HasDigit(f[columns->first]) && HasDigit(f[columns->second]);
        };
        for (std::size_t k = start; k < h; ++k)
            if (WithFields(records[k], source, delimiter, rowUnder))
                return std::nullopt;
        return h;
    }
    wait = !ended && records.size() < kRecordsLookedAt;
    return std::nullopt;
}

} // namespace

std::optional<TableFound> FindTable(std::span<const std::string_view> records, bool ended, char delimiter,
                                    bool mayChoose, const std::string& source, const PriceTableOptions& options)
{
    std::vector<std::size_t> counts(records.size());
    // How `d` reads the first records: nothing while more are needed.
    const auto startWith = [&](char d) {
        for (std::size_t i = 0; i < records.size(); ++i)
            counts[i] = FieldCount(records[i], source, d);
        return FindTableStart(counts, ended);
    };
    const auto clean = [&](char d, const StartOfTable& s) {
        if (!s.found)
            return false;
        for (std::size_t i = s.first; i <= s.agreed; ++i)
            if (FarFewerFields(counts[i], s.width))
                return false;
        return s.first == 0 || !mayChoose || DetectDelimiter(records[s.first]) == d;
    };
    const auto given = startWith(delimiter);
    if (!given)
        return std::nullopt;
    if (given->found) {
        bool wait = false;
        if (const auto header = HeaderBelow(records, given->agreed, ended, delimiter, source, options, wait))
            return TableFound{delimiter, *header};
        if (wait)
            return std::nullopt;
    }
    if (clean(delimiter, *given))
        return TableFound{delimiter, given->first};
    // The first line, not of the table, may have chosen the delimiter.
    if (mayChoose)
        for (const char d : {',', ';', '\t', '|'}) {
            if (d == delimiter)
                continue;
            const auto other = startWith(d);
            if (!other)
                return std::nullopt;
            if (other->first > 0 && clean(d, *other))
                return TableFound{d, other->first};
        }
    return TableFound{delimiter, given->found ? given->first : 0};
}

std::string LinesBeforeNote(const std::string& source, std::size_t lines, std::string_view first)
{
    return source + ": " + (lines == 1 ? std::string("the first line (") : "the first " + std::to_string(lines) + " lines (") +
           Shown(Trim(first)) + (lines == 1 ? "" : ", ...") + ") " + (lines == 1 ? "is" : "are") +
           " not of the table and " + (lines == 1 ? "was" : "were") + " skipped (--skip-lines " +
           std::to_string(lines) + " says so by hand)";
}

std::size_t PastLines(std::string_view text, std::size_t from, std::size_t lines)
{
    std::size_t i = from;
    for (std::size_t n = 0; n < lines && i < text.size(); ++n) {
        const std::size_t end = text.find_first_of("\r\n", i);
        if (end == std::string_view::npos)
            return text.size();
        i = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return i;
}

LinesBefore ReadLinesBefore(std::string_view text, const Dialect& dialect, const std::string& source,
                            const PriceTableOptions& options)
{
    LinesBefore b;
    b.delimiter = dialect.delimiter;
    std::size_t from = dialect.tableFrom;
    if (from == 0 && dialect.byteOrderMark)
        from = kByteOrderMark.size();
    b.start = from;
    b.line = dialect.tableLine;
    if (!dialect.separatorLine.empty())
        b.lines.emplace_back(dialect.separatorLine);
    std::size_t skip = 0;
    if (options.skipLines) {
        skip = *options.skipLines;
    } else {
        // The first records, as one reader reads them (a malformed quote
        // ends the look; the rows' reader names it).
        CsvReader reader(text, source, dialect.delimiter, dialect.tableLine);
        reader.StartAt(from, dialect.tableLine);
        CsvRecord r;
        std::vector<std::string_view> records;
        std::vector<std::size_t> lines;
        try {
            while (records.size() < kRecordsLookedAt && reader.Next(r)) {
                records.push_back(text.substr(r.begin, r.end - r.begin));
                lines.push_back(r.line);
            }
        } catch (const Error&) {
        }
        const auto found = FindTable(records, true, dialect.delimiter, !options.delimiter && dialect.separatorLine.empty(),
                                     source, options);
        if (found && found->first > 0) {
            skip = lines[found->first] - dialect.tableLine;
            b.delimiter = found->delimiter;
            b.note = LinesBeforeNote(source, skip, records[0]);
        }
    }
    if (skip > 0) {
        const std::size_t past = PastLines(text, from, skip);
        for (std::size_t at = from; at < past;) {
            const std::size_t next = PastLines(text, at, 1);
            std::string_view line = text.substr(at, next - at);
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                line.remove_suffix(1);
            if (line.find_first_not_of(" \t") != std::string_view::npos)
                b.lines.emplace_back(line);
            at = next;
        }
        b.start = past;
        b.line += skip;
        if (options.skipLines && !options.delimiter && dialect.separatorLine.empty())
            b.delimiter = ChooseDelimiter(text.substr(past), options);
    }
    return b;
}

namespace {

// The first word of a summary line, in the languages of the column names:
// "Total", "Grand total", "Average", "Summe", "Moyenne", "Итого", "合計".
bool IsSummaryLabel(std::string_view field)
{
    const std::string text = Lower(Trim(field));
    const std::string first = text.substr(0, text.find_first_of(" :"));
    for (const char* word : {"total", "totals", "subtotal", "grand", "sum", "average", "avg", "mean", "median",
                             "summary", "summe", "gesamt", "durchschnitt", "mittelwert", "moyenne", "somme", "promedio",
                             "media", "média", "suma", "soma", "totale", "итого", "всего", "среднее", "Итого", "Всего", "Среднее", "合计", "合計",
                             "总计", "総計", "平均", "합계", "평균"})
        if (first == word)
            return true;
    return false;
}

} // namespace

bool NotARow(const PriceLayout& layout, const std::vector<std::string_view>& fields, const PriceTableOptions& options)
{
    if (layout.timed) {
        const auto& date = layout.columns[static_cast<std::size_t>(Column::Date)];
        const auto& time = layout.columns[static_cast<std::size_t>(Column::Time)];
        const auto at = date ? date : time;
        BarTimeReader times(options.dateFormat);
        if (at && *at < fields.size() && times.Read(Trim(fields[*at])))
            return false;
        // A summary's label where the time goes ("Total", "Average"), the
        // prices its figures: not a bar, whatever its digits.
        if (at && *at < fields.size() && IsSummaryLabel(fields[*at]))
            return true;
    }
    if (FarFewerFields(fields.size(), layout.header.size()))
        return true;
    // A digit where a price goes: a row, however broken.
    for (const Column c : kPrices) {
        const auto& at = layout.columns[static_cast<std::size_t>(c)];
        if (at && *at < fields.size())
            for (const char ch : fields[*at])
                if (IsDigit(ch))
                    return false;
    }
    return true;
}
