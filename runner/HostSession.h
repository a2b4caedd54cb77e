#pragma once

#include "runner/PluginLibrary.h"
#include "host/ZelBaseData.h"

#include <cstddef>
#include <string>
#include <vector>

enum class RunMode { Batch, Live };

struct RunOptions {
    RunMode mode = RunMode::Batch;
    // Live only: price updates of each bar after it arrives at its open (0:
    // each bar arrives whole).
    int ticks = 0;
    std::vector<double> params;
};

// What the plug-in plotted: per name, in the order the names first appeared,
// the last value plotted on each bar.
struct PlotSeries {
    std::string name;
    std::vector<double> values;
    std::vector<bool> plotted; // whether anything was plotted on the bar
};

struct RunResult {
    std::vector<PlotSeries> plots;
};

// Plays the host: a record of the stand-in host over `bars`, and the
// plug-in's Execute called on it as the mode says.
RunResult RunPlugin(PluginLibrary::ExecuteFunction execute, const std::vector<CBarRecord>& bars,
                    const RunOptions& options);
