#pragma once

#include "runner/session/HostSession.h"
#include "host/ZelBaseData.h"

#include <array>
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

// Its inputs, in order (--param), by name (--acceleration, --maximum), and
// the plug-in's defaults for them: the factor's step, which is also its
// start on every trend, and its limit.
inline constexpr std::string_view kInputs = "acceleration, then maximum";
inline constexpr std::array<std::string_view, 2> kInputNames = {"acceleration", "maximum"};
inline constexpr std::size_t kInputCount = 2;
inline constexpr double kDefaultStep = 0.02;
inline constexpr double kDefaultLimit = 0.2;

// Inputs it reads but cannot mean, or that mean what was hardly meant (an
// acceleration or maximum of zero or below, a maximum below the
// acceleration, either above 1 as a percent would be, a subnormal, too
// many): one warning each, in order, saying what the value does.
// `given[i]` is the option that gave input i ("--param", "--maximum"),
// empty where it is the default filled in. Warned about, not refused,
// since another plug-in may read its inputs otherwise.
std::vector<std::string> ParamWarnings(const std::vector<double>& params, const std::vector<std::string>& given);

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
// The same for one bar, `b`, as a chart takes the bars one after another.
int StopSide(const CBarRecord& bar, const PlotSeries* stops, std::size_t b);

// The charts' words for the sides: the legends, and the tag of a stop
// ("stop 1.25" and kLongTag or kShortTag).
inline constexpr std::string_view kLongLegend = "stop, long: below the price";
inline constexpr std::string_view kShortLegend = "stop, short: above the price";
inline constexpr std::string_view kTurnsLegend = "turned long, short";
inline constexpr std::string_view kLongTag = ", long";
inline constexpr std::string_view kShortTag = ", short";

// Its state, as the record holds it. The study keeps five series in the
// record, by these keys: the factor, the stop projected for the next bar,
// the position (1 long, -1 short), the highest high and the lowest low
// since the last reversal, each one value a bar, the bar's value stored
// once the bar is computed (and stored again when a live host recomputes
// it).
inline constexpr std::array<std::string_view, 5> kSeriesKeys = {"/s_SAR,1/v1", "/s_SAR,1/v2", "/s_SAR,1/v3",
                                                                "/s_SAR,1/v4", "/s_SAR,1/v5"};
inline constexpr std::array<std::string_view, 5> kSeriesWhat = {
    "the factor", "the stop projected for the next bar", "the position", "the highest high", "the lowest low"};

// The state's columns (--state), after the plotted ones, in this order: the
// position, the factor, the next bar's stop, the trend's extreme (the
// highest high while long, the lowest low while short), and 1 on a bar
// whose position is not the one of the bar before (a reversal), else 0.
inline constexpr std::array<std::string_view, 5> kStateNames = {"Position", "Factor", "NextStop", "Extreme", "Turn"};
inline constexpr std::size_t kStateCount = kStateNames.size();

// One bar's state, in the order of kStateNames, each value as the record
// holds it (the turn: 1 or 0).
struct BarState {
    double position = 0.0;
    double factor = 0.0;
    double nextStop = 0.0;
    double extreme = 0.0;
    double turn = 0.0;

    bool Long() const;
    bool Turned() const { return turn != 0.0; }
};

// The study's series in a record, read in place (never written), by their
// slots: valid while the record lives, however its series grow, and read
// between calls, never during one.
class State {
public:
    // The bars every series holds a value for.
    std::size_t Bars() const;
    // The state after `bar` (below Bars()). The first bar starts the
    // history: it has no bar before it, so it is no turn.
    BarState At(std::size_t bar) const;
    // Its position alone, as At(bar) holds it: for a reader of every bar's
    // side (the charts), without the rest.
    double Position(std::size_t bar) const;

private:
    friend State ReadState(const CZelBaseData& record);
    const CZelBaseData* m_record = nullptr;
    std::array<std::size_t, 5> m_slots{};
};

// The study's state in `record`, after the calls made so far. Throws a
// Failure naming the first series the record does not hold (a plug-in of
// another study keeps other series, or none).
State ReadState(const CZelBaseData& record);
State ReadState(const HostSession& session);

// The state as columns named kStateNames over the bars of `session`, as
// PlotSeries are (a bar the series do not cover: nothing). Throws as
// ReadState, `asked` put before the reason (who asked, of which plug-in).
std::vector<PlotSeries> StateColumns(const HostSession& session, std::string_view asked = {});

} // namespace study
