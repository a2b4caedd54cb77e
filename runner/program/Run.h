#pragma once

#include "runner/chart/Charts.h"
#include "runner/output/Outputs.h"
#include "runner/program/options/Options.h"
#include "runner/session/PluginLibrary.h"

#include <ostream>
#include <string>

// A run as the options say: the plug-in loaded and the outputs opened
// before any input is read, then batch or live.
int Run(const Options& o);

// The two runs, once the plug-in and the outputs are in hand; `turns`, when
// asked for (--turns), the study's turns.
int RunBatch(const Options& o, const PluginLibrary& plugin, Outputs& outputs, std::ostream& csv, const Charts& charts,
             std::ostream* turns);
// Live: rows as they arrive. A bad row or a step back in time ends the run
// with the lines before it kept, as does SIGINT or SIGTERM (exit 128 + the
// signal); the chart shows the bars seen. While it runs, the chart files are
// redrawn whole as RedrawSchedule says, when the feed has nothing more at
// once.
int RunFeed(const Options& o, const PluginLibrary& plugin, Outputs& outputs, std::ostream& csv, const Charts& charts,
            std::ostream* turns);

// What the message says when the study's state is asked for (--state,
// --turns) of a plug-in whose record does not hold it: the option and the
// plug-in, before the record's reason.
std::string StateAsked(const Options& o);

// The charts' title for a run of `o`; `symbol`: the one the bars are of,
// where the input names it.
ChartTitle Title(const Options& o, const std::string& symbol);
