#include "runner/input/rows/Columns.h"

#include "runner/text/Text.h"

#include <array>

namespace {

constexpr std::array<const char*, kColumnCount> kNames = {"date",  "time",  "open",   "high",
                                                          "low",   "close", "volume", "symbol"};

} // namespace

// "AAPL.High" -> "high", "<HIGH>" -> "high", " Date " -> "date".
std::string NormalisedHeader(std::string_view name)
{
    name = Trim(name);
    if (name.size() >= 2 && name.front() == '<' && name.back() == '>')
        name = Trim(name.substr(1, name.size() - 2));
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos)
        name = name.substr(dot + 1);
    return Lower(name);
}

std::optional<Column> RoleOfHeader(std::string_view name)
{
    const std::string n = NormalisedHeader(name);
    // Vendors' names for the bar's time: Polygon's window_start, Binance's
    // open_time (its documents' "Open time"), forex histories' "Gmt time",
    // a bare t, the <DTYYYYMMDD> of Russian brokers' exports.
    if (n == "datetime" || n == "date time" || n == "timestamp" || n == "window_start" || n == "open_time" ||
        n == "open time" || n == "gmt time" || n == "t" || n == "dtyyyymmdd")
        return Column::Date;
    if (n == "ticker")
        return Column::Symbol;
    return ParseColumnName(n);
}

// Names the close has where a file has no Close column (Investing.com's
// Price, a quote's Last).
bool IsCloseAlias(std::string_view name)
{
    const std::string n = NormalisedHeader(name);
    return n == "price" || n == "last";
}

// A --column given as a 1-based position: digits alone.
std::optional<std::size_t> Position(std::string_view given)
{
    given = Trim(given);
    if (given.empty() || given.size() > 9)
        return std::nullopt;
    std::size_t n = 0;
    for (char c : given) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    return n;
}

std::string RoleOption(std::size_t role)
{
    return "--column " + std::string(kNames[role]) + "=";
}

std::optional<Column> ParseColumnName(std::string_view name)
{
    const std::string n = Lower(Trim(name));
    for (std::size_t i = 0; i < kColumnCount; ++i)
        if (n == kNames[i])
            return static_cast<Column>(i);
    return std::nullopt;
}

const char* ColumnName(Column column)
{
    static constexpr std::array<const char*, kColumnCount> shown = {"Date",  "Time",  "Open",   "High",
                                                                    "Low",   "Close", "Volume", "Symbol"};
    return shown[static_cast<std::size_t>(column)];
}
