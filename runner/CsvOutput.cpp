#include "CsvOutput.h"

#include "Csv.h"

#include <charconv>
#include <string>
#include <string_view>
#include <cctype>
#include <vector>

namespace {

bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

void WriteCsv(std::ostream& out, const PriceTable& table, const RunResult& result, char delimiter)
{
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < table.header.size(); ++i) {
        bool replaced = false;
        for (const PlotSeries& p : result.plots)
            replaced = replaced || SameName(table.header[i], p.name);
        if (!replaced)
            kept.push_back(i);
    }

    std::string line;
    bool first = true;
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

    char buffer[32];
    for (std::size_t row = 0; row < table.RowCount(); ++row) {
        for (std::size_t i : kept)
            cell(CsvQuote(table.Field(row, i), delimiter));
        for (const PlotSeries& p : result.plots) {
            // Nothing plotted on the bar: an empty field.
            const auto end = p.plotted[row] ? std::to_chars(buffer, buffer + sizeof buffer, p.values[row]).ptr : buffer;
            cell(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
        }
        endLine();
    }
}
