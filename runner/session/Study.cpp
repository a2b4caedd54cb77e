/*
 * Turns the study's inputs and prices into warnings, tells which side of the price each stop lies
 * on, and reads the study's state out of the host's record. The warnings are returned as text and
 * change no value. For the state, ReadState first resolves each series key to a slot in the
 * record's table; State then reads through those slots, and StateColumns lays the results out over
 * the session's bars. The bar accessors of State check no index, so their caller must stay below
 * Bars().
 */
#include "runner/session/Study.h"

#include "runner/text/Error.h"
#include "runner/text/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>

namespace study {
namespace {

std::string Shown(double v)
{
    ShortestBuffer buffer;
    return std::string(Shortest(v, buffer));
}

// A measured size as people write it: three significant digits at most,
// the exponent without its padding (7e-7, not 7.000000000000001e-07).
std::string Rounded(double v)
{
    char buffer[32];
    // The result's error code is not looked at: three significant digits with sign, point and
    // exponent always fit in 32 characters.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 3).ptr;
    std::string text(buffer, end);
    const std::size_t e = text.find('e');
    if (e != std::string::npos) {
        std::size_t digits = e + 1;
        if (digits < text.size() && text[digits] == '+')
            text.erase(digits, 1);
        else if (digits < text.size() && text[digits] == '-')
            ++digits;
        // Stops before the last character, so an exponent keeps at least one digit: 1e-07 becomes
        // 1e-7, while 1e+20 has only its plus removed and becomes 1e20.
        while (digits + 1 < text.size() && text[digits] == '0')
            text.erase(digits, 1);
    }
    return text;
}

} // namespace

// The checks are independent, so one input may draw several warnings. An acceleration of 2 given
// alone draws two: the default maximum 0.2 is below it, and it is above 1 (2% is 0.02).
std::vector<std::string> ParamWarnings(const std::vector<double>& params, const std::vector<std::string>& given)
{
    std::vector<std::string> warnings;
    // Falls back to --param when `given` is shorter than `params` or its entry is empty. It
    // indexes `params` unchecked, so it may be called only for inputs that exist.
    const auto option = [&](std::size_t i) {
        return (i < given.size() && !given[i].empty() ? given[i] : std::string("--param")) + " " + Shown(params[i]);
    };
    const bool haveStep = !params.empty();
    const bool haveLimit = params.size() > 1;
    const double step = haveStep ? params[0] : kDefaultStep;
    const double limit = haveLimit ? params[1] : kDefaultLimit;
    if (haveStep && step <= 0.0)
        warnings.push_back(option(0) + ": an acceleration of zero or below never moves the stop toward the price");
    // With a positive acceleration, a maximum of zero or below is already caught by this first
    // branch. The second therefore speaks only when the acceleration is not positive, and one
    // maximum is never reported by both.
    if (step > 0.0 && limit < step)
        warnings.push_back("the maximum " + Shown(limit) + (haveLimit ? "" : " (the default)") +
                           " is below the acceleration " + Shown(step) + ": the factor stays at " + Shown(step) +
                           " on every bar, never growing");
    else if (haveLimit && limit <= 0.0)
        warnings.push_back(option(1) + ": a maximum of zero or below never lets the factor grow");
    // A factor above 1 projects the stop beyond the trend's extreme, where
    // the clamps hold it at the last two bars' lows (highs, short): a stop
    // that trails nothing, as a percent taken for a fraction gives.
    const std::string beyond = "each stop is projected beyond the trend's extreme, so it is held at the lower of "
                               "the last two lows (while short, the higher of the last two highs); a percent is "
                               "given as a fraction (";
    if (haveStep && step > 1.0)
        warnings.push_back(option(0) + ": a factor of " + Shown(step) + " from the first bar, above 1: " + beyond +
                           Shown(step) + "% is " + Shown(step / 100) + ")");
    // A maximum below the acceleration is left out here, since the factor never grows to it: with
    // 3 and 2, only the acceleration is reported as above 1.
    if (haveLimit && limit > 1.0 && limit >= step)
        warnings.push_back(option(1) + ": the factor may grow to " + Shown(limit) + ", above 1, and once past 1 " +
                           beyond + Shown(limit) + "% is " + Shown(limit / 100) + ")");
    // Goes over surplus values too, not just the inputs the study reads. An exact zero is skipped,
    // as it is no rounding surprise; 1e-310 is reported.
    for (std::size_t i = 0; i < params.size(); ++i)
        if (params[i] != 0.0 && std::fabs(params[i]) < std::numeric_limits<double>::min())
            warnings.push_back(option(i) + ": so small that it acts as zero (below " +
                               Shown(std::numeric_limits<double>::min()) + ", the smallest normal double)");
    if (params.size() > kInputCount)
        warnings.push_back(std::to_string(params.size()) + " values given with --param; the " + std::string(kName) +
                           " reads " + std::to_string(kInputCount) + " (" + std::string(kInputs) + ")");
    return warnings;
}

std::string ToleranceWarning(const std::vector<CBarRecord>& bars, const std::string& source)
{
    // The typical bar range; without ranges (all bars flat), the typical
    // move from bar to bar.
    std::vector<double> sizes;
    for (const CBarRecord& b : bars)
        if (b.m_high > b.m_low)
            sizes.push_back(b.m_high - b.m_low);
    // Reached only when no bar has a range. Unchanged prices are skipped, so that long quiet
    // stretches do not pull the typical move down to zero.
    if (sizes.empty())
        for (std::size_t i = 1; i < bars.size(); ++i)
            if (bars[i].m_high != bars[i - 1].m_high)
                sizes.push_back(std::fabs(bars[i].m_high - bars[i - 1].m_high));
    // No bars, or flat bars all at one price: there is no size to measure and nothing to warn of.
    if (sizes.empty())
        return {};
    // The median rather than the mean, so a few huge bars cannot hide that the rest are tiny. Of
    // an even count it is the upper middle one: sizes 1, 2, 3, 9 give 3. nth_element places just
    // that element, without a full sort.
    auto middle = sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() / 2);
    std::nth_element(sizes.begin(), middle, sizes.end());
    const double typical = *middle;
    // Within a hundred times the tolerance, prices that differ count as
    // equal often enough to move stops.
    if (typical >= 100.0 * kTolerance)
        return {};
    // Reached below 100 times 1e-7, which is 1e-5: a typical range of 0.000007 is reported, one of
    // 0.00002 is not.
    return source + ": the typical bar range, " + Rounded(typical) +
           ", is close to the study's fixed comparison tolerance " + Rounded(kTolerance) +
           ": prices closer than that count as equal, so stops may lie inside bars; quote the prices in a "
           "smaller unit (scale them up) for a sound result";
}

// The pointer leads into `plots` and holds only while that vector is neither changed nor
// destroyed. It is null when nothing was plotted.
const PlotSeries* StopSeries(const std::vector<PlotSeries>& plots)
{
    const auto named = std::find_if(plots.begin(), plots.end(), [](const PlotSeries& p) { return p.name == kPlotName; });
    return named != plots.end() ? &*named : plots.empty() ? nullptr : &plots.front();
}

std::vector<signed char> StopSides(const std::vector<CBarRecord>& bars, const PlotSeries* stops)
{
    // As long as `bars` whatever the series' length, so bars past its end keep 0.
    std::vector<signed char> sides(bars.size(), 0);
    if (stops == nullptr)
        return sides;
    for (std::size_t b = 0; b < bars.size() && b < stops->values.size(); ++b)
        sides[b] = static_cast<signed char>(StopSide(bars[b], stops, b));
    return sides;
}

// Any other value, 0 included, reads as not long, and At then takes the lowest low as the extreme.
bool BarState::Long() const
{
    // As the study tells its own position: 1 within its tolerance.
    return std::fabs(position - 1.0) < kTolerance;
}

std::size_t State::Bars() const
{
    // The shortest series decides, so At can read a bar below this count from all of them. The
    // starting maximum never survives, as there is always a slot to compare.
    std::size_t bars = std::numeric_limits<std::size_t>::max();
    for (const std::size_t slot : m_slots)
        bars = std::min(bars, m_record->m_seriesTable[slot].size());
    return bars;
}

BarState State::At(std::size_t bar) const
{
    // `series` is a position in kSeriesKeys, which puts the factor first, while BarState starts
    // with the position; the two orders must not be mixed.
    const auto value = [&](std::size_t series, std::size_t at) { return m_record->m_seriesTable[m_slots[series]][at]; };
    BarState s;
    s.factor = value(0, bar);
    s.nextStop = value(1, bar);
    s.position = value(2, bar);
    s.extreme = s.Long() ? value(3, bar) : value(4, bar);
    if (bar > 0) {
        BarState before;
        // Long() looks at the position alone, so nothing else of the earlier bar is read.
        // Positions 1, 1, -1 give turns 0, 0, 1.
        before.position = value(2, bar - 1);
        s.turn = before.Long() != s.Long() ? 1.0 : 0.0;
    }
    return s;
}

double State::Position(std::size_t bar) const
{
    return m_record->m_seriesTable[m_slots[2]][bar];
}

State ReadState(const CZelBaseData& record)
{
    State state;
    state.m_record = &record;
    for (std::size_t k = 0; k < kSeriesKeys.size(); ++k) {
        const auto found = record.m_seriesNames.find(std::string(kSeriesKeys[k]));
        // The end test must come first, since the later ones read the entry found. A negative slot
        // is refused before the cast would make it a huge index.
        if (found == record.m_seriesNames.end() || found->second < 0 ||
            static_cast<std::size_t>(found->second) >= record.m_seriesTable.size())
            throw Failure("the record holds no series \"" + std::string(kSeriesKeys[k]) + "\" (" +
                          std::string(kSeriesWhat[k]) + " of the " + std::string(kName) +
                          "): the plug-in keeps no such state, and plugin-host knows the state of that study alone");
        // The slot is kept rather than a reference to the series, so it still holds after the
        // table or the series reallocates.
        state.m_slots[k] = static_cast<std::size_t>(found->second);
    }
    return state;
}

State ReadState(const HostSession& session)
{
    return ReadState(session.Record());
}

std::vector<PlotSeries> StateColumns(const HostSession& session, std::string_view asked)
{
    // The error is thrown again with its own kind, so callers that tell errors apart by kind see
    // no difference; just the text gains `asked` in front.
    const State state = [&] {
        try {
            return ReadState(session);
        } catch (const Error& e) {
            throw Error(e.Kind(), std::string(asked) + e.what());
        }
    }();
    const std::size_t bars = session.Bars().size();
    // With 5 bars and series of 3 values, rows 0 to 2 are filled and the last two stay NaN and
    // marked as not plotted.
    const std::size_t covered = std::min(bars, state.Bars());
    std::vector<PlotSeries> columns;
    for (const std::string_view name : kStateNames)
        columns.push_back({std::string(name), std::vector<double>(bars, std::numeric_limits<double>::quiet_NaN()),
                           std::vector<std::uint8_t>(bars, 0)});
    for (std::size_t b = 0; b < covered; ++b) {
        const BarState s = state.At(b);
        // Must follow the order of kStateNames, because `k` picks both the value and its column.
        const double values[] = {s.position, s.factor, s.nextStop, s.extreme, s.turn};
        for (std::size_t k = 0; k < kStateCount; ++k) {
            columns[k].values[b] = values[k];
            columns[k].plotted[b] = 1;
        }
    }
    return columns;
}

int StopSide(const CBarRecord& bar, const PlotSeries* stops, std::size_t b)
{
    // `plotted` is read at an index checked against `values` alone, so both must be equally long.
    if (stops == nullptr || b >= stops->values.size() || !stops->plotted[b] || !std::isfinite(stops->values[b]))
        return 0;
    // A bar from 10 to 12 has its middle at 11: a stop of 11 gives 1, one of 11.5 gives -1.
    // std::midpoint does not overflow as adding the two prices first could.
    return stops->values[b] <= std::midpoint(bar.m_low, bar.m_high) ? 1 : -1;
}

} // namespace study
