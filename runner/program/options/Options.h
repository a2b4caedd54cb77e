#pragma once

#include "runner/chart/ChartView.h"
#include "runner/input/rows/layout/ReadOptions.h"
#include "runner/session/HostSession.h"

#include <string>
#include <vector>

// What the command line asks of a run, resolved: every name and value
// checked.
struct Options {
    std::string input;
    std::string pluginPath;
    PriceTableOptions table;
    RunOptions run;
    std::string outputPath; // empty: standard output
    std::string svgPath;
    std::string htmlPath;
    std::string serve; // [ADDRESS:]PORT of the live page's server; empty: none
    std::string pngPath;
    // The static charts' (--svg, --png) size and bars.
    ChartView chartView;
    ChartWindow chartWindow;
    bool follow = false;
    // The study's state in each line (--state), its turns to a file (--turns).
    bool state = false;
    std::string turnsPath;
    // The option that gave each of run.params ("--param", "--maximum"); empty
    // where the default was filled in.
    std::vector<std::string> paramOptions;
};
