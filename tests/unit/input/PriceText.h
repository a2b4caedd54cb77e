#pragma once

// A price file's text read as the readers read it: its layout from its
// first rows (ReadLayout over a real CsvReader), then its rows one by one,
// each as fields, for the row rules to be called on directly.

#include "runner/input/csv/Csv.h"
#include "runner/input/rows/layout/Layout.h"
#include "runner/input/rows/layout/ReadOptions.h"
#include "runner/text/Error.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace price_text {

class PriceText {
public:
    PriceText(std::string text, PriceTableOptions options = {}, char delimiter = ',')
        : m_text(std::make_unique<std::string>(std::move(text))), m_options(std::move(options)),
          m_reader(std::make_unique<CsvReader>(*m_text, "t.csv", delimiter)), m_delimiter(delimiter)
    {
    }

    // The layout, or the input error's text in `error`.
    std::optional<PriceLayout> Layout(std::string* error = nullptr)
    {
        const NextRecord next = [this](CsvRecord& r, std::string_view& text) {
            if (!m_reader->Next(r))
                return false;
            text = std::string_view(*m_text).substr(r.begin, r.end - r.begin);
            return true;
        };
        try {
            PriceLayout layout = ReadLayout(next, m_record, m_firstRowIsData, "t.csv", m_delimiter, m_options);
            m_pending = m_firstRowIsData;
            return layout;
        } catch (const Error& e) {
            if (error != nullptr)
                *error = e.what();
            return std::nullopt;
        }
    }

    // The next data row after the layout, or false at the end.
    bool Next(std::vector<std::string_view>& fields, std::size_t& line)
    {
        if (!m_pending && !m_reader->Next(m_record))
            return false;
        m_pending = false;
        fields = m_record.fields;
        line = m_record.line;
        return true;
    }

    bool FirstRowIsData() const { return m_firstRowIsData; }
    const PriceTableOptions& Options() const { return m_options; }

private:
    std::unique_ptr<std::string> m_text;
    PriceTableOptions m_options;
    std::unique_ptr<CsvReader> m_reader;
    char m_delimiter;
    CsvRecord m_record;
    bool m_firstRowIsData = false;
    bool m_pending = false;
};

// The options of a command line's --column ROLE=NAME.
inline PriceTableOptions Named(Column role, std::string given, PriceTableOptions options = {})
{
    options.named[static_cast<std::size_t>(role)] = std::move(given);
    return options;
}

} // namespace price_text
