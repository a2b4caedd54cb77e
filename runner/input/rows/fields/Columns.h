#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The columns a price file may have; High and Low are required. A Symbol
// column splits the file into one series per symbol.
enum class Column { Date, Time, Open, High, Low, Close, Volume, Symbol };
inline constexpr std::size_t kColumnCount = 8;

// Parses a role name as given to --column ("high", "Date", ...).
std::optional<Column> ParseColumnName(std::string_view name);
const char* ColumnName(Column column);

// How a header's name reads: "AAPL.High" -> "high", "<HIGH>" -> "high".
std::string NormalisedHeader(std::string_view name);
// A header's name as the names of columns are matched: lower case, without
// spaces, punctuation, units in brackets or after it ("High ($)", "Open
// Price"), a vendor's prefix ("PX_HIGH") or an instrument before a dot
// ("AAPL.High"): "high".
std::string NameKey(std::string_view name);
// The role a header's name gives its column, if any: its NameKey in the
// one table of names (English, its short forms, and the languages traders
// export in).
std::optional<Column> RoleOfHeader(std::string_view name);
// O, H, L, C, V: a column's role where the header names its columns so,
// High and Low among them (a lone "C" may be anything).
std::optional<Column> RoleOfLetter(std::string_view name);
// The keys of the table's names of a role, for the likeliest column where
// none has one.
std::vector<std::string> KnownNames(Column role);
// Names the close has where a file has no Close column.
bool IsCloseAlias(std::string_view name);
// A --column given as a 1-based position: digits alone.
std::optional<std::size_t> Position(std::string_view given);
// "--column high=", as messages name the option of a role.
std::string RoleOption(std::size_t role);

// The prices a row may hold, in the order of their columns.
inline constexpr Column kPrices[] = {Column::Open, Column::High, Column::Low, Column::Close};
