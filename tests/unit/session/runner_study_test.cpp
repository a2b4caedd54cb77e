// What plugin-host knows of the study: which plotted series holds its stops,
// and the side each stop is on, as both charts draw them.

#include "runner/session/Study.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

PlotSeries Series(const char* name, std::vector<double> values)
{
    return PlotSeries{name, values, std::vector<std::uint8_t>(values.size(), 1)};
}

// The study's own series wherever the plug-in plotted it; from another
// plug-in, its first series.
TEST(Study, StopSeriesIsParClElseTheFirst)
{
    EXPECT_EQ(study::StopSeries({}), nullptr);
    const std::vector<PlotSeries> helperFirst{Series("Mid", {1.0}), Series("ParCl", {2.0})};
    ASSERT_NE(study::StopSeries(helperFirst), nullptr);
    EXPECT_EQ(study::StopSeries(helperFirst)->name, "ParCl");
    const std::vector<PlotSeries> other{Series("Upper", {1.0}), Series("Lower", {2.0})};
    EXPECT_EQ(study::StopSeries(other), &other.front());
}

// A stop at or below the middle of its bar is long (+1), above it short
// (-1); nothing plotted, a value that is not finite, or a bar past the
// series has no side.
TEST(Study, StopSidesByTheMiddleOfTheBar)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<CBarRecord> bars(7);
    for (CBarRecord& b : bars) {
        b.m_low = 10.0;
        b.m_high = 12.0;
    }
    PlotSeries stops = Series("ParCl", {9.0, 11.0, 11.000000001, 13.0, nan, inf});
    stops.plotted.push_back(false); // a value the plug-in never plotted
    stops.values.push_back(9.0);
    const std::vector<signed char> sides = study::StopSides(bars, &stops);
    EXPECT_EQ(sides, (std::vector<signed char>{1, 1, -1, -1, 0, 0, 0}));

    stops.plotted[0] = false;
    bars.push_back(bars.back()); // past the series
    EXPECT_EQ(study::StopSides(bars, &stops), (std::vector<signed char>{0, 1, -1, -1, 0, 0, 0, 0}));
    EXPECT_EQ(study::StopSides(bars, nullptr), std::vector<signed char>(bars.size(), 0));
}

} // namespace
