#pragma once

#include <string>
#include <vector>

// A chart file named for another format than the one written (`--svg
// chart.png`, `--html chart.svg`): a warning each, with the name that says
// what the file holds and, for an image, the command that converts it. The
// file is written as asked all the same: a name is the user's to choose.
std::vector<std::string> ChartNameWarnings(const std::string& svgPath, const std::string& htmlPath);
