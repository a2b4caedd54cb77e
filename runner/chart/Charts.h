#pragma once

#include "runner/chart/ChartData.h"
#include "runner/chart/ChartView.h"
#include "runner/input/table/PriceTable.h"
#include "runner/session/HostSession.h"

#include <ostream>
#include <string>
#include <vector>

// The charts of a run, each drawn to its stream (or not drawn).
struct Charts {
    std::ostream* svg = nullptr;
    std::ostream* html = nullptr;
    std::ostream* png = nullptr; // the SVG's picture
    // What the static charts (the SVG and the PNG) show, and their size.
    ChartView view;
    ChartWindow window;

    bool Any() const { return svg != nullptr || html != nullptr || png != nullptr; }

    // `texts`: the prices as written, where the charts keep them (the page
    // needs them); else `digits`, how they are written, where the input's
    // reading counted them. `live`: a window without bars yet draws none
    // (in batch, an error).
    void Write(const ChartTitle& title, const HostSession& session, const PriceLayout& layout,
               const PriceTexts* texts, const PriceDigits* digits = nullptr, bool live = false) const;

    // Those that can be shown before the end of the run (files), as
    // `refreshable(stream)` tells.
    template <class Refreshable>
    Charts Only(const Refreshable& refreshable) const
    {
        return {svg != nullptr && refreshable(*svg) ? svg : nullptr,
                html != nullptr && refreshable(*html) ? html : nullptr,
                png != nullptr && refreshable(*png) ? png : nullptr, view, window};
    }
};

// The charts' title: the plug-in's name on the input's (`inputName` as
// given, "-" for standard input), `symbol` where the input names the one
// the bars are of, and the inputs passed.
ChartTitle RunTitle(const std::string& pluginPath, const std::string& inputName, const std::vector<double>& params,
                    const std::string& symbol);

// The charts' copy of the prices as written, bar by bar.
PriceTexts TextsOf(const PriceTable& table);
