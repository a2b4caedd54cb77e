#pragma once

#include <optional>
#include <string>

namespace CLI {
class App;
}

// What plugin-host says of itself, made from the command line's own options
// so that none of it can drift from --help: the end of --help (examples, exit
// codes), --version, and the manual page and bash completion the build
// writes (plugin-host --generate-manual-page, --generate-bash-completion).

// The end of --help: five short examples and the exit codes.
std::string HelpFooter();

// --version: the version, the plug-in loaded by default, the decoders and the
// chart page built in.
std::string VersionText();

// plugin-host.1 (man(7) macros) and the bash completion, from `app`'s options.
std::string ManualPage(const CLI::App& app);
std::string BashCompletion(const CLI::App& app);

// For the build: with the arguments `--generate-manual-page` or
// `--generate-bash-completion` alone, writes that to standard output and
// gives the exit status; nothing otherwise.
std::optional<int> WriteGenerated(const CLI::App& app, int argc, char** argv);
