#pragma once

// The CSV text the tests write and plugin-host writes, made and taken apart
// as the tests need it: its lines, the last field of each data row, a
// price to four decimals, a text of rows made from a function.

#include "tests/support/HostRun.h"

#include <cstddef>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace host_run {

// The lines of `text`, each without its line end (LF or CRLF).
inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The last field of each data row (PlottedFields), the first line the
// header unless `header` is false.
inline std::vector<std::string> Plotted(const std::string& csv, char delimiter = ',', bool header = true)
{
    return PlottedFields(csv, delimiter, header ? 1 : 0);
}

// A price as the tests' files write it: four decimals.
inline std::string Price(double v)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.4f", v);
    return buffer;
}

// `header`, then `row(k)` for k from 0 to n - 1, each line ended by `eol`.
inline std::string CsvLines(const std::string& header, std::size_t n, const std::function<std::string(std::size_t)>& row,
                            const std::string& eol = "\n")
{
    std::string text = header + eol;
    for (std::size_t k = 0; k < n; ++k)
        text += row(k) + eol;
    return text;
}

} // namespace host_run
