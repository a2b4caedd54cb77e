/*
 * Builds the header line and then the rows through one shared line buffer. The input columns to
 * keep are chosen once and used by both, so header and fields stay aligned. A row reaches its plot
 * values through its bar number, not its row number.
 */
#include "runner/CsvOutput.h"

#include "runner/Csv.h"
#include "runner/Text.h"

#include <string>
#include <string_view>
#include <vector>

void WriteCsv(std::ostream& out, const PriceTable& table, const RunResult& result)
{
    const char delimiter = table.delimiter;
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < table.header.size(); ++i) {
        bool replaced = false;
        for (const PlotSeries& p : result.plots)
            replaced = replaced || SameIgnoringCase(table.header[i], p.name);
        if (!replaced)
            kept.push_back(i);
    }

    std::string line;
    bool first = true;
    // A flag marks the first cell, not line.empty(): an empty first field must still be followed
    // by a delimiter, so an empty cell and then 5 give ";5" with a semicolon.
    const auto cell = [&](std::string_view text) {
        if (!first)
            line += delimiter;
        first = false;
        line += text;
    };
    const auto endLine = [&] {
        line += '\n';
        out << line;
        line.clear();
        first = true;
    };

    for (std::size_t i : kept)
        cell(CsvQuote(table.header[i], delimiter));
    for (const PlotSeries& p : result.plots)
        cell(CsvQuote(p.name, delimiter));
    endLine();

    ShortestBuffer buffer;
    for (std::size_t row = 0; row < table.RowCount(); ++row) {
        for (std::size_t i : kept)
            cell(CsvQuote(table.Field(row, i), delimiter));
        const std::size_t bar = table.barOfRow[row];
        for (const PlotSeries& p : result.plots) {
            // kNoBar has to be tested first, as it must not index plotted. The empty cell keeps
            // the later columns in place.
            if (bar == PriceTable::kNoBar || !p.plotted[bar]) {
                cell(std::string_view());
                continue;
            }
            std::string_view number = Shortest(p.values[bar], buffer);
            if (table.decimalComma)
                for (char& c : buffer)
                    if (c == '.')
                        c = ',';
            cell(number);
        }
        endLine();
    }
}
