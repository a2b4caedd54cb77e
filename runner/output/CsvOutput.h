#pragma once

#include "runner/session/HostSession.h"
#include "runner/input/csv/Csv.h"
#include "runner/input/table/PriceTable.h"
#include "runner/text/Text.h"

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A number as plugin-host writes it: shortest round-trip, with a decimal
// comma where the input has them. A view of `buffer`.
std::string_view WrittenNumber(double v, bool decimalComma, ShortestBuffer& buffer);

// Writes the output rows: the input's columns as they stand, with its
// delimiter, then one column per plotted name, each number shortest
// round-trip so it reads back bit for bit (with a decimal comma where the
// input has them), each line ended as the input's first line is, after a
// byte-order mark when the input has one. Nothing plotted: an empty field. Input columns that carry
// a plotted name are left out: the plot replaces them.
class CsvWriter {
public:
    CsvWriter(std::ostream& out, const PriceLayout& layout);
    ~CsvWriter() { Flush(); }
    CsvWriter(const CsvWriter&) = delete;
    CsvWriter& operator=(const CsvWriter&) = delete;

    // Hands what is written to the stream (lines gather in a buffer first).
    void Flush();

    // The header line, once the plotted names are known.
    void Start(const std::vector<std::string>& plotNames);
    // One input row as it was written (`text`, its line end left out) and
    // the values plotted on its bar. Where every input column goes out (none
    // carries a plotted name), the row's own text: its fields exactly as the
    // input has them; otherwise its kept fields, read again from the text.
    // Batch and live both write their rows here, so they write the same bytes.
    void InputRow(std::string_view text, const std::vector<std::optional<double>>& values);
    // A line of the input that is not of the table, as it stands: no cells
    // added, so that it reads back as it did.
    void Line(std::string_view text);

private:
    void Cell(std::string_view text, bool quote);
    void EndLine();
    std::string_view Number(double v);
    void Values(const std::vector<std::optional<double>>& values);

    std::ostream& m_out;
    const PriceLayout& m_layout;
    std::vector<std::size_t> m_kept;
    std::string m_line;
    bool m_first = true;
    ShortestBuffer m_number{};
    CsvRecord m_record;
};

// What is plotted on `bar` (PriceTable::kNoBar: nothing), one value per
// plot given to the writer's Start.
void PlottedOn(const std::vector<PlotSeries>& plots, std::uint32_t bar, std::span<std::optional<double>> values);

// A whole table and what was plotted on its bars, in the input's row order;
// `more` columns (the study's state) after the plotted ones.
void WriteCsv(std::ostream& out, const PriceTable& table, const std::vector<PlotSeries>& plots,
              const std::vector<PlotSeries>& more = {});
