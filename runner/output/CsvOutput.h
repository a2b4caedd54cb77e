#pragma once

#include "runner/session/HostSession.h"
#include "runner/input/PriceTable.h"
#include "runner/text/Text.h"

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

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
    // One row: its input fields (`field(i)` for column i) and the values
    // plotted on its bar, one per name given to Start.
    template <class Field>
    void Row(Field field, const std::vector<std::optional<double>>& values)
    {
        for (std::size_t i : m_kept)
            Cell(field(i), true);
        for (const auto& v : values)
            Cell(v ? Number(*v) : std::string_view(), false);
        EndLine();
    }

    // Every input column goes out (none carries a plotted name): a row can
    // then be written as its input text, `RawRow`.
    bool KeepsEveryColumn() const { return m_kept.size() == m_layout.header.size(); }
    void RawRow(std::string_view text, const std::vector<std::optional<double>>& values)
    {
        m_line += text;
        m_first = false;
        for (const auto& v : values)
            Cell(v ? Number(*v) : std::string_view(), false);
        EndLine();
    }

private:
    void Cell(std::string_view text, bool quote);
    void EndLine();
    std::string_view Number(double v);

    std::ostream& m_out;
    const PriceLayout& m_layout;
    std::vector<std::size_t> m_kept;
    std::string m_line;
    bool m_first = true;
    ShortestBuffer m_number{};
};

// A whole table and what was plotted on its bars, in the input's row order.
void WriteCsv(std::ostream& out, const PriceTable& table, const std::vector<PlotSeries>& plots);
