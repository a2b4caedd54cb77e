#include "runner/input/live/LiveReader.h"

#include "runner/input/csv/Csv.h"
#include "runner/input/csv/Dialect.h"
#include "runner/input/csv/Encoding.h"
#include "runner/input/live/RecordStream.h"
#include "runner/input/rows/RowRules.h"
#include "runner/input/rows/TableLines.h"
#include "runner/text/Error.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

bool Blank(const std::string& text)
{
    return text.find_first_not_of(" \t") == std::string::npos;
}

// The row path's outcomes handed to the live sink: each row's text as the
// stream read it, the layout again as it comes to be known.
struct LiveRows : RowSink {
    LiveSink& sink;
    PriceLayout& layout;
    const PriceTableOptions& options;
    RowWarnings& shown;
    const RecordStream& stream;
    const std::string& text; // the stream's last record
    const RowReader& reader;
    bool haveBar = false;
    std::size_t notesShown = 0; // of reader.Notes()

    void Taking(const CsvRecord& r, std::size_t taken)
    {
        if (taken == 1)
            if (const std::string w = UntimedWarning(layout, options, r.fields); !w.empty())
                sink.Warning(w);
    }
    void Read(const std::vector<std::string>& warnings)
    {
        for (; notesShown < reader.Notes().size(); ++notesShown)
            sink.Note(reader.Notes()[notesShown]);
        shown.Show(warnings);
    }
    void Series(std::uint32_t, std::string_view symbol)
    {
        layout.ticker = symbol; // for the chart's title
        sink.Layout(layout);
    }
    void Take(const CsvRecord& r, std::size_t line, const PriceRow& row, RowOutcome outcome, std::uint32_t)
    {
        if (outcome == RowOutcome::Skipped)
            return;
        const std::string_view rowText = std::string_view(text).substr(r.begin, r.end - r.begin);
        if (outcome == RowOutcome::NoPrices || outcome == RowOutcome::After) {
            sink.Row(outcome, rowText, line, nullptr);
            return;
        }
        if (!haveBar && !stream.FirstLineEnd().empty()) {
            // The header's line end is known by now: a row has followed it.
            layout.lineEnd = stream.FirstLineEnd();
            sink.Layout(layout);
        }
        haveBar = true;
        sink.Row(outcome, rowText, line, &row.bar);
    }
};

// The stream's lines as UTF-8. The encoding is told by the first line
// that is not ASCII: Windows-1252 from then on (the lines before were
// ASCII, which reads the same), or UTF-8 with stray bytes, or an error
// naming the encoding and the command that converts it.
struct LiveEncoding {
    Dialect& dialect;
    const std::string& source;
    bool utf8Seen = false; // a line held UTF-8's characters past ASCII
    bool told = false;

    // True where the line told the encoding (a note to give).
    bool Line(std::string& text, std::size_t line)
    {
        if (dialect.windows1252) {
            if (HasHigh(text))
                text = Utf8FromWindows1252(text);
            return false;
        }
        if (told || IsUtf8(text)) {
            utf8Seen = utf8Seen || HasHigh(text);
            return false;
        }
        TellDialectEncoding(dialect, text, source, line, utf8Seen || dialect.byteOrderMark);
        told = true;
        if (dialect.windows1252)
            text = Utf8FromWindows1252(text);
        return true;
    }
    static bool HasHigh(const std::string& text)
    {
        return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    }
};

} // namespace

void ReadLive(const LiveInput& input, const PriceTableOptions& options, LiveSink& sink)
{
    const std::string& source = input.source;
    RecordStream stream(
        input.fd, source, Following{input.follow, input.path, [&sink](const std::string& w) { sink.StreamWarning(w); }},
        [&sink] { return sink.Stops(); }, [&sink](bool mayWait) { return sink.BeforeRead(mayWait); });
    std::string text;
    std::size_t line = 0;
    do {
        if (!stream.Next(text, line, source)) {
            if (sink.Stops())
                return;
            throw InputError(source, 0, "the file is empty");
        }
    } while (Blank(text));
    // Written back as the input has it; its line end is known once a row
    // has followed the first line.
    Dialect dialect = ReadDialect(text, options);
    TellDialectEncoding(dialect, text, source, line);
    LiveEncoding encoding{dialect, source};
    encoding.told = !dialect.encodingNote.empty();
    encoding.utf8Seen = LiveEncoding::HasHigh(text) && !encoding.told;
    // The encoding's notes, given once the lines before them are out.
    std::vector<std::string> encodingNotes;
    if (encoding.told)
        encodingNotes.push_back(dialect.encodingNote);
    if (dialect.windows1252) {
        // Read as its UTF-8; the dialect's views are of the text read.
        text = Utf8FromWindows1252(text);
        Dialect read = ReadDialect(text, options);
        read.windows1252 = true;
        read.encodingNote = dialect.encodingNote;
        dialect = read;
    }
    // The stream's next line, as UTF-8; a line that tells the encoding
    // says so.
    const auto nextLine = [&] {
        if (!stream.Next(text, line, source))
            return false;
        if (encoding.Line(text, line))
            encodingNotes.push_back(dialect.encodingNote);
        return true;
    };
    char delimiter = dialect.delimiter;
    // The first records, looked at to tell the lines before the table (a
    // sep= line, a title, a disclaimer) from it, as batch tells them; they
    // are then read on as the stream's.
    std::vector<std::pair<std::string, std::size_t>> ahead;
    std::size_t aheadAt = 0;
    std::vector<std::string> linesBefore;
    const bool separator = !dialect.separatorLine.empty() && line == 1;
    if (separator)
        linesBefore.emplace_back(dialect.separatorLine);
    else
        ahead.emplace_back(text, line);
    // The byte-order mark is the text's, written before any line.
    const auto unmarked = [&](std::string written) {
        if (dialect.byteOrderMark && written.rfind(kByteOrderMark, 0) == 0)
            written.erase(0, kByteOrderMark.size());
        return written;
    };
    const std::size_t tableLine = separator ? 2 : 1;
    bool ended = false;
    const auto more = [&] {
        if (!ended && nextLine()) {
            if (!Blank(text))
                ahead.emplace_back(std::move(text), line);
            return true;
        }
        ended = true;
        return false;
    };
    std::size_t skipped = 0; // lines, as --skip-lines counts them
    if (options.skipLines) {
        while ((ahead.empty() || ahead.back().second < tableLine + *options.skipLines) && more()) {
        }
        while (aheadAt < ahead.size() && ahead[aheadAt].second < tableLine + *options.skipLines)
            linesBefore.push_back(unmarked(std::move(ahead[aheadAt++].first)));
        if (!options.delimiter && !separator && aheadAt < ahead.size() && aheadAt > 0)
            delimiter = ChooseDelimiter(ahead[aheadAt].first, options);
    } else {
        for (;;) {
            std::vector<std::string_view> records;
            for (const auto& r : ahead)
                records.emplace_back(r.first);
            if (const auto found = FindTable(records, ended, delimiter, !options.delimiter && !separator, source)) {
                delimiter = found->delimiter;
                aheadAt = found->first;
                break;
            }
            if (!more() && sink.Stops())
                return;
        }
        if (aheadAt > 0) {
            skipped = ahead[aheadAt].second - tableLine;
            sink.Note(LinesBeforeNote(source, skipped, ahead[0].first));
            for (std::size_t k = 0; k < aheadAt; ++k)
                linesBefore.push_back(unmarked(std::move(ahead[k].first)));
        }
    }
    if (sink.Stops())
        return;
    CsvRecord record;
    // The header's rows (none, one or three); the first row of data may come
    // with them.
    bool haveText = false;
    bool firstRowIsData = false;
    // The next record's text: the first ones' as looked at, then the stream's.
    const auto nextText = [&] {
        if (aheadAt < ahead.size()) {
            text = std::move(ahead[aheadAt].first);
            line = ahead[aheadAt++].second;
            return true;
        }
        return nextLine();
    };
    const NextRecord next = [&](CsvRecord& r, std::string_view& view) {
        for (;;) {
            if (!haveText && !nextText())
                return false;
            haveText = false;
            // Each line a text of its own: only the file's first starts it.
            CsvReader reader(text, source, delimiter, line, line == 1);
            if (reader.Next(r)) {
                view = text;
                return true;
            }
        }
    };
    const std::string headerText = aheadAt < ahead.size() ? ahead[aheadAt].first : std::string();
    const std::size_t headerLine = aheadAt < ahead.size() ? ahead[aheadAt].second : line;
    PriceLayout layout = ReadLayout(next, record, firstRowIsData, source, delimiter, options);
    layout.linesBefore = std::move(linesBefore);
    // A followed file that starts again (RecordStream) must be laid out as
    // the first was; its rows must go on from the last bar in time.
    std::size_t restarts = stream.Restarts();
    for (const std::string& n : encodingNotes)
        sink.Note(n);
    encodingNotes.clear();
    for (const std::string& n : layout.notes)
        sink.Note(n);
    RowPath path(layout, options, RunMode::Live, headerLine);
    layout.byteOrderMark = dialect.byteOrderMark;
    layout.windows1252 = dialect.windows1252;
    sink.Layout(layout);

    RowWarnings shown([&sink](const std::string& w) { sink.Warning(w); }, source);
    LiveRows rows{{}, sink, layout, options, shown, stream, text, path.Reader()};
    if (firstRowIsData)
        path.Take(record, record.line, rows);
    while (nextText()) {
        if (!encodingNotes.empty()) {
            // A row told the encoding: the lines before it were ASCII.
            for (const std::string& n : encodingNotes)
                sink.Note(n);
            encodingNotes.clear();
            layout.windows1252 = dialect.windows1252;
            sink.Layout(layout);
        }
        if (stream.Restarts() != restarts) {
            // The new file's first rows: its header again (or, for a file
            // without one, its first row of data).
            restarts = stream.Restarts();
            path.Restarted(stream.RestartReason());
            const std::string newText = text;
            const std::size_t newLine = line;
            haveText = true;
            bool rowIsData = false;
            PriceLayout again;
            try {
                again = ReadLayout(next, record, rowIsData, source, delimiter, options);
            } catch (const Error&) {
                if (sink.Stops())
                    break;
                throw;
            }
            if (again.header != layout.header || again.columns != layout.columns)
                throw InputError(source, newLine,
                                 "the file " + stream.RestartReason() + ", and the new header '" + newText +
                                     "' is not the one read before ('" + headerText + "')");
            if (rowIsData)
                path.Take(record, record.line, rows);
            continue;
        }
        CsvReader reader(text, source, delimiter, line, line == 1);
        if (!reader.Next(record))
            continue; // a blank line
        path.Take(record, record.line, rows);
    }
    sink.RowsEnd();
    if (const std::string note = path.AfterNote(); !note.empty())
        sink.Note(note);

    if (!sink.Stops())
        // An input without a row to compute is refused before the summary
        // warnings, as in batch.
        CheckEndOfInput(source, headerLine, layout, options, path.Symbols(), path.Rows(), rows.haveBar ? 1 : 0);
    shown.End(path.Warnings());
    if (const std::string w = path.Missing().Warning(source); !w.empty())
        sink.Warning(w);
}
