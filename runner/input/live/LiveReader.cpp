#include "runner/input/live/LiveReader.h"

#include "runner/input/csv/Csv.h"
#include "runner/input/csv/Dialect.h"
#include "runner/input/csv/Encoding.h"
#include "runner/input/live/RecordStream.h"
#include "runner/input/rows/MessageParts.h"
#include "runner/input/rows/RowRules.h"
#include "runner/input/rows/TableLines.h"
#include "runner/text/Error.h"
#include "runner/text/Text.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// Nothing but spaces and tabs, past a byte-order mark that may start the
// line, as CsvReader passes blank lines over.
bool Blank(const std::string& text)
{
    const std::size_t from = text.rfind(kByteOrderMark, 0) == 0 ? kByteOrderMark.size() : 0;
    return text.find_first_not_of(" \t", from) == std::string::npos;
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

// A live run's reading, in the steps ReadLive takes in turn: the first
// line, the dialect and encoding it tells; the lines before the table; the
// layout, then each row down the row path; the checks of the input's end.
class LiveReading {
public:
    LiveReading(const LiveInput& input, const PriceTableOptions& options, LiveSink& sink)
        : m_options(options), m_sink(sink), m_source(input.source),
          m_stream(
              input.fd, m_source,
              Following{input.follow, input.path, [&sink](const std::string& w) { sink.StreamWarning(w); }},
              [&sink] { return sink.Stops(); }, [&sink](bool mayWait) { return sink.BeforeRead(mayWait); }),
          m_next([this](CsvRecord& r, std::string_view& view) { return NextRecordOf(r, view); })
    {
    }

    // The first line that is not blank; false on a stop before one.
    bool FirstLine();
    // The delimiter, the byte-order mark, a sep= line and the encoding, as
    // the first line tells them.
    void ReadFirstDialect();
    // The lines before the table set aside (--skip-lines, or told from the
    // first records as batch tells them), the delimiter chosen; false on a
    // stop.
    bool FindStart();
    // The layout, then every row to the input's end, then its checks.
    void ReadTable();

private:
    // The stream's next line, as UTF-8; a line that tells the encoding
    // says so.
    bool NextLine();
    // One more line of the first records looked at; false at the end.
    bool More();
    void SkipLines();
    // The table's start, by the first records' field counts; false on a stop.
    bool StartByFieldCounts();
    // The byte-order mark is the text's, written before any line.
    std::string Unmarked(std::string written) const;
    // The next record's text: the first ones' as looked at, then the stream's.
    bool NextText();
    bool NextRecordOf(CsvRecord& r, std::string_view& view);
    // The header's rows (none, one or three), read first; the first row of
    // data may come with them.
    PriceLayout FirstLayout(bool& firstRowIsData);
    // The encoding's notes, given once the lines before them are out.
    void GiveEncodingNotes();
    // A followed file started again: its header read again and checked
    // against the first's; false where a stop ends the reading.
    bool ReadAgain(const PriceLayout& layout, RowPath& path, LiveRows& rows);
    // The lines before the new file's table passed over, as the first
    // file's were (not written: the new file's header is not either); false
    // on a stop.
    bool StartAgain();
    void End(const PriceLayout& layout, std::size_t headerLine, RowPath& path, const LiveRows& rows,
             RowWarnings& shown);

    const PriceTableOptions& m_options;
    LiveSink& m_sink;
    const std::string& m_source;
    RecordStream m_stream;
    std::string m_text;
    std::size_t m_line = 0;
    bool m_marked = false; // the text's first line starts with a byte-order mark
    Dialect m_dialect;
    LiveEncoding m_encoding{m_dialect, m_source};
    std::vector<std::string> m_encodingNotes;
    char m_delimiter = ',';
    // The first records, looked at to tell the lines before the table (a
    // sep= line, a title, a disclaimer) from it, as batch tells them; they
    // are then read on as the stream's.
    std::vector<std::pair<std::string, std::size_t>> m_ahead;
    std::size_t m_aheadAt = 0;
    std::vector<std::string> m_linesBefore;
    bool m_separator = false;
    std::size_t m_tableLine = 1;
    bool m_ended = false;
    CsvRecord m_record;
    bool m_haveText = false; // the record's text is read, not yet taken
    std::string m_headerText;
    // A followed file that starts again (RecordStream) must be laid out as
    // the first was; its rows must go on from the last bar in time.
    std::size_t m_restarts = 0;
    // Reading a restarted file's start: the delimiter stays the first's.
    bool m_again = false;
    const NextRecord m_next;
};

bool LiveReading::FirstLine()
{
    do {
        if (!m_stream.Next(m_text, m_line, m_source)) {
            if (m_sink.Stops())
                return false;
            throw InputError(m_source, 0, "the file is empty");
        }
        m_marked = m_marked || (m_line == 1 && m_text.rfind(kByteOrderMark, 0) == 0);
    } while (Blank(m_text));
    return true;
}

void LiveReading::ReadFirstDialect()
{
    // Written back as the input has it; its line end is known once a row
    // has followed the first line. The byte-order mark is the text's where
    // it starts the text, on a line of its own too; one on a later line is
    // a joined file's, taken off as batch takes it off.
    m_dialect = ReadDialect(m_text, m_options);
    m_dialect.byteOrderMark = m_marked;
    TellDialectEncoding(m_dialect, m_text, m_source, m_line);
    m_encoding.told = !m_dialect.encodingNote.empty();
    m_encoding.utf8Seen = LiveEncoding::HasHigh(m_text) && !m_encoding.told;
    if (m_encoding.told)
        m_encodingNotes.push_back(m_dialect.encodingNote);
    if (m_dialect.windows1252) {
        // Read as its UTF-8; the dialect's views are of the text read.
        m_text = Utf8FromWindows1252(m_text);
        Dialect read = ReadDialect(m_text, m_options);
        read.windows1252 = true;
        read.encodingNote = m_dialect.encodingNote;
        m_dialect = read;
    }
    m_delimiter = m_dialect.delimiter;
}

bool LiveReading::NextLine()
{
    if (!m_stream.Next(m_text, m_line, m_source))
        return false;
    if (m_encoding.Line(m_text, m_line))
        m_encodingNotes.push_back(m_dialect.encodingNote);
    return true;
}

bool LiveReading::More()
{
    if (!m_ended && NextLine()) {
        if (!Blank(m_text))
            m_ahead.emplace_back(std::move(m_text), m_line);
        return true;
    }
    m_ended = true;
    return false;
}

std::string LiveReading::Unmarked(std::string written) const
{
    if (m_dialect.byteOrderMark && written.rfind(kByteOrderMark, 0) == 0)
        written.erase(0, kByteOrderMark.size());
    return written;
}

bool LiveReading::FindStart()
{
    m_separator = !m_dialect.separatorLine.empty() && m_line == 1;
    if (m_separator)
        m_linesBefore.emplace_back(m_dialect.separatorLine);
    else
        m_ahead.emplace_back(m_text, m_line);
    m_tableLine = m_separator ? 2 : 1;
    if (m_options.skipLines)
        SkipLines();
    else if (!StartByFieldCounts())
        return false;
    return !m_sink.Stops();
}

void LiveReading::SkipLines()
{
    // Lines, as --skip-lines counts them.
    while ((m_ahead.empty() || m_ahead.back().second < m_tableLine + *m_options.skipLines) && More()) {
    }
    while (m_aheadAt < m_ahead.size() && m_ahead[m_aheadAt].second < m_tableLine + *m_options.skipLines)
        m_linesBefore.push_back(Unmarked(std::move(m_ahead[m_aheadAt++].first)));
    if (!m_options.delimiter && !m_separator && !m_again && m_aheadAt < m_ahead.size() && m_aheadAt > 0)
        m_delimiter = ChooseDelimiter(m_ahead[m_aheadAt].first, m_options);
}

bool LiveReading::StartByFieldCounts()
{
    for (;;) {
        std::vector<std::string_view> records;
        for (const auto& r : m_ahead)
            records.emplace_back(r.first);
        if (const auto found =
                FindTable(records, m_ended, m_delimiter, !m_options.delimiter && !m_separator && !m_again, m_source,
                          m_options)) {
            m_delimiter = found->delimiter;
            m_aheadAt = found->first;
            break;
        }
        if (!More() && m_sink.Stops())
            return false;
    }
    if (m_aheadAt > 0) {
        const std::size_t skipped = m_ahead[m_aheadAt].second - m_tableLine; // lines, as --skip-lines counts them
        m_sink.Note(m_again ? m_source + ": the file " + m_stream.RestartReason() + ", and its first " +
                                  (skipped == 1 ? std::string("line (") : std::to_string(skipped) + " lines (") +
                                  Shown(Trim(m_ahead[0].first)) + (skipped == 1 ? ") is" : ", ...) are") +
                                  " not of the table: skipped, as at the start"
                            : LinesBeforeNote(m_source, skipped, Unmarked(m_ahead[0].first)));
        for (std::size_t k = 0; k < m_aheadAt; ++k)
            m_linesBefore.push_back(Unmarked(std::move(m_ahead[k].first)));
    }
    return true;
}

bool LiveReading::NextText()
{
    if (m_aheadAt < m_ahead.size()) {
        m_text = std::move(m_ahead[m_aheadAt].first);
        m_line = m_ahead[m_aheadAt++].second;
        return true;
    }
    return NextLine();
}

bool LiveReading::NextRecordOf(CsvRecord& r, std::string_view& view)
{
    for (;;) {
        if (!m_haveText && !NextText())
            return false;
        m_haveText = false;
        // Each line a text of its own: only the file's first starts it.
        CsvReader reader(m_text, m_source, m_delimiter, m_line, m_line == 1);
        if (reader.Next(r)) {
            view = m_text;
            return true;
        }
    }
}

void LiveReading::GiveEncodingNotes()
{
    for (const std::string& n : m_encodingNotes)
        m_sink.Note(n);
    m_encodingNotes.clear();
}

PriceLayout LiveReading::FirstLayout(bool& firstRowIsData)
{
    m_headerText = m_aheadAt < m_ahead.size() ? m_ahead[m_aheadAt].first : std::string();
    PriceLayout layout;
    try {
        layout = ReadLayout(m_next, m_record, firstRowIsData, m_source, m_delimiter, m_options);
    } catch (const Error&) {
        // The names an error quotes are as the encoding read them.
        GiveEncodingNotes();
        throw;
    }
    layout.linesBefore = std::move(m_linesBefore);
    m_restarts = m_stream.Restarts();
    GiveEncodingNotes();
    for (const std::string& n : layout.notes)
        m_sink.Note(n);
    return layout;
}

void LiveReading::ReadTable()
{
    bool firstRowIsData = false;
    const std::size_t headerLine = m_aheadAt < m_ahead.size() ? m_ahead[m_aheadAt].second : m_line;
    PriceLayout layout = FirstLayout(firstRowIsData);
    RowPath path(layout, m_options, RunMode::Live, headerLine);
    layout.byteOrderMark = m_dialect.byteOrderMark;
    layout.windows1252 = m_dialect.windows1252;
    // The header's text after the byte-order mark, as a whole text's is.
    if (layout.byteOrderMark && layout.headerLine.rfind(kByteOrderMark, 0) == 0)
        layout.headerLine.erase(0, kByteOrderMark.size());
    m_sink.Layout(layout);

    RowWarnings shown([this](const std::string& w) { m_sink.Warning(w); }, m_source);
    LiveRows rows{{}, m_sink, layout, m_options, shown, m_stream, m_text, path.Reader()};
    if (firstRowIsData)
        path.Take(m_record, m_record.line, rows);
    while (NextText()) {
        if (!m_encodingNotes.empty()) {
            // A row told the encoding: the lines before it were ASCII.
            GiveEncodingNotes();
            layout.windows1252 = m_dialect.windows1252;
            m_sink.Layout(layout);
        }
        if (m_stream.Restarts() != m_restarts) {
            if (!ReadAgain(layout, path, rows))
                break;
            continue;
        }
        CsvReader reader(m_text, m_source, m_delimiter, m_line, m_line == 1);
        if (!reader.Next(m_record))
            continue; // a blank line
        path.Take(m_record, m_record.line, rows);
    }
    End(layout, headerLine, path, rows, shown);
}

bool LiveReading::ReadAgain(const PriceLayout& layout, RowPath& path, LiveRows& rows)
{
    // The new file's first rows: its header again (or, for a file
    // without one, its first row of data).
    m_restarts = m_stream.Restarts();
    path.Restarted(m_stream.RestartReason());
    if (!StartAgain())
        return false;
    const bool atHeader = m_aheadAt < m_ahead.size();
    const std::string newText = atHeader ? m_ahead[m_aheadAt].first : m_text;
    const std::size_t newLine = atHeader ? m_ahead[m_aheadAt].second : m_line;
    bool rowIsData = false;
    PriceLayout again;
    try {
        again = ReadLayout(m_next, m_record, rowIsData, m_source, m_delimiter, m_options);
    } catch (const Error&) {
        if (m_sink.Stops())
            return false;
        throw;
    }
    if (again.header != layout.header || again.columns != layout.columns)
        throw InputError(m_source, newLine,
                         "the file " + m_stream.RestartReason() + ", and the new header '" + newText +
                             "' is not the one read before ('" + m_headerText + "')");
    if (rowIsData)
        path.Take(m_record, m_record.line, rows);
    return true;
}

bool LiveReading::StartAgain()
{
    m_ahead.clear();
    m_aheadAt = 0;
    m_haveText = false;
    if (!Blank(m_text))
        m_ahead.emplace_back(std::move(m_text), m_line);
    m_ended = false;
    m_separator = false;
    m_tableLine = 1;
    m_again = true;
    if (m_options.skipLines)
        SkipLines();
    else if (!StartByFieldCounts())
        return false;
    m_again = false;
    m_linesBefore.clear();
    return !m_sink.Stops();
}

void LiveReading::End(const PriceLayout& layout, std::size_t headerLine, RowPath& path, const LiveRows& rows,
                      RowWarnings& shown)
{
    m_sink.RowsEnd();
    if (const std::string note = path.AfterNote(); !note.empty())
        m_sink.Note(note);

    if (!m_sink.Stops())
        // An input without a row to compute is refused before the summary
        // warnings, as in batch.
        CheckEndOfInput(m_source, headerLine, layout, m_options, path.Symbols(), path.Rows(), rows.haveBar ? 1 : 0);
    shown.End(path.Warnings());
    if (const std::string w = path.Missing().Warning(m_source); !w.empty())
        m_sink.Warning(w);
}

} // namespace

void ReadLive(const LiveInput& input, const PriceTableOptions& options, LiveSink& sink)
{
    LiveReading reading(input, options, sink);
    if (!reading.FirstLine())
        return;
    reading.ReadFirstDialect();
    if (!reading.FindStart())
        return;
    reading.ReadTable();
}
