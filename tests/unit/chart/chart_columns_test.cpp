// The static chart's columns, gathered from the bars, in-process: which bar
// gives a column its open, its close, its high and low and its time on the
// axis; each side's stops in it and its turns; and how a candle of a
// column is drawn, a doji (open equal to close) too.

#include "runner/chart/ChartData.h"
#include "runner/chart/svg/Columns.h"
#include "runner/chart/svg/SvgChart.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Ohlc = std::array<double, 4>;

// Bars a day apart from 2024-01-01, with these prices.
std::vector<CBarRecord> Bars(const std::vector<Ohlc>& prices)
{
    std::vector<CBarRecord> bars;
    for (std::size_t i = 0; i < prices.size(); ++i) {
        CBarRecord b{};
        b.m_dateTime = 45292.0 + static_cast<double>(i);
        b.m_open = prices[i][0];
        b.m_high = prices[i][1];
        b.m_low = prices[i][2];
        b.m_close = prices[i][3];
        bars.push_back(b);
    }
    return bars;
}

// Each bar's prices unlike any other bar's, so that a column's values tell
// which bar each came from: bar i opens at 100+i, closes at 200+i; its high
// and low are 300+h[i] and 50-l[i].
std::vector<Ohlc> Distinct(const std::vector<double>& h, const std::vector<double>& l)
{
    std::vector<Ohlc> prices;
    for (std::size_t i = 0; i < h.size(); ++i)
        prices.push_back({100.0 + static_cast<double>(i), 300.0 + h[i], 50.0 - l[i], 200.0 + static_cast<double>(i)});
    return prices;
}

TEST(ChartColumns, EachTakesItsFirstOpenItsLastCloseAndItsRange)
{
    struct Case {
        const char* what;
        std::vector<Ohlc> prices;
        std::size_t begin, end, perColumn;
        std::vector<Ohlc> columns; // open, high, low, close
    };
    // Highs and lows whose extremes lie inside columns, at their edges too.
    const std::vector<Ohlc> seven = Distinct({1, 5, 2, 3, 4, 9, 0}, {0, 2, 7, 8, 1, 3, 6});
    const std::vector<Case> cases = {
        {"a bar a column", Distinct({1, 2, 3}, {3, 2, 1}), 0, 3, 1,
         {{100, 301, 47, 200}, {101, 302, 48, 201}, {102, 303, 49, 202}}},
        {"three a column, the last column short", seven, 0, 7, 3,
         {{100, 305, 43, 202}, {103, 309, 42, 205}, {106, 300, 44, 206}}},
        {"two a column", seven, 0, 7, 2,
         {{100, 305, 48, 201}, {102, 303, 42, 203}, {104, 309, 47, 205}, {106, 300, 44, 206}}},
        {"a window, its columns counted from its first bar", seven, 2, 7, 2,
         {{102, 303, 42, 203}, {104, 309, 47, 205}, {106, 300, 44, 206}}},
        {"a window of one bar", seven, 5, 6, 4, {{105, 309, 47, 205}}},
        {"all in one column", seven, 0, 7, 7, {{100, 309, 42, 206}}},
        // An open or close outside the range (warned about when read) is
        // drawn at the range's edge.
        {"an open above the high, a close below the low", {{12, 11, 9, 8}, {10, 10.5, 9.5, 10}}, 0, 2, 1,
         {{11, 11, 9, 9}, {10, 10.5, 9.5, 10}}},
        {"a doji", {{10, 11, 9, 10}}, 0, 1, 1, {{10, 11, 9, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<CBarRecord> bars = Bars(c.prices);
        const std::vector<PlotSeries> plots;
        const ChartInput input{bars, plots, {}, true, true, true};
        const GatheredColumns g = GatherColumns(input, nullptr, c.begin, c.end, c.perColumn);
        ASSERT_EQ(g.columns.size(), c.columns.size());
        for (std::size_t k = 0; k < c.columns.size(); ++k) {
            SCOPED_TRACE("column " + std::to_string(k));
            EXPECT_EQ(g.columns[k].open, c.columns[k][0]);
            EXPECT_EQ(g.columns[k].high, c.columns[k][1]);
            EXPECT_EQ(g.columns[k].low, c.columns[k][2]);
            EXPECT_EQ(g.columns[k].close, c.columns[k][3]);
        }
        // The time axis's: each column's time is its last bar's, the one
        // before it the last of the column before.
        const std::vector<long long> times = ChartTimes(bars);
        ASSERT_EQ(g.times.Columns(), c.columns.size());
        EXPECT_EQ(g.times.Bars(), c.end - c.begin);
        EXPECT_EQ(g.times.First(), times[c.begin]);
        for (std::size_t k = 0; k < c.columns.size(); ++k) {
            const std::size_t last = std::min(c.end, c.begin + (k + 1) * c.perColumn) - 1;
            EXPECT_EQ(g.times.Last(k), times[last]) << "column " << k;
            EXPECT_EQ(g.times.Before(k), k == 0 ? times[c.begin] : times[c.begin + k * c.perColumn - 1]) << "column " << k;
        }
        EXPECT_FALSE(g.anyStop);
    }
}

// Each bar's stop on its side, by where it lies in its bar (at or below
// the middle: long); a column holds each side's first, last, lowest and
// highest stop, the sides of its first and last bars, and its turns.
TEST(ChartColumns, StopsAndTurnsInEachColumn)
{
    // Bars of range 9 to 11: a stop at 8 is long, at 12 short.
    const std::vector<Ohlc> prices(8, Ohlc{10, 11, 9, 10});
    const std::vector<CBarRecord> bars = Bars(prices);
    //                    0    1    2     3     4    5    6     7
    const std::vector<double> values = {8.0, 8.5, 12.5, 12.0, 8.2, 8.4, 0.0, 12.2};
    const std::vector<std::uint8_t> plotted = {1, 1, 1, 1, 1, 1, 0, 1};
    const std::vector<PlotSeries> plots = {{"ParCl", values, plotted}};
    const ChartInput input{bars, plots, {}, true, true, true};

    struct Expected {
        signed char firstSide, lastSide;
        int turns;
        signed char turnedTo;
        bool hasLong, hasShort;
        double longFirst, longLast, longLo, longHi;
        double shortFirst, shortLast;
    };
    struct Case {
        const char* what;
        std::size_t begin, perColumn;
        std::vector<Expected> columns;
    };
    const std::vector<Case> cases = {
        {"three a column", 0, 3,
         {{1, -1, 1, -1, true, true, 8.0, 8.5, 8.0, 8.5, 12.5, 12.5},
          {-1, 1, 1, 1, true, true, 8.2, 8.4, 8.2, 8.4, 12.0, 12.0},
          // Bar 6 plots nothing: no side, and the turn is from bar 5's.
          {0, -1, 1, -1, false, true, 0, 0, 0, 0, 12.2, 12.2}}},
        {"a bar a column", 0, 1,
         {{1, 1, 0, 0, true, false, 8.0, 8.0, 8.0, 8.0, 0, 0},
          {1, 1, 0, 0, true, false, 8.5, 8.5, 8.5, 8.5, 0, 0},
          {-1, -1, 1, -1, false, true, 0, 0, 0, 0, 12.5, 12.5},
          {-1, -1, 0, 0, false, true, 0, 0, 0, 0, 12.0, 12.0},
          {1, 1, 1, 1, true, false, 8.2, 8.2, 8.2, 8.2, 0, 0},
          {1, 1, 0, 0, true, false, 8.4, 8.4, 8.4, 8.4, 0, 0},
          {0, 0, 0, 0, false, false, 0, 0, 0, 0, 0, 0},
          {-1, -1, 1, -1, false, true, 0, 0, 0, 0, 12.2, 12.2}}},
        // A window that starts on a turn: the bar before it tells.
        {"a window from a turn", 2, 2,
         {{-1, -1, 1, -1, false, true, 0, 0, 0, 0, 12.5, 12.0},
          {1, 1, 1, 1, true, false, 8.2, 8.4, 8.2, 8.4, 0, 0},
          {0, -1, 1, -1, false, true, 0, 0, 0, 0, 12.2, 12.2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GatheredColumns g = GatherColumns(input, &plots[0], c.begin, bars.size(), c.perColumn);
        ASSERT_EQ(g.columns.size(), c.columns.size());
        EXPECT_TRUE(g.anyStop);
        for (std::size_t k = 0; k < c.columns.size(); ++k) {
            SCOPED_TRACE("column " + std::to_string(k));
            const ChartColumn& got = g.columns[k];
            const Expected& e = c.columns[k];
            EXPECT_EQ(got.firstSide, e.firstSide);
            EXPECT_EQ(got.lastSide, e.lastSide);
            EXPECT_EQ(got.turns, e.turns);
            if (e.turns > 0) {
                EXPECT_EQ(got.turnedTo, e.turnedTo);
            }
            const ChartColumn::Side& l = got.sides[SideIndex(1)];
            const ChartColumn::Side& s = got.sides[SideIndex(-1)];
            EXPECT_EQ(l.has, e.hasLong);
            EXPECT_EQ(s.has, e.hasShort);
            if (e.hasLong) {
                EXPECT_EQ(l.first, e.longFirst);
                EXPECT_EQ(l.last, e.longLast);
                EXPECT_EQ(l.lo, e.longLo);
                EXPECT_EQ(l.hi, e.longHi);
            }
            if (e.hasShort) {
                EXPECT_EQ(s.first, e.shortFirst);
                EXPECT_EQ(s.last, e.shortLast);
            }
        }
    }
}

// The candles as the SVG draws them: hollow up, filled down, and a doji
// (open equal to close) as a rising one, a line a pixel high, never a body
// of no height.
TEST(ChartColumns, ACandleAndADoji)
{
    struct Case {
        const char* what;
        Ohlc prices;
        const char* fill;
        bool flat; // drawn a pixel high
    };
    const std::vector<Case> cases = {
        {"up", {9.5, 11, 9, 10.5}, "white", false},
        {"down", {10.5, 11, 9, 9.5}, "#333333", false},
        {"a doji", {10, 11, 9, 10}, "white", true},
        {"a doji at its high", {11, 11, 9, 11}, "white", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Ten bars alike, so that the candles are wide and hollow.
        const std::vector<CBarRecord> bars = Bars(std::vector<Ohlc>(10, c.prices));
        const std::vector<PlotSeries> plots;
        const ChartInput input{bars, plots, {}, true, true, true};
        std::ostringstream out;
        WriteSvgChart(out, input);
        const std::string svg = out.str();
        const std::size_t group = svg.find("<g class=\"price-bars\"");
        ASSERT_NE(group, std::string::npos);
        const std::size_t rect = svg.find("<rect ", group);
        ASSERT_NE(rect, std::string::npos);
        const std::string candle = svg.substr(rect, svg.find("/>", rect) - rect);
        EXPECT_NE(candle.find("fill=\"" + std::string(c.fill) + "\""), std::string::npos) << candle;
        EXPECT_EQ(candle.find("height=\"1.0\"") != std::string::npos, c.flat) << candle;
    }
}

// However few the bars, a candle is a candle: one bar alone, or a few,
// never a block across the plot; many bars share the width.
TEST(ChartColumns, ACandlesWidthWhateverTheBars)
{
    struct Case {
        std::size_t bars;
        double width; // of each candle's body
    };
    // The plot of a 1200-pixel chart is about 971 pixels wide here: a body
    // is 60% of its bar's share, at most 15 pixels.
    const std::vector<Case> cases = {{1, 15.0}, {2, 15.0}, {10, 15.0}, {30, 15.0}, {64, 9.1}, {100, 5.8}, {300, 1.9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bars) + " bars");
        const std::vector<CBarRecord> bars = Bars(std::vector<Ohlc>(c.bars, Ohlc{10.5, 11, 9, 9.5}));
        const std::vector<PlotSeries> plots;
        const ChartInput input{bars, plots, {}, true, true, true};
        std::ostringstream out;
        WriteSvgChart(out, input);
        const std::string svg = out.str();
        const std::size_t rect = svg.find("<rect ", svg.find("<g class=\"price-bars\""));
        ASSERT_NE(rect, std::string::npos);
        const std::size_t at = svg.find("width=\"", rect) + 7;
        EXPECT_NEAR(std::stod(svg.substr(at, svg.find('"', at) - at)), c.width, 0.05);
    }
}

} // namespace
