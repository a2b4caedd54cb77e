/*
 * Prepares what the charts share, a title and the prices as written, and draws one session to
 * whichever streams are set. Bars, plots, study state and price precision are gathered into one
 * input that every drawing reads. The window narrows the SVG and PNG alone, and the PNG is made
 * from the SVG's text. An empty window in a batch run throws before anything is written.
 */
#include "runner/chart/Charts.h"

#include "runner/chart/png/PngChart.h"
#include "runner/chart/page/HtmlChart.h"
#include "runner/chart/svg/SvgChart.h"
#include "runner/input/csv/Csv.h"
#include "runner/platform/Utf8Path.h"
#include "runner/session/Study.h"
#include "runner/text/Text.h"

#include <cstdint>
#include <optional>
#include <sstream>

ChartTitle RunTitle(const std::string& pluginPath, const std::string& inputName, const std::vector<double>& params,
                    const std::string& symbol)
{
    ChartTitle title;
    title.lead = utf8::Text(utf8::Path(pluginPath).stem());
    // The length test keeps a plug-in called just "lib" from ending up with an empty name.
    if (title.lead.rfind("lib", 0) == 0 && title.lead.size() > 3)
        title.lead.erase(0, 3); // libParabolicSAR.so is the ParabolicSAR plug-in
    title.lead += " on ";
    title.name = inputName == "-" ? std::string("standard input") : utf8::Text(utf8::Path(inputName).filename());
    if (!symbol.empty())
        title.rest += ", " + symbol;
    if (params.empty()) {
        title.rest += " (no inputs passed: the plug-in's defaults)";
        return title;
    }
    // Named as the study names them (acceleration 0.02, maximum 0.2).
    title.rest += " (";
    for (std::size_t i = 0; i < params.size(); ++i) {
        ShortestBuffer buffer;
        // Inputs beyond the study's known names are numbered from 1, so an unnamed one at index 2
        // reads "input 3".
        title.rest += (i > 0 ? ", " : "") +
                      (i < study::kInputNames.size() ? std::string(study::kInputNames[i])
                                                     : "input " + std::to_string(i + 1)) +
                      " " + std::string(Shortest(params[i], buffer));
    }
    title.rest += ")";
    return title;
}

PriceTexts TextsOf(const PriceTable& table)
{
    PriceTexts texts;
    // The texts are a part of the rows' text: room for it at once, so that
    // they never move as they grow.
    texts.Reserve(table.bars.size(), table.text.size());
    // Rows are turned into a lookup by bar first, so the texts come out in bar order whatever the
    // rows' order. Where several rows give the same bar, the last one wins.
    std::vector<std::size_t> rowOfBar(table.bars.size());
    for (std::size_t row = 0; row < table.RowCount(); ++row)
        if (const std::uint32_t bar = table.BarOfRow(row); bar != PriceTable::kNoBar)
            rowOfBar[bar] = row;
    CsvRecord record;
    for (std::size_t row : rowOfBar) {
        const std::string_view text = table.RowText(row);
        CsvReader reader(text, table.layout.source, table.layout.delimiter, 0);
        // The record is reused, so a failed read must clear it or the previous bar's fields would
        // be added again. Add still runs, which keeps one entry for each bar.
        if (!reader.Next(record))
            record.fields.clear();
        texts.Add(table.layout, record.fields);
    }
    return texts;
}

void Charts::Write(const ChartTitle& title, const HostSession& session, const PriceLayout& layout,
                   const PriceTexts* texts, const PriceDigits* digits, bool live) const
{
    ChartInput input{session.Bars(),           session.Plots(),           title, layout.timed,
                     layout.Has(Column::Open), layout.Has(Column::Close), texts};
    input.state = ChartState(session);
    // The page needs the prices' precision, found from every bar's texts:
    // once, for all the charts; without the texts, the digits counted as
    // the input was read.
    std::optional<PricePrecision> precision;
    // The optional owns the precision and the input only points to it, so it has to outlive every
    // drawing below.
    if (texts == nullptr && digits != nullptr)
        input.precision = &precision.emplace(*digits);
    else if (html != nullptr)
        input.precision = &precision.emplace(input);
    if (svg != nullptr || png != nullptr) {
        // The window is applied to a copy, as the bars may have grown by the next call and the
        // stored view must stay as configured.
        ChartView shown = view;
        if (!ApplyWindow(session.Bars(), window, shown) && !live)
            ThrowEmptyWindow(session.Bars(), window);
        if (png == nullptr) {
            WriteSvgChart(*svg, input, shown);
        } else {
            // One drawing for both.
            std::ostringstream drawing;
            WriteSvgChart(drawing, input, shown);
            const std::string text = std::move(drawing).str();
            if (svg != nullptr)
                svg->write(text.data(), static_cast<std::streamsize>(text.size()));
            WritePngChart(*png, text, static_cast<int>(shown.width), static_cast<int>(shown.height));
        }
    }
    if (html != nullptr)
        WriteHtmlChart(*html, input);
}
