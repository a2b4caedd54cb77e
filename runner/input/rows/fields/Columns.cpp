#include "runner/input/rows/fields/Columns.h"

#include "runner/text/Text.h"

#include <array>
#include <vector>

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

namespace {

// A UTF-8 letter in lower case: ASCII, Latin-1's and Cyrillic's capitals
// (the scripts of the names below that have cases).
void AppendLower(std::string& out, std::string_view s, std::size_t& i)
{
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        ++i;
        return;
    }
    if (i + 1 < s.size() && (c == 0xC3 || c == 0xD0)) {
        auto d = static_cast<unsigned char>(s[i + 1]);
        unsigned char lead = c;
        if (c == 0xC3 && d >= 0x80 && d <= 0x9E && d != 0x97)
            d = static_cast<unsigned char>(d + 0x20); // À-Þ
        else if (c == 0xD0 && d >= 0x90 && d <= 0x9F)
            d = static_cast<unsigned char>(d + 0x20); // А-П
        else if (c == 0xD0 && d >= 0xA0 && d <= 0xAF) {
            lead = 0xD1; // Р-Я
            d = static_cast<unsigned char>(d - 0x20);
        } else if (c == 0xD0 && d == 0x81) {
            lead = 0xD1; // Ё
            d = 0x91;
        }
        out += static_cast<char>(lead);
        out += static_cast<char>(d);
        i += 2;
        return;
    }
    out += static_cast<char>(c);
    ++i;
}

bool IsWordByte(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c >= 0x80;
}

// Words that only qualify a name: a vendor's prefix ("PX_HIGH"), a unit
// or currency after it ("High USD", "Open Price").
bool IsPrefixWord(std::string_view w)
{
    return w == "px";
}
bool IsSuffixWord(std::string_view w)
{
    for (const char* unit : {"price", "px", "prc", "usd", "eur", "gbp", "jpy", "chf", "cad", "aud", "cny", "hkd",
                             "btc", "eth", "usdt", "points", "pts"})
        if (w == unit)
            return true;
    return false;
}

// Words that make a name another figure than the role its last word names:
// "Adj. Open", "Prev. Close", "Avg. Volume" are not the open, the close, the
// volume (a dot after them is no instrument's).
bool IsQualifierWord(std::string_view w)
{
    for (const char* word : {"adj", "adjusted", "prev", "previous", "prior", "avg", "average", "chg", "change", "pct"})
        if (w == word)
            return true;
    return false;
}

// The last word of a name's text, in lower case ("Adj" of "Adj").
std::string LastWord(std::string_view name)
{
    const std::string text = Lower(name);
    std::size_t end = text.size();
    while (end > 0 && !IsWordByte(static_cast<unsigned char>(text[end - 1])))
        --end;
    std::size_t start = end;
    while (start > 0 && IsWordByte(static_cast<unsigned char>(text[start - 1])))
        --start;
    return text.substr(start, end - start);
}

// Every name a column of each role goes by, as NameKey writes it (lower
// case, no spaces or punctuation): English and its short forms and
// vendors' names, then German, French, Spanish, Italian, Portuguese,
// Russian, Japanese, Chinese and Korean, as traders' platforms and banks
// export them.
struct Name {
    const char* key;
    Column role;
};
constexpr Name kNameTable[] = {
    // English, short forms, vendors.
    {"date", Column::Date}, {"datetime", Column::Date}, {"timestamp", Column::Date}, {"windowstart", Column::Date},
    {"opentime", Column::Date}, {"gmttime", Column::Date}, {"t", Column::Date}, {"dtyyyymmdd", Column::Date},
    {"time", Column::Time}, {"tm", Column::Time}, {"hms", Column::Time}, {"hhmmss", Column::Time},
    {"hhmm", Column::Time},
    {"open", Column::Open}, {"op", Column::Open}, {"opening", Column::Open},
    {"high", Column::High}, {"hi", Column::High}, {"max", Column::High},
    {"low", Column::Low}, {"lo", Column::Low}, {"min", Column::Low},
    {"close", Column::Close}, {"cl", Column::Close}, {"closing", Column::Close}, {"closelast", Column::Close},
    {"volume", Column::Volume}, {"vol", Column::Volume},
    {"symbol", Column::Symbol}, {"ticker", Column::Symbol}, {"instrument", Column::Symbol}, {"code", Column::Symbol},
    {"pair", Column::Symbol}, {"market", Column::Symbol},
    // German.
    {"datum", Column::Date}, {"zeit", Column::Time}, {"uhrzeit", Column::Time}, {"uhr", Column::Time}, {"eröffnung", Column::Open},
    {"eroeffnung", Column::Open}, {"erster", Column::Open}, {"anfang", Column::Open}, {"hoch", Column::High},
    {"höchst", Column::High}, {"hoechst", Column::High}, {"tageshoch", Column::High}, {"tief", Column::Low},
    {"tiefst", Column::Low}, {"tagestief", Column::Low}, {"schluss", Column::Close}, {"schluß", Column::Close},
    {"schlusskurs", Column::Close}, {"schlußkurs", Column::Close}, {"volumen", Column::Volume},
    {"umsatz", Column::Volume},
    // French.
    {"heure", Column::Time}, {"ouverture", Column::Open}, {"plushaut", Column::High}, {"haut", Column::High},
    {"plusbas", Column::Low}, {"bas", Column::Low}, {"clôture", Column::Close}, {"cloture", Column::Close},
    // Spanish.
    {"fecha", Column::Date}, {"hora", Column::Time}, {"apertura", Column::Open}, {"máximo", Column::High},
    {"maximo", Column::High}, {"alto", Column::High}, {"mínimo", Column::Low}, {"minimo", Column::Low},
    {"bajo", Column::Low}, {"cierre", Column::Close},
    // Italian.
    {"data", Column::Date}, {"ora", Column::Time}, {"massimo", Column::High}, {"chiusura", Column::Close},
    // Portuguese.
    {"abertura", Column::Open}, {"máxima", Column::High}, {"maxima", Column::High}, {"mínima", Column::Low},
    {"minima", Column::Low}, {"fechamento", Column::Close}, {"fecho", Column::Close},
    // Russian.
    {"дата", Column::Date}, {"время", Column::Time}, {"открытие", Column::Open}, {"откр", Column::Open},
    {"максимум", Column::High}, {"макс", Column::High}, {"минимум", Column::Low}, {"мин", Column::Low},
    {"закрытие", Column::Close}, {"закр", Column::Close}, {"объем", Column::Volume}, {"объём", Column::Volume},
    {"тикер", Column::Symbol},
    // Japanese.
    {"日付", Column::Date}, {"時刻", Column::Time}, {"時間", Column::Time}, {"始値", Column::Open},
    {"高値", Column::High}, {"安値", Column::Low}, {"終値", Column::Close}, {"出来高", Column::Volume},
    {"銘柄コード", Column::Symbol},
    // Chinese.
    {"日期", Column::Date}, {"时间", Column::Time}, {"开盘", Column::Open}, {"开盘价", Column::Open},
    {"開盤", Column::Open}, {"開盤價", Column::Open}, {"最高", Column::High}, {"最高价", Column::High},
    {"最高價", Column::High}, {"最低", Column::Low}, {"最低价", Column::Low}, {"最低價", Column::Low},
    {"收盘", Column::Close}, {"收盘价", Column::Close}, {"收盤", Column::Close}, {"收盤價", Column::Close},
    {"成交量", Column::Volume}, {"代码", Column::Symbol}, {"股票代码", Column::Symbol},
    // Korean.
    {"날짜", Column::Date}, {"일자", Column::Date}, {"시간", Column::Time}, {"시가", Column::Open},
    {"고가", Column::High}, {"저가", Column::Low}, {"종가", Column::Close}, {"거래량", Column::Volume},
    {"종목코드", Column::Symbol},
};

// Names of the close where a file has no Close column: a quote's last
// price, in each of those languages (Investing.com's Price among them).
constexpr const char* kCloseAliases[] = {"price", "last", "letzter", "dernier", "último", "ultimo", "последний",
                                         "現在値", "最新价"};

} // namespace

std::string NameKey(std::string_view name)
{
    name = Trim(name);
    if (name.substr(0, 3) == "\xEF\xBB\xBF")
        name.remove_prefix(3);
    if (name.size() >= 2 && name.front() == '<' && name.back() == '>')
        name = Trim(name.substr(1, name.size() - 2));
    // "AAPL.High": the part after the last dot ("Vol." is the part before).
    if (const std::size_t dot = name.rfind('.');
        dot != std::string_view::npos && !IsQualifierWord(LastWord(name.substr(0, dot)))) {
        const std::string_view after = Trim(name.substr(dot + 1));
        name = after.empty() ? Trim(name.substr(0, dot)) : after;
        if (const std::size_t before = name.rfind('.'); after.empty() && before != std::string_view::npos)
            name = name.substr(before + 1);
    }
    // Units in brackets: "High ($)", "Volume [BTC]".
    std::string plain;
    int depth = 0;
    for (char c : name) {
        if (c == '(' || c == '[' || c == '{')
            ++depth;
        else if (c == ')' || c == ']' || c == '}')
            depth = depth > 0 ? depth - 1 : 0;
        else if (depth == 0)
            plain += c;
    }
    // camelCase words apart: "highPrice" is "high price".
    std::string lower;
    for (std::size_t i = 0; i < plain.size();) {
        if (i > 0 && plain[i] >= 'A' && plain[i] <= 'Z' && plain[i - 1] >= 'a' && plain[i - 1] <= 'z')
            lower += ' ';
        AppendLower(lower, plain, i);
    }
    std::vector<std::string> words(1);
    for (char c : lower) {
        if (IsWordByte(static_cast<unsigned char>(c)))
            words.back() += c;
        else if (!words.back().empty())
            words.emplace_back();
    }
    if (words.back().empty())
        words.pop_back();
    while (words.size() > 1 && IsPrefixWord(words.front()))
        words.erase(words.begin());
    while (words.size() > 1 && IsSuffixWord(words.back()))
        words.pop_back();
    std::string key;
    for (const std::string& w : words)
        key += w;
    return key;
}

std::optional<Column> RoleOfHeader(std::string_view name)
{
    const std::string key = NameKey(name);
    for (const Name& n : kNameTable)
        if (key == n.key)
            return n.role;
    return std::nullopt;
}

std::optional<Column> RoleOfLetter(std::string_view name)
{
    const std::string key = NameKey(name);
    if (key.size() != 1)
        return std::nullopt;
    switch (key[0]) {
    case 'o': return Column::Open;
    case 'h': return Column::High;
    case 'l': return Column::Low;
    case 'c': return Column::Close;
    case 'v': return Column::Volume;
    default: return std::nullopt;
    }
}

std::vector<std::string> KnownNames(Column role)
{
    std::vector<std::string> names;
    for (const Name& n : kNameTable)
        if (n.role == role)
            names.emplace_back(n.key);
    return names;
}

bool IsCloseAlias(std::string_view name)
{
    const std::string key = NameKey(name);
    for (const char* alias : kCloseAliases)
        if (key == alias)
            return true;
    return false;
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
