/*
 * Turns input rows and plotted values into output lines. Start settles which input columns stay
 * and must come before the rows; each row then passes through InputRow, which adds the input's
 * fields and the values, and EndLine. Text gathers in one buffer that goes to the stream when
 * large, on Flush and on destruction. WriteCsv drives this for a finished table, using PlottedOn
 * to pick each bar's values.
 */
#include "runner/output/CsvOutput.h"

#include "runner/input/csv/Csv.h"
#include "runner/input/csv/Encoding.h"
#include "runner/text/Text.h"

CsvWriter::CsvWriter(std::ostream& out, const PriceLayout& layout) : m_out(out), m_layout(layout)
{
    // Put in the buffer, not the stream, so that it precedes whatever Start or Line adds first.
    if (layout.byteOrderMark)
        m_line = "\xEF\xBB\xBF";
}

void CsvWriter::Start(const std::vector<std::string>& plotNames)
{
    // Positions in the header, used again to pick the fields of each row. Names are compared
    // ignoring case, so a plot "SAR" drops an input column "sar".
    m_kept.clear();
    for (std::size_t i = 0; i < m_layout.header.size(); ++i) {
        bool replaced = false;
        for (const std::string& name : plotNames)
            replaced = replaced || SameIgnoringCase(m_layout.header[i], name);
        if (!replaced)
            m_kept.push_back(i);
    }
    for (const std::string& line : m_layout.linesBefore)
        Line(line);
    if (!m_layout.writeHeader)
        return;
    if (!m_layout.moreHeaderRows.empty()) {
        // A three-row header as it was, the plots given their names, the
        // ticker and an empty field.
        for (std::size_t row = 0; row < m_layout.moreHeaderRows.size(); ++row) {
            const auto& fields = m_layout.moreHeaderRows[row];
            // A header row shorter than the first gets empty fields, which keeps the columns
            // aligned.
            for (std::size_t i : m_kept)
                Cell(i < fields.size() ? std::string_view(fields[i]) : std::string_view(), true);
            for (const std::string& name : plotNames)
                Cell(row == 0   ? std::string_view(name)
                     : row == 1 ? std::string_view(m_layout.ticker)
                                : std::string_view(),
                     true);
            EndLine();
        }
        return;
    }
    // The input's own header line where every column is kept, as its data
    // rows are written as they stand; else its kept names, quoted as needed.
    if (m_kept.size() == m_layout.header.size() && !m_layout.headerLine.empty()) {
        m_line += m_layout.headerLine;
        // The line went in without Cell, so this makes the first plot name start with a delimiter.
        m_first = false;
    } else {
        for (std::size_t i : m_kept)
            Cell(m_layout.header[i], true);
    }
    for (const std::string& name : plotNames)
        Cell(name, true);
    EndLine();
}

void CsvWriter::Cell(std::string_view text, bool quote)
{
    if (!m_first)
        m_line += m_layout.delimiter;
    m_first = false;
    if (quote)
        m_line += CsvQuote(text, m_layout.delimiter);
    else
        m_line += text;
}

void CsvWriter::EndLine()
{
    m_line += m_layout.lineEnd;
    m_first = true;
    // Past 65536 bytes the buffer goes out, at a line end only, so memory stays bounded and lines
    // are not split between writes.
    if (m_line.size() >= 1 << 16)
        Flush();
}

void CsvWriter::Flush()
{
    // The buffer is UTF-8 until here; converting it whole means that cells and lines need not know
    // the output's encoding.
    if (m_layout.windows1252)
        m_line = Windows1252FromUtf8(m_line);
    m_out.write(m_line.data(), static_cast<std::streamsize>(m_line.size()));
    m_line.clear();
}

void CsvWriter::InputRow(std::string_view text, const std::vector<std::optional<double>>& values)
{
    if (m_kept.size() == m_layout.header.size()) {
        m_line += text;
        m_first = false;
    } else {
        // The row is parsed again because a dropped column cannot be cut from the raw text without
        // knowing where quoted fields end.
        CsvReader reader(text, m_layout.source, m_layout.delimiter);
        reader.Next(m_record);
        for (std::size_t i : m_kept)
            Cell(m_record.fields[i], true);
    }
    Values(values);
}

void CsvWriter::Line(std::string_view text)
{
    m_line += text;
    EndLine();
}

void CsvWriter::Values(const std::vector<std::optional<double>>& values)
{
    // A decimal comma in a comma-delimited file is quoted, as the file's
    // own prices are.
    const bool quote = m_layout.decimalComma && m_layout.delimiter == ',';
    // The view that Number returns points into m_number and lasts until the next call; Cell copies
    // it into the line at once. With a decimal comma 1.5 becomes 1,5, which needs quotes between
    // commas but not between semicolons.
    for (const auto& v : values)
        Cell(v ? Number(*v) : std::string_view(), quote);
    EndLine();
}

std::string_view WrittenNumber(double v, bool decimalComma, ShortestBuffer& buffer)
{
    std::string_view number = Shortest(v, buffer);
    // The number is a view of the buffer, so changing the buffer changes the number. Characters
    // after its end may change too, but are not in the view.
    if (decimalComma)
        for (char& c : buffer)
            if (c == '.')
                c = ',';
    return number;
}

std::string_view CsvWriter::Number(double v)
{
    return WrittenNumber(v, m_layout.decimalComma, m_number);
}

void PlottedOn(const std::vector<PlotSeries>& plots, std::uint32_t bar, std::span<std::optional<double>> values)
{
    // The tests run in this order so that kNoBar is never used as an index. Values beyond the last
    // plot become empty.
    for (std::size_t k = 0; k < values.size(); ++k)
        values[k] = bar != PriceTable::kNoBar && k < plots.size() && plots[k].plotted[bar]
                        ? std::optional<double>(plots[k].values[bar])
                        : std::nullopt;
}

void WriteCsv(std::ostream& out, const PriceTable& table, const std::vector<PlotSeries>& plots,
              const std::vector<PlotSeries>& more)
{
    CsvWriter writer(out, table.layout);
    std::vector<std::string> names;
    for (const PlotSeries& p : plots)
        names.push_back(p.name);
    for (const PlotSeries& p : more)
        names.push_back(p.name);
    writer.Start(names);
    std::vector<std::optional<double>> values(names.size());
    // One row of values split in the order the names were added: with two plots and one more
    // column, the first span covers values 0 and 1, the second value 2.
    const std::span<std::optional<double>> all(values);
    for (std::size_t row = 0; row < table.RowCount(); ++row) {
        const std::uint32_t bar = table.BarOfRow(row);
        PlottedOn(plots, bar, all.first(plots.size()));
        PlottedOn(more, bar, all.subspan(plots.size()));
        writer.InputRow(table.RowText(row), values);
    }
    // The last lines may still be in the buffer after this; the writer's destructor hands them to
    // the stream on return.
    for (const std::string& line : table.linesAfter)
        writer.Line(line);
}
