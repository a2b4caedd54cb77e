#include "runner/PriceTable.h"

#include "runner/Csv.h"
#include "runner/InputError.h"
#include "runner/Text.h"


namespace {

constexpr std::array<const char*, kColumnCount> kNames = {"date", "time", "open", "high", "low", "close", "volume"};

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
    if (n == "datetime")
        return Column::Date;
    return ParseColumnName(n);
}

std::string Shown(std::string_view field)
{
    std::string s(field.substr(0, 40));
    if (field.size() > 40)
        s += "...";
    return "'" + s + "'";
}

double ParseNumber(std::string_view field, const PriceTable& t, std::size_t line, Column column)
{
    double value = 0.0;
    switch (ParseFinite(Trim(field), value)) {
    case NumberText::Finite:
        return value;
    case NumberText::NotANumber:
        throw InputError(t.source, line, std::string(ColumnName(column)) + " " + Shown(field) + " is not a number");
    case NumberText::NotFinite:
        break;
    }
    throw InputError(t.source, line, std::string(ColumnName(column)) + " " + Shown(field) + " is not a finite number");
}

std::string Number(double v)
{
    ShortestBuffer buffer;
    return std::string(Shortest(v, buffer));
}

} // namespace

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
    static constexpr std::array<const char*, kColumnCount> shown = {"Date", "Time", "Open", "High", "Low", "Close", "Volume"};
    return shown[static_cast<std::size_t>(column)];
}

void PriceTable::AddRow(const std::vector<std::string>& fields, std::size_t line)
{
    for (const std::string& f : fields) {
        m_fields += f;
        m_fieldEnds.push_back(m_fields.size());
    }
    lines.push_back(line);
}

std::string PriceTable::Label(std::size_t row) const
{
    std::string label;
    for (Column c : {Column::Date, Column::Time}) {
        if (const auto& col = columns[static_cast<std::size_t>(c)]) {
            if (!label.empty())
                label += ' ';
            label += Trim(Field(row, *col));
        }
    }
    return label;
}

PriceTable ReadPriceTable(std::string_view text, const std::string& source, const PriceTableOptions& options)
{
    PriceTable t;
    t.source = source;
    CsvReader reader(text, source, options.delimiter);
    t.m_fields.reserve(text.size()); // the fields never take more than the text
    CsvRecord record;
    if (!reader.Next(record))
        throw InputError(source, 0, "the file is empty");
    t.header = record.fields;
    const std::size_t headerLine = record.line;

    // Columns named outright win; the rest are recognised by their names.
    for (std::size_t role = 0; role < kColumnCount; ++role) {
        if (!options.named[role])
            continue;
        for (std::size_t i = 0; i < t.header.size(); ++i) {
            if (!SameIgnoringCase(Trim(t.header[i]), Trim(*options.named[role])))
                continue;
            if (t.columns[role])
                throw InputError(source, headerLine, "more than one column is named '" + *options.named[role] + "'");
            t.columns[role] = i;
        }
        if (!t.columns[role])
            throw InputError(source, headerLine,
                             std::string("no column named '") + *options.named[role] + "' for " +
                                 ColumnName(static_cast<Column>(role)));
    }
    for (std::size_t i = 0; i < t.header.size(); ++i) {
        const auto role = RoleOfHeader(t.header[i]);
        if (!role)
            continue;
        const auto r = static_cast<std::size_t>(*role);
        if (options.named[r])
            continue;
        if (t.columns[r])
            throw InputError(source, headerLine,
                             std::string("duplicate ") + ColumnName(*role) + " column: '" + t.header[*t.columns[r]] +
                                 "' and '" + t.header[i] + "'");
        t.columns[r] = i;
    }
    for (Column required : {Column::High, Column::Low})
        if (!t.Has(required))
            throw InputError(source, headerLine, std::string("no ") + ColumnName(required) + " column in the header");

    while (reader.Next(record)) {
        const std::size_t line = record.line;
        if (record.fields.size() != t.header.size())
            throw InputError(source, line,
                             (record.fields.size() < t.header.size() ? "too few fields: " : "too many fields: ") +
                                 std::to_string(record.fields.size()) + " where the header has " +
                                 std::to_string(t.header.size()));
        CBarRecord bar;
        double* targets[kColumnCount] = {nullptr, nullptr, &bar.m_open, &bar.m_high, &bar.m_low, &bar.m_close, &bar.m_volume};
        for (std::size_t role = 2; role < kColumnCount; ++role)
            if (t.columns[role])
                *targets[role] = ParseNumber(record.fields[*t.columns[role]], t, line, static_cast<Column>(role));
        if (bar.m_high < bar.m_low)
            throw InputError(source, line, "High " + Number(bar.m_high) + " is below Low " + Number(bar.m_low));
        for (Column c : {Column::Open, Column::Close}) {
            if (!t.Has(c))
                continue;
            const double v = c == Column::Open ? bar.m_open : bar.m_close;
            if (v < bar.m_low || v > bar.m_high)
                t.warnings.push_back(source + ":" + std::to_string(line) + ": " + ColumnName(c) + " " + Number(v) +
                                     " lies outside High-Low " + Number(bar.m_low) + ".." + Number(bar.m_high));
        }
        if (!t.Has(Column::Open))
            bar.m_open = (bar.m_high + bar.m_low) / 2.0;
        if (!t.Has(Column::Close))
            bar.m_close = (bar.m_high + bar.m_low) / 2.0;
        t.bars.push_back(bar);
        t.AddRow(record.fields, line);
    }
    if (t.bars.empty())
        throw InputError(source, headerLine, "the header is not followed by any row");
    return t;
}
