#pragma once

#include "runner/input/rows/ReadOptions.h"
#include "runner/session/HostSession.h"

#include <string>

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
    bool follow = false;
};
