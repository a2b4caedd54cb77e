#pragma once

#include "runner/program/options/Options.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

// The command line in two steps: parsed (CLI11: each option's text as
// typed, every usage error in the program's one shape), then resolved into
// Options (each value read and checked, the plug-in found).
struct Arguments {
    Options options; // what CLI11 fills in as it stands
    std::vector<std::string> columns;
    std::string delimiter;
    std::vector<std::string> params;
    // The inputs by name (--acceleration, --maximum), where given.
    std::optional<std::string> acceleration;
    std::optional<std::string> maximum;
    std::string mode;
    std::string header;
    std::string symbol;
    // The static charts' size and window, as typed.
    std::string width, height, last, from, to;
    // The output options given an empty name, in the order of the options.
    std::vector<std::string> emptyOutputs;
};

// The arguments, or the exit status when the command line says to stop
// (help, version).
std::variant<Arguments, int> ParseArguments(int argc, char** argv);
Options Resolve(Arguments args);
// The plug-in loaded when --plugin names none.
std::string DefaultPluginPath();

// Returns the options, or the exit status when the command line says to
// stop (help, version, a parse error).
std::variant<Options, int> ParseCommandLine(int argc, char** argv);
