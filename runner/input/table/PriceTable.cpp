#include "runner/input/table/PriceTable.h"

#include "runner/input/csv/Csv.h"
#include "runner/input/csv/Dialect.h"
#include "runner/input/csv/Encoding.h"
#include "runner/input/rows/MessageParts.h"
#include "runner/input/rows/RowPath.h"
#include "runner/input/rows/RowRules.h"
#include "runner/input/rows/TableLines.h"
#include "runner/input/table/PiecewiseRead.h"
#include "runner/input/time/DayMonthOrder.h"
#include "runner/system/Cores.h"
#include "runner/text/Error.h"
#include "runner/text/Progress.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <utility>

// Each row kept as where it lies, and, until the bars are placed, its bar
// counted within its series.
class TableRows : public RowSink {
public:
    TableRows(PriceTable& t, bool bySymbol, Progress* progress, bool countDigits)
        : m_table(t), m_seriesBars(t.series.size()), m_bySymbol(bySymbol), m_progress(progress),
          m_countDigits(countDigits)
    {
    }

    void Series(std::uint32_t, std::string_view symbol)
    {
        m_table.series.push_back({std::string(symbol), 0, 0, false});
        m_seriesBars.push_back(0);
    }
    void Take(const CsvRecord& r, std::size_t, const PriceRow& row, RowOutcome outcome, std::uint32_t s)
    {
        if (outcome == RowOutcome::Skipped)
            return;
        if (outcome == RowOutcome::After) {
            m_table.linesAfter.emplace_back(std::string_view(m_table.text).substr(r.begin, r.end - r.begin));
            return;
        }
        m_table.m_rows.emplace_back(r.begin, static_cast<std::uint32_t>(r.end - r.begin),
                                  row.hasBar ? m_seriesBars[s] : PriceTable::kNoBar);
        if (row.hasBar) {
            m_bars.push_back(row.bar);
            if (m_countDigits)
                TakeDigits(m_table.digits, m_table.layout, r, row.bar);
            ++m_seriesBars[s];
            if (m_bySymbol)
                m_barSeries.push_back(s);
        }
        if (m_progress != nullptr)
            m_progress->Row();
    }

    // The bars of one series, read in pieces (the pieces wrote the rows).
    void TakePieces(std::vector<CBarRecord> bars)
    {
        m_bars = std::move(bars);
        m_seriesBars[0] = static_cast<std::uint32_t>(m_bars.size());
    }

    // The rows after the layout (from `record`, where it is the first row
    // of data) read by one reader.
    void ReadAll(RowPath& path, CsvReader& reader, CsvRecord& record, bool firstRowIsData)
    {
        // Room for about as many rows as the text holds (rows of prices are
        // rarely shorter than 40 bytes), so that the vectors do not grow by
        // copying; room never used is never touched, so it takes no memory.
        const std::size_t size = std::string_view(m_table.text).size();
        m_bars.reserve(size / 40 + 16);
        m_table.m_rows.reserve(size / 40 + 16);
        if (firstRowIsData)
            path.Take(record, record.line, *this);
        while (reader.Next(record))
            path.Take(record, record.line, *this);
        m_table.rowWarnings = std::move(path.Warnings());
    }

    std::size_t BarCount() const { return m_bars.size(); }

    // Each series' bars oldest first, one series after another; each row
    // learns its bar. The symbols whose rows run newest first.
    std::vector<std::string> Place(RowPath& path)
    {
        std::size_t first = 0;
        std::vector<std::string> newest;
        for (std::size_t s = 0; s < m_table.series.size(); ++s) {
            auto& series = m_table.series[s];
            series.first = first;
            series.count = m_seriesBars[s];
            series.newestFirst = path.Order(s).NewestFirst().value_or(false) && series.count > 0;
            first += series.count;
            if (series.newestFirst)
                newest.push_back(series.symbol);
        }
        if (m_bySymbol)
            PlaceBySymbol();
        else
            PlaceOneSeries();
        return newest;
    }

private:
    void PlaceOneSeries()
    {
        const bool newestFirst = m_table.NewestFirst();
        if (newestFirst)
            std::reverse(m_bars.begin(), m_bars.end());
        m_table.bars = std::move(m_bars);
        const std::uint32_t count = static_cast<std::uint32_t>(m_table.bars.size());
        for (auto& r : m_table.m_rows)
            if (r.bar != PriceTable::kNoBar)
                r.bar = newestFirst ? count - 1 - r.bar : r.bar;
    }
    void PlaceBySymbol()
    {
        m_table.bars.resize(m_bars.size());
        std::size_t b = 0;
        for (auto& r : m_table.m_rows) {
            if (r.bar == PriceTable::kNoBar)
                continue;
            const auto& series = m_table.series[m_barSeries[b]];
            const std::size_t at = series.first + (series.newestFirst ? series.count - 1 - r.bar : r.bar);
            m_table.bars[at] = m_bars[b++];
            r.bar = static_cast<std::uint32_t>(at);
        }
    }

    PriceTable& m_table;
    std::vector<CBarRecord> m_bars; // in row order, until placed
    std::vector<std::uint32_t> m_barSeries; // by symbol: each bar's series, in row order
    std::vector<std::uint32_t> m_seriesBars;
    bool m_bySymbol;
    Progress* m_progress;
    bool m_countDigits;
};

namespace {

// What reading the layout leaves: the last record it read (the first row
// of data, where it read one) and the header's first line.
struct TableStart {
    CsvRecord record;
    bool firstRowIsData = false;
    std::size_t headerLine = 0;
};

void ReadStart(PriceTable& t, CsvReader& reader, TableStart& start, const std::string& source,
               const PriceTableOptions& options)
{
    const std::string_view text = t.text;
    t.layout = ReadLayout(
        [&](CsvRecord& r, std::string_view& line) {
            if (!reader.Next(r))
                return false;
            line = text.substr(r.begin, r.end - r.begin);
            start.headerLine = start.headerLine == 0 ? r.line : start.headerLine;
            return true;
        },
        start.record, start.firstRowIsData, source, reader.Delimiter(), options);
}

// Dates that read two ways (01/02/2024): the column tells whether the day
// or the month comes first before any row is read by it. The scan ends at
// the first date that tells (or at once for dates of another form); a
// malformed row is left to the rows' reader to name.
void TellDayMonth(PriceLayout& layout, const CsvReader& reader, const TableStart& start, const std::string& source)
{
    DayMonthOrder dayMonth;
    CsvReader scan = reader;
    CsvRecord r;
    std::string scratch;
    const auto& symbol = layout.columns[static_cast<std::size_t>(Column::Symbol)];
    const auto feed = [&](const CsvRecord& rec) {
        if (rec.fields.size() != layout.header.size())
            return false;
        return dayMonth.Take(TimeTextOf(layout, rec.fields, scratch), rec.line,
                             symbol ? Trim(rec.fields[*symbol]) : std::string_view());
    };
    try {
        for (bool more = !start.firstRowIsData || feed(start.record); more && scan.Next(r);)
            more = feed(r);
    } catch (const Error&) {
    }
    if (dayMonth.Seen()) {
        layout.dayMonth = dayMonth.Order();
        layout.dayMonthFormat = dayMonth.Format(dayMonth.Order());
        layout.dayMonthLine = dayMonth.ToldLine();
        layout.dayMonthText = dayMonth.ToldText();
        if (const std::string note = dayMonth.Note(source); !note.empty())
            layout.notes.push_back(note);
    }
}

// One series, a text large enough to gain: its rows read in pieces on
// several threads; false where that does not give what one reader gives
// (they are then read by one reader).
bool ReadInPieces(PriceTable& t, TableRows& rows, RowPath& path, const TableStart& start,
                  const PriceTableOptions& options, Progress* progress)
{
    const std::string_view text = t.text;
    const CsvRecord& record = start.record;
    if (t.layout.Has(Column::Symbol) || text.size() < options.piecesFrom ||
        !(options.threads != 0 || options.pieces != 0 || UsableCores() > 1) ||
        !(start.firstRowIsData ||
          text.substr(record.begin, record.end - record.begin).find_first_of("\r\n") == std::string_view::npos))
        return false;
    const std::size_t from = start.firstRowIsData ? record.begin : LineStartFrom(text, record.end + 1);
    PiecewiseRead::Result pieces;
    if (!PiecewiseRead::Read(t, from, start.firstRowIsData ? record.line : record.line + 1, options, progress, pieces))
        return false;
    rows.TakePieces(std::move(pieces.bars));
    path.Order(0) = std::move(pieces.order);
    path.Missing() = pieces.missing;
    t.pieces = pieces.count;
    t.digits = pieces.digits;
    return true;
}

// The notes and warnings about the whole file: how it was read, rows that
// run newest first, bars taken in file order, rows without prices.
void TellHowItWasRead(PriceTable& t, RowPath& path, const std::vector<std::string>& newest, const std::string& source,
                      const PriceTableOptions& options)
{
    const PriceLayout& layout = t.layout;
    const bool bySymbol = layout.Has(Column::Symbol);
    t.notes = layout.notes;
    t.notes.insert(t.notes.end(), path.Reader().Notes().begin(), path.Reader().Notes().end());
    if (const std::string note = path.AfterNote(); !note.empty())
        t.notes.push_back(note);
    if (bySymbol && t.series.size() > 1)
        t.notes.push_back(source + ": " + std::to_string(t.series.size()) +
                          " symbols, each computed as a series of its own");
    if (t.NewestFirst())
        t.warnings.push_back(source + ": the rows run newest first; the bars were computed oldest first and are "
                                      "written back in the file's order");
    else if (!newest.empty()) {
        const auto shown = static_cast<std::ptrdiff_t>(std::min<std::size_t>(newest.size(), 10));
        std::vector<std::string> some(newest.begin(), newest.begin() + shown);
        t.warnings.push_back(source + ": the rows of " + Joined(some, ", ") + (newest.size() > 10 ? ", ..." : "") +
                             " run newest first; their bars were computed oldest first and are written back in the "
                             "file's order");
    }
    if (!layout.timed && t.RowCount() > 0) {
        CsvReader firstRow(t.RowText(0), source, layout.delimiter, 0);
        CsvRecord record;
        if (firstRow.Next(record))
            if (std::string w = UntimedWarning(layout, options, record.fields); !w.empty())
                t.warnings.insert(t.warnings.begin(), std::move(w));
    }
    if (const std::string w = path.Missing().Warning(source); !w.empty())
        t.warnings.push_back(w);
}

// The table of a text in UTF-8, `encoding` saying how its bytes were read.
void ReadText(PriceTable& t, const Dialect& encoding, const std::string& source, const PriceTableOptions& options,
              Progress* progress)
{
    const std::string_view text = t.text;

    Dialect dialect = ReadDialect(text, options);
    dialect.windows1252 = encoding.windows1252;
    dialect.encodingNote = encoding.encodingNote;
    // Lines before the header that are not of the table are passed over.
    LinesBefore before = ReadLinesBefore(text, dialect, source, options);
    CsvReader reader(text, source, before.delimiter);
    reader.StartAt(before.start, before.line);
    TableStart start;
    ReadStart(t, reader, start, source, options);
    t.layout.windows1252 = dialect.windows1252;
    if (!dialect.encodingNote.empty())
        t.layout.notes.insert(t.layout.notes.begin(), dialect.encodingNote);
    const PriceLayout& layout = t.layout;
    const bool bySymbol = layout.Has(Column::Symbol);
    if (layout.timed && options.dateFormat.empty())
        TellDayMonth(t.layout, reader, start, source);

    // Time order, checked as the rows come, within each symbol: oldest
    // first, or newest first throughout (told by the first step); a
    // repeated time or any other step back is an error naming both lines.
    RowPath path(layout, options, RunMode::Batch, start.headerLine);
    t.layout.byteOrderMark = dialect.byteOrderMark;
    t.layout.linesBefore = std::move(before.lines);
    if (!dialect.lineEnd.empty())
        t.layout.lineEnd = dialect.lineEnd;

    if (!bySymbol)
        t.series.push_back({layout.ticker, 0, 0, false});
    TableRows rows(t, bySymbol, progress, options.countDigits);
    if (!ReadInPieces(t, rows, path, start, options, progress))
        rows.ReadAll(path, reader, start.record, start.firstRowIsData);
    CheckEndOfInput(source, start.headerLine, layout, options, path.Symbols(), t.RowCount(), rows.BarCount());
    if (rows.BarCount() > PriceTable::kNoBar - 1)
        throw InputError(source, 0, "more bars than this program can hold");
    const std::vector<std::string> newest = rows.Place(path);
    TellHowItWasRead(t, path, newest, source, options);
    if (!before.note.empty())
        t.notes.insert(t.notes.begin(), before.note);
}

} // namespace

PriceTable ReadPriceTable(PageText given, const std::string& source, const PriceTableOptions& options,
                          Progress* progress)
{
    PriceTable t;
    t.text = IsUtf16(given) ? Utf8FromUtf16(given, source) : std::move(given);
    // The encoding first: Windows-1252 is read as its UTF-8 (the writer
    // turns it back), and the dialect's views are of the text read.
    Dialect encoding;
    encoding.delimiter = ChooseDelimiter(t.text, options);
    encoding.byteOrderMark = std::string_view(t.text).substr(0, kByteOrderMark.size()) == kByteOrderMark;
    TellDialectEncoding(encoding, t.text, source);
    if (encoding.windows1252)
        t.text = Utf8FromWindows1252(t.text);
    try {
        ReadText(t, encoding, source, options, progress);
    } catch (Error& e) {
        // An error quotes the text as it was read: the encoding's note
        // comes first, as live mode gives it.
        if (!encoding.encodingNote.empty())
            e.AddNoteBefore(encoding.encodingNote);
        throw;
    }
    return t;
}
