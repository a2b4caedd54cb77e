#pragma once

#include "runner/chart/ChartData.h"

#include <string>
#include <string_view>

// The width of a text at the static chart's 16-pixel sans-serif title,
// generous: wider than the common sans-serif faces draw it, letter by
// letter, so that what is measured to fit does.
double TitleWidth(std::string_view text);

// The title, whole where it fits `room` pixels; else its file name is
// shortened in the middle (an ellipsis for what is left out, its start and
// its end kept, `.csv` too), cut between characters, never inside one, so
// that the study, the symbol and the inputs always show whole.
std::string FittedTitle(const ChartTitle& title, double room);
