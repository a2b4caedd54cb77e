#pragma once

#include "runner/session/HostSession.h"
#include "host/ZelBaseData.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// What plugin-host knows of the study it ships with, the Parabolic SAR, in
// one place: the command line, the warnings and both charts read it here.
// --plugin may load any other plug-in; this knowledge then shapes only the
// warnings and the charts' words, never a value.
namespace study {

inline constexpr std::string_view kName = "Parabolic SAR";
// The one series the plug-in plots, its stops.
inline constexpr std::string_view kPlotName = "ParCl";

// Its inputs (--param), in order, and the plug-in's defaults for them.
inline constexpr std::string_view kInputs = "acceleration step, then limit";
inline constexpr std::size_t kInputCount = 2;
inline constexpr double kDefaultStep = 0.02;
inline constexpr double kDefaultLimit = 0.2;

// Inputs it reads but cannot mean (a step or limit of zero or below, a
// limit below the step, a subnormal, too many): one warning each, in
// order. Warned about, not refused, since another plug-in may read its
// inputs otherwise.
std::vector<std::string> ParamWarnings(const std::vector<double>& params);

// The study compares prices with a fixed tolerance; a warning, naming
// `source`, when the bars' typical range is so small that the tolerance
// blurs them. Empty otherwise.
inline constexpr double kTolerance = 1e-7;
std::string ToleranceWarning(const std::vector<CBarRecord>& bars, const std::string& source);

// Its stops: the series it plots (ParCl); from another plug-in, the first
// series it plotted.
const PlotSeries* StopSeries(const std::vector<PlotSeries>& plots);

// The side of each bar's stop: a stop at or below the middle of its bar is
// a long one (below the price), +1; else a short one, -1; 0 where nothing
// (or nothing finite) was plotted.
std::vector<signed char> StopSides(const std::vector<CBarRecord>& bars, const PlotSeries* stops);

// The charts' words for the sides: the legends, and the tag of a stop
// ("stop 1.25" and kLongTag or kShortTag).
inline constexpr std::string_view kLongLegend = "stop, long: below the price";
inline constexpr std::string_view kShortLegend = "stop, short: above the price";
inline constexpr std::string_view kTurnsLegend = "turned long, short";
inline constexpr std::string_view kLongTag = ", long";
inline constexpr std::string_view kShortTag = ", short";

} // namespace study
