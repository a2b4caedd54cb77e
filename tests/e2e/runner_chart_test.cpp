// plugin-host's charts read as a person reads them: the turn markers, the
// price axis and its range, the names in them, the page's times. The SVG is
// read by a real XML parser where the system has one.

#include "tests/support/HostRun.h"
#include "examples/PriceWalk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace host_run;

namespace {

// The plot area of the SVG chart, in its pixels.
constexpr double kPlotTop = 64.0;
constexpr double kPlotBottom = 584.0;

double NumberAt(const std::string& text, std::size_t at)
{
    double v = 0.0;
    std::from_chars(text.data() + at, text.data() + text.size(), v);
    return v;
}

// The value of attribute `name` in the element that starts at `at`.
double Attribute(const std::string& svg, std::size_t at, const std::string& name)
{
    const std::size_t a = svg.find(" " + name + "=\"", at);
    EXPECT_LT(a, svg.find('>', at)) << name;
    return NumberAt(svg, a + name.size() + 3);
}

// The text between `open` (the first after `from`) and the next `close`.
std::string Between(const std::string& text, const std::string& open, const std::string& close, std::size_t from = 0)
{
    const std::size_t a = text.find(open, from);
    if (a == std::string::npos)
        return {};
    const std::size_t b = text.find(close, a + open.size());
    return text.substr(a + open.size(), b - a - open.size());
}

struct Row {
    double high, low, stop;
};

// The rows of a run's CSV: High, Low and the plotted stop (the last field).
std::vector<Row> Rows(const std::string& csv)
{
    std::vector<Row> rows;
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        std::vector<double> fields;
        std::size_t at = 0;
        for (std::size_t comma = line.find(','); comma != std::string::npos; comma = line.find(',', at)) {
            fields.push_back(NumberAt(line, at));
            at = comma + 1;
        }
        fields.push_back(NumberAt(line, at));
        rows.push_back({fields[fields.size() - 3], fields[fields.size() - 2], fields.back()});
    }
    return rows;
}

// +1 where the stop lies below the bar's middle (long), -1 above.
std::vector<int> Sides(const std::vector<Row>& rows)
{
    std::vector<int> sides;
    for (const Row& r : rows)
        sides.push_back(r.stop <= (r.high + r.low) / 2 ? 1 : -1);
    return sides;
}

struct Point {
    double x, y;
    bool moved; // the start of a piece (M), not joined to the point before
};

// The `d` of the path of class `name`; empty when there is none.
std::string PathOf(const std::string& svg, const std::string& name)
{
    const std::size_t at = svg.find("class=\"" + name + "\"");
    if (at == std::string::npos)
        return {};
    const std::size_t d = svg.find(" d=\"", at) + 4;
    return svg.substr(d, svg.find('"', d) - d);
}

// The points of a path of M, L, V and h0 commands, as the charts write them.
std::vector<Point> PathPoints(const std::string& d)
{
    std::vector<Point> points;
    for (std::size_t at = d.find_first_of("MLV"); at != std::string::npos; at = d.find_first_of("MLV", at + 1)) {
        const char command = d[at];
        if (command == 'V') {
            points.push_back({points.back().x, NumberAt(d, at + 1), false});
            continue;
        }
        const double x = NumberAt(d, at + 1);
        points.push_back({x, NumberAt(d, d.find(' ', at) + 1), command == 'M'});
    }
    return points;
}

// The page's data: "bars: [[t,o,h,l,c],...]" and the like, as rows of numbers.
std::vector<std::vector<double>> PageArray(const std::string& html, const std::string& name)
{
    const std::string next = name == "bars" ? "],\ntimes: [" : name == "stops" ? "],\nturns: [" : "]};";
    const std::string body = Between(html, "\n" + name + ": [", next);
    std::vector<std::vector<double>> rows;
    for (std::size_t at = body.find('['); at != std::string::npos; at = body.find('[', at + 1)) {
        const std::string row = body.substr(at + 1, body.find(']', at) - at - 1);
        std::vector<double> values;
        std::size_t p = 0;
        for (;;) {
            values.push_back(NumberAt(row, p));
            const std::size_t comma = row.find(',', p);
            if (comma == std::string::npos)
                break;
            p = comma + 1;
        }
        rows.push_back(values);
    }
    return rows;
}

bool HtmlCharts()
{
    return SAR_HAVE_CHART_LIBRARY;
}

using ChartTest = RunnerTest;

// A turn is marked on the bar where the stop changes side, for the side it
// turns to: up in blue to long, down in vermilion to short.
TEST_F(ChartTest, TurnMarkersShowTheSideTurnedTo)
{
    const std::size_t bars = 300; // a dot a bar, some turns too close to mark
    const fs::path chart = Dir() / "chart.svg";
    const fs::path page = Dir() / "chart.html";
    const Outcome r = Host(Quoted(Write("walk.csv", WalkCsv(bars, 9))) + " --svg " + Quoted(chart) +
                           (HtmlCharts() ? " --html " + Quoted(page) : std::string()));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<int> sides = Sides(Rows(r.out));
    ASSERT_EQ(sides.size(), bars);

    // Each bar's middle: its high-low line, one a column, in order.
    const std::string svg = Slurp(chart);
    const std::string priceBars = Between(svg, "<g class=\"price-bars\" stroke=\"#333333\" stroke-width=\"1\">\n", "</g>");
    std::vector<double> middles;
    for (std::size_t at = priceBars.find("<line"); at != std::string::npos; at = priceBars.find("<line", at + 1))
        middles.push_back(Attribute(priceBars, at, "x1"));
    ASSERT_EQ(middles.size(), bars);

    // Expected: the bar of each turn and its direction, where its marker
    // fits: 7 px wide, 2 px clear of the next turn either side.
    std::vector<std::size_t> turnBars;
    std::vector<int> turns;
    for (std::size_t b = 1; b < bars; ++b)
        if (sides[b] != sides[b - 1]) {
            turnBars.push_back(b);
            turns.push_back(sides[b]);
        }
    ASSERT_GE(turnBars.size(), 4u);
    std::vector<std::string> expected;
    std::size_t crowded = 0;
    for (std::size_t k = 0; k < turnBars.size(); ++k) {
        const double x = middles[turnBars[k]];
        const bool fits = (k == 0 || x - middles[turnBars[k - 1]] >= 9.0 - 0.05) &&
                          (k + 1 == turnBars.size() || middles[turnBars[k + 1]] - x >= 9.0 - 0.05);
        if (fits)
            expected.push_back("bar " + std::to_string(turnBars[k]) + (turns[k] > 0 ? " up to long" : " down to short"));
        else
            ++crowded;
    }
    ASSERT_GE(expected.size(), 4u);
    EXPECT_GE(crowded, 1u) << "the walk has turns too close to mark";

    // A marker's path starts at its left corner, 3.5 px left of its middle.
    const std::string up = "l3.5-7l3.5 7z\" fill=\"#0072B2\"";
    const std::string down = "l3.5 7l3.5-7z\" fill=\"#D55E00\"";
    std::vector<std::string> markers;
    std::vector<double> markerAt;
    const std::string turnGroup = Between(svg, "<g class=\"turns\">\n", "</g>");
    for (std::size_t at = turnGroup.find("<path d=\"M"); at != std::string::npos; at = turnGroup.find("<path d=\"M", at + 1)) {
        const std::size_t end = turnGroup.find("/>", at);
        const std::string element = turnGroup.substr(at, end - at);
        const bool isUp = element.find(up) != std::string::npos;
        const bool isDown = element.find(down) != std::string::npos;
        ASSERT_TRUE(isUp || isDown) << element;
        const double middle = NumberAt(element, 10) + 3.5;
        std::string where = "off every bar at " + std::to_string(middle);
        for (std::size_t b = 0; b < middles.size(); ++b)
            if (std::fabs(middles[b] - middle) < 0.15)
                where = "bar " + std::to_string(b);
        markers.push_back(where + (isUp ? " up to long" : " down to short"));
        markerAt.push_back(middle);
    }
    EXPECT_EQ(markers, expected);
    for (std::size_t k = 1; k < markerAt.size(); ++k)
        EXPECT_GE(markerAt[k] - markerAt[k - 1], 9.0 - 0.1) << "markers touch";

    if (HtmlCharts()) {
        std::vector<int> pageTurns;
        for (const auto& t : PageArray(Slurp(page), "turns"))
            pageTurns.push_back(static_cast<int>(t.at(1)));
        EXPECT_EQ(pageTurns, turns);
    }
}

// The price axis: evenly spaced gridlines from the bottom of the plot to its
// top (no room for one more at either end), and every stop inside the range.
TEST_F(ChartTest, PriceAxisAndRangeHoldEverything)
{
    struct Case {
        const char* what;
        std::string text;
        std::string args = {};
    };
    const std::string rise = "High,Low\n10,9\n11,10\n12,11\n13,12\n14,13\n13.5,12.5\n15,14\n";
    const std::string fall = "High,Low\n15,14\n14,13\n13,12\n12,11\n11,10\n11.5,10.5\n10,9\n";
    std::vector<Case> cases = {
        {"a walk", WalkCsv(120, 9)},
        {"a long walk, gathered into columns", WalkCsv(5000, 3)},
        {"the example", Slurp(SAR_EXAMPLE_DATA)},
        {"prices near a million", "High,Low\n1000010,1000000\n1000020,1000005\n1000030,1000012\n1000001,999990\n"},
        {"a fall through the stop", "High,Low\n10,9\n11,10\n12,11\n13,12\n14,13\n6,5\n5,4\n"},
        {"a rise through the stop", "High,Low\n14,13\n13,12\n12,11\n11,10\n10,9\n19,18\n20,19\n"},
        // A negative step moves the stops away from the price: below every
        // low in a rise, above every high in a fall.
        {"stops below every price", rise, "--param -0.1"},
        {"stops above every price", fall, "--param -0.1"},
    };
    const fs::path data = SAR_SHARED_DATA_DIR;
    if (fs::exists(data / "spy-daily-2007-12-31_2017-12-29.csv"))
        cases.push_back({"ten years of daily bars", Slurp(data / "spy-daily-2007-12-31_2017-12-29.csv")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path chart = Dir() / "chart.svg";
        const Outcome r = Host(c.args + " " + Quoted(Write("in.csv", c.text)) + " --svg " + Quoted(chart));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string svg = Slurp(chart);
        const std::size_t legendEnd = svg.find("class=\"price-axis\"");

        // The gridlines: the group of full-width lines.
        const std::string grid = Between(svg, "<g stroke=\"#e6e6e6\">\n", "</g>");
        std::vector<double> ys;
        for (std::size_t at = grid.find("<line"); at != std::string::npos; at = grid.find("<line", at + 1))
            ys.push_back(Attribute(grid, at, "y1"));
        ASSERT_GE(ys.size(), 3u) << grid;
        std::sort(ys.begin(), ys.end());
        const double step = ys[1] - ys[0];
        for (std::size_t i = 1; i < ys.size(); ++i)
            EXPECT_NEAR(ys[i] - ys[i - 1], step, 0.15) << i;
        EXPECT_LT(ys.front() - step, kPlotTop + 0.1) << "room for another gridline above";
        EXPECT_GT(ys.back() + step, kPlotBottom - 0.1) << "room for another gridline below";
        EXPECT_GE(ys.front(), kPlotTop - 0.05);
        EXPECT_LE(ys.back(), kPlotBottom + 0.05);

        // Every stop's dot lies inside the plot (the legend's are above it).
        std::size_t markers = 0;
        for (std::size_t at = svg.find("<circle", legendEnd); at != std::string::npos; at = svg.find("<circle", at + 1)) {
            const double cy = Attribute(svg, at, "cy");
            ++markers;
            EXPECT_GE(cy, kPlotTop);
            EXPECT_LE(cy, kPlotBottom);
        }
        // Where bars do not fit: every point of each trail.
        for (const char* name : {"trail-long", "trail-short"})
            for (const Point& p : PathPoints(PathOf(svg, name))) {
                ++markers;
                EXPECT_GE(p.y, kPlotTop - 0.05) << name;
                EXPECT_LE(p.y, kPlotBottom + 0.05) << name;
            }
        EXPECT_GT(markers, 0u);
    }
}

// Where bars are too narrow for candles and dots, the prices are one band
// of each column's range and the stops a trail a side, each point of it on
// a column of the band, never beside it; the trails are drawn first, so
// that the band covers what of them lies within the prices. A trail breaks
// where its side ends: a long trail never runs on into a short stop.
TEST_F(ChartTest, TrailsLieOnTheBandsColumnsBeneathIt)
{
    const std::size_t bars = 5000;
    const fs::path chart = Dir() / "chart.svg";
    const Outcome r = Host(Quoted(Write("walk.csv", WalkCsv(bars, 3))) + " --svg " + Quoted(chart));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string svg = Slurp(chart);
    const std::size_t bandAt = svg.find("class=\"price-band\"");
    ASSERT_NE(bandAt, std::string::npos);
    for (const char* name : {"trail-long", "trail-short"})
        EXPECT_LT(svg.find(std::string("class=\"") + name + "\""), bandAt) << name << " is drawn beneath the band";
    EXPECT_EQ(svg.find("<rect", bandAt), svg.find("<rect", svg.find("class=\"turns\""))) << "no bar beside the band";
    EXPECT_EQ(svg.find("<circle"), std::string::npos);

    // The band's columns: one M x a column, evenly spaced.
    const std::vector<Point> band = PathPoints(PathOf(svg, "price-band"));
    std::vector<double> columns;
    for (const Point& p : band)
        if (p.moved)
            columns.push_back(p.x);
    ASSERT_GT(columns.size(), 500u);
    ASSERT_LT(columns.size(), bars);
    const auto columnAt = [&](double x) {
        const auto near = std::lower_bound(columns.begin(), columns.end(), x - 0.06);
        EXPECT_TRUE(near != columns.end() && std::fabs(*near - x) < 0.06) << "a point beside the columns at x " << x;
        return static_cast<std::size_t>(near - columns.begin());
    };

    const std::vector<int> sides = Sides(Rows(r.out));
    const std::size_t perColumn = (bars + columns.size() - 1) / columns.size();
    for (const char* name : {"trail-long", "trail-short"}) {
        SCOPED_TRACE(name);
        const int side = std::string(name) == "trail-long" ? 1 : -1;
        const std::vector<Point> trail = PathPoints(PathOf(svg, name));
        ASSERT_GT(trail.size(), 100u);
        std::size_t joins = 0;
        for (std::size_t i = 0; i < trail.size(); ++i) {
            const std::size_t column = columnAt(trail[i].x);
            // Every bar of the column a point is in: one of them on this side.
            bool has = false;
            for (std::size_t b = column * perColumn; b < std::min(bars, (column + 1) * perColumn); ++b)
                has = has || sides[b] == side;
            EXPECT_TRUE(has) << "column " << column;
            if (i == 0 || trail[i].moved || trail[i].x == trail[i - 1].x)
                continue;
            // Joined to the column before: the leg runs on through the bars
            // between, none of them on the other side.
            ++joins;
            const std::size_t before = columnAt(trail[i - 1].x);
            EXPECT_EQ(before + 1, column);
            EXPECT_EQ(sides[column * perColumn - 1], side) << "joined across a turn at column " << column;
            EXPECT_EQ(sides[column * perColumn], side) << "joined across a turn at column " << column;
        }
        EXPECT_GT(joins, 50u);
    }
}

// --width and --height size the SVG and the PNG; --last N, or --from and
// --to (times as the file writes them), choose their bars: a dot a bar for
// each one shown, the latest of them tagged. The PNG is the SVG's picture,
// drawn in-process, at that size.
TEST_F(ChartTest, SizeAndWindowChooseWhatTheStaticChartsShow)
{
    const std::size_t bars = 400;
    const fs::path input = Write("walk.csv", WalkCsv(bars, 5));
    const std::vector<double> stops = LastColumn(Host(Quoted(input)).out);
    ASSERT_EQ(stops.size(), bars);
    struct Case {
        std::string args;
        std::size_t first, count; // the bars shown
        double width = 1200, height = 640;
    };
    // IsoDay(i) is bar i's date.
    const std::vector<Case> cases = {
        {"--last 120", bars - 120, 120},
        {"--last 100000 --width 2400", 0, bars, 2400},
        {"--from " + IsoDay(50) + " --to " + IsoDay(149), 50, 100},
        {"--from " + IsoDay(300), 300, 100},
        {"--to " + IsoDay(99) + " --width 800 --height 300", 0, 100, 800, 300},
        {"--from \"" + IsoDay(10) + " 12:00\" --to \"" + IsoDay(20) + " 00:00\"", 11, 10},
        {"--width 2000", 0, bars, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const fs::path chart = Dir() / "chart.svg";
        const fs::path picture = Dir() / "chart.png";
        const Outcome r = Host(Quoted(input) + " " + c.args + " --svg " + Quoted(chart) +
                               (SAR_HAVE_PNG ? " --png " + Quoted(picture) : std::string()));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string svg = Slurp(chart);
        EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                                std::to_string(static_cast<int>(c.width)) + "\" height=\"" +
                                std::to_string(static_cast<int>(c.height)) + "\"",
                            0),
                  0u)
            << svg.substr(0, 120);
        // A dot a bar shown, by side.
        std::size_t dots = 0;
        for (const char* group : {"stops-long", "stops-short"}) {
            const std::string body = Between(svg, std::string("class=\"") + group + "\"", "</g>");
            for (std::size_t at = body.find("<circle"); at != std::string::npos; at = body.find("<circle", at + 1))
                ++dots;
        }
        EXPECT_EQ(dots, c.count);
        const std::string priceBars = Between(svg, "<g class=\"price-bars\"", "</g>");
        std::size_t lines = 0;
        for (std::size_t at = priceBars.find("<line"); at != std::string::npos; at = priceBars.find("<line", at + 1))
            ++lines;
        EXPECT_EQ(lines, c.count);
        // The tag names the window's latest stop.
        const std::string tag = Between(svg, "fill=\"white\">stop ", ",");
        ASSERT_FALSE(tag.empty());
        EXPECT_NEAR(std::stod(tag), stops[c.first + c.count - 1], 1e-6) << tag;
        if (SAR_HAVE_PNG) {
            // A PNG of the chart's size: its signature, then IHDR's width and height.
            const std::string png = Slurp(picture);
            ASSERT_GT(png.size(), 24u);
            EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
            const auto be32 = [&](std::size_t at) {
                return (static_cast<unsigned>(static_cast<unsigned char>(png[at])) << 24) |
                       (static_cast<unsigned>(static_cast<unsigned char>(png[at + 1])) << 16) |
                       (static_cast<unsigned>(static_cast<unsigned char>(png[at + 2])) << 8) |
                       static_cast<unsigned>(static_cast<unsigned char>(png[at + 3]));
            };
            EXPECT_EQ(be32(16), static_cast<unsigned>(c.width));
            EXPECT_EQ(be32(20), static_cast<unsigned>(c.height));
        }
    }
}

// The static charts' options refused as a person may mistype them, each
// before any input is read, and a window that holds no bar.
TEST_F(ChartTest, StaticChartOptionsRefusedClearly)
{
    const fs::path input = Write("walk.csv", WalkCsv(50, 5));
    const std::string svg = " --svg " + Quoted(Dir() / "chart.svg");
    struct Case {
        std::string args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"--last 10", "--last sets what the --svg and --png charts show (not the --html page); add --svg FILE or "
                      "--png FILE"},
        {"--width 100" + svg, "--width 100: give a width in pixels from 480 to 8192"},
        {"--height 9000" + svg, "--height 9000: give a height in pixels from 240 to 8192"},
        {"--width 12.5" + svg, "--width 12.5: give a width in pixels from 480 to 8192"},
        {"--last 0" + svg, "--last 0: give a number of bars from 1 to 1000000000"},
        {"--last 5 --from 2000-01-02" + svg, "--last 5 and --from both choose the bars; give --last, or --from and --to"},
        {"--from yesterday" + svg, "--from yesterday: not a time plugin-host reads; write it as the file writes its "
                                   "times (2024-01-02, 2024-01-02 09:30, 1/2/2024 9:30 and the like)"},
        {"--from 2000-02-01 --to 2000-01-01" + svg, "--from 2000-02-01 is later than --to 2000-01-01"},
        {"--from 2030-01-01" + svg, "--from 2030-01-01: no bar at or after it, the chart would be empty"},
        {"--to 1999-01-01" + svg, "--to 1999-01-01: no bar at or before it, the chart would be empty"},
        {"--from \"2000-01-02 06:00\" --to \"2000-01-02 18:00\"" + svg,
         "--from 2000-01-02 06:00 --to 2000-01-02 18:00: no bar between them, the chart would be empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        fs::remove(Dir() / "chart.svg");
        const Outcome r = Host(Quoted(input) + " -o " + Quoted(Dir() / "out.csv") + " " + c.args);
        EXPECT_EQ(r.exitCode, 2);
        std::string err = r.err; // with LF line ends, as Windows writes CRLF
        err.erase(std::remove(err.begin(), err.end(), '\r'), err.end());
        EXPECT_EQ(err, "plugin-host: error: " + c.message + "\nRun with --help for more information.\n");
        EXPECT_FALSE(fs::exists(Dir() / "chart.svg"));
        EXPECT_FALSE(fs::exists(Dir() / "out.csv")) << "nothing written";
    }
    if (!SAR_HAVE_PNG) {
        // Built without librsvg: asked for a PNG, it says so.
        const Outcome r = Host(Quoted(input) + " --png " + Quoted(Dir() / "chart.png"));
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("built without librsvg, so it cannot write --png"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(Dir() / "chart.png"));
    }
}

// Prices grouped by thousands, as Investing.com and European exports write
// them, are shown at their own decimals, as the same prices ungrouped are.
TEST_F(ChartTest, GroupedPricesKeepTheirDecimals)
{
    std::string grouped = "\"Date\",\"Price\",\"Open\",\"High\",\"Low\"\n";
    std::string comma = "Date;Open;High;Low;Close\n";
    std::string plain = comma;
    std::size_t i = 0;
    const auto text = [](double v, bool group, char point) {
        char digits[64];
        std::snprintf(digits, sizeof digits, "%.2f", v);
        const std::string whole(digits, static_cast<std::size_t>(std::strchr(digits, '.') - digits));
        std::string out;
        for (std::size_t k = 0; k < whole.size(); ++k) {
            if (group && k > 0 && (whole.size() - k) % 3 == 0)
                out += point == '.' ? ',' : '.';
            out += whole[k];
        }
        return out + point + (std::strchr(digits, '.') + 1);
    };
    for (const auto& b : PriceWalk(80, 4)) {
        const double h = b.high * 30, l = b.low * 30, o = (h + l) / 2, c = l + (h - l) / 3;
        const std::string day = IsoDay(i++);
        grouped += "\"" + day + "\",\"" + text(c, true, '.') + "\",\"" + text(o, true, '.') + "\",\"" +
                   text(h, true, '.') + "\",\"" + text(l, true, '.') + "\"\n";
        comma += day + ";" + text(o, true, ',') + ";" + text(h, true, ',') + ";" + text(l, true, ',') + ";" +
                 text(c, true, ',') + "\n";
        plain += day + ";" + text(o, false, ',') + ";" + text(h, false, ',') + ";" + text(l, false, ',') + ";" +
                 text(c, false, ',') + "\n";
    }
    ASSERT_NE(grouped.find(",\"3,"), std::string::npos) << "prices past a thousand";
    // The latest bar's tags, as drawn.
    const auto tags = [&](const std::string& name, const std::string& csv, const std::string& args) {
        const fs::path chart = Dir() / (name + ".svg");
        const Outcome r = Host(args + Quoted(Write(name + ".csv", csv)) + " --svg " + Quoted(chart));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const std::string svg = Slurp(chart);
        return Between(svg, "fill=\"white\">stop ", "<") + " | " + Between(svg, ">close ", "<");
    };
    const std::string expected = tags("plain", plain, "--decimal-comma ");
    EXPECT_NE(expected.find('.'), std::string::npos);
    EXPECT_EQ(expected.size() - expected.find_last_of('.'), 3u) << expected; // two decimals
    EXPECT_EQ(tags("grouped", grouped, ""), expected);
    EXPECT_EQ(tags("comma", comma, "--decimal-comma "), expected);
}

// A file name too long for the title is shortened in its middle; the
// study, the name's start and end and the inputs show whole.
TEST_F(ChartTest, LongFileNameShortenedInTheTitle)
{
    const std::string name = "US_Market_WEEKLY_Momentum_Review_Daily_Prices_for_the_Portfolio_Committee_Meeting_FINAL_v2.csv";
    const fs::path chart = Dir() / "chart.svg";
    const Outcome r = Host("--param 0.025 --param 0.25 " + Quoted(Write(name, WalkCsv(40))) + " --svg " + Quoted(chart));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string title = Between(Slurp(chart), "font-size=\"16\">", "</text>");
    EXPECT_EQ(title.rfind("ParabolicSAR on US_Market_WEEKLY_", 0), 0u) << title;
    EXPECT_NE(title.find("\u2026"), std::string::npos) << title;
    const std::string end = "_Meeting_FINAL_v2.csv (acceleration 0.025, maximum 0.25)";
    EXPECT_EQ(title.compare(title.size() - std::min(title.size(), end.size()), end.size(), end), 0) << title;
    EXPECT_LT(title.size(), name.size() + 36) << title;
}

// A file name with markup in it: the SVG stays well-formed XML, and the
// page's title and heading show the name as it is.
TEST_F(ChartTest, MarkupInTheFileName)
{
#if defined(_WIN32)
    const std::string name = "R&D 'draft'.csv"; // Windows allows no < or > in a name
    const std::string escaped = "R&amp;D &#39;draft&#39;.csv";
#else
    const std::string name = "R&D <draft> 'v2'.csv";
    const std::string escaped = "R&amp;D &lt;draft&gt; &#39;v2&#39;.csv";
#endif
    const fs::path input = Write(name, WalkCsv(40));
    const fs::path chart = Dir() / "chart.svg";
    const fs::path page = Dir() / "chart.html";
    const Outcome r = Host(Quoted(input) + " --svg " + Quoted(chart) + (HtmlCharts() ? " --html " + Quoted(page) : std::string()));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string svg = Slurp(chart);
    EXPECT_NE(svg.find(">ParabolicSAR on " + escaped + " (no inputs passed"), std::string::npos) << svg.substr(0, 600);
    if (HtmlCharts()) {
        const std::string html = Slurp(page);
        EXPECT_EQ(Between(html, "<title>", "</title>"), "ParabolicSAR on " + escaped + " (no inputs passed: the plug-in&#39;s defaults)");
        EXPECT_EQ(Between(html, "<h1>", "</h1>"), "ParabolicSAR on " + escaped + " (no inputs passed: the plug-in&#39;s defaults)");
    }
#if defined(_WIN32)
    const std::string xmllint; // the build machine's xmllint does not run here
#else
    const std::string xmllint = SAR_XMLLINT;
#endif
    if (xmllint.empty())
        GTEST_SKIP() << "no XML parser here (xmllint, from libxml2-utils): the SVG was not parsed";
    const fs::path err = Dir() / "xmllint.txt";
    const int status = std::system(("\"" + xmllint + "\" --noout " + Quoted(chart) + " 2> " + Quoted(err)).c_str());
    EXPECT_EQ(status, 0) << Slurp(err);
}

// Bars less than a second apart: the page's times (whole seconds, as its
// library takes them) still rise strictly, and the stops and turns keep to
// the bars' times.
TEST_F(ChartTest, PageTimesRiseStrictly)
{
    if (!HtmlCharts())
        GTEST_SKIP() << "plugin-host was built without the chart library (script/bootstrap fetches it)";
    struct Case {
        const char* what;
        std::string text;
    };
    std::string subSecond = "Date,High,Low\n";
    std::string milliseconds = "time,High,Low\n";
    const auto walk = PriceWalk(60, 4);
    for (std::size_t i = 0; i < walk.size(); ++i) {
        char row[96];
        std::snprintf(row, sizeof row, "2024-01-02 09:30:%02zu.%03zu,%.17g,%.17g\n", i / 4, (i % 4) * 250, walk[i].high,
                      walk[i].low);
        subSecond += row;
        std::snprintf(row, sizeof row, "%llu,%.17g,%.17g\n", 1704187800000ULL + 100ULL * i, walk[i].high, walk[i].low);
        milliseconds += row;
    }
    for (const Case& c : {Case{"quarter seconds", subSecond}, Case{"epoch milliseconds 100 ms apart", milliseconds}}) {
        SCOPED_TRACE(c.what);
        const fs::path page = Dir() / "chart.html";
        const Outcome r = Host(Quoted(Write("in.csv", c.text)) + " --html " + Quoted(page));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string html = Slurp(page);
        const auto bars = PageArray(html, "bars");
        ASSERT_EQ(bars.size(), walk.size());
        std::vector<double> times;
        for (std::size_t i = 0; i < bars.size(); ++i) {
            times.push_back(bars[i].at(0));
            if (i > 0) {
                EXPECT_GT(bars[i][0], bars[i - 1][0]) << i;
            }
        }
        for (const std::string& series : {std::string("stops"), std::string("turns")}) {
            const auto rows = PageArray(html, series);
            EXPECT_FALSE(rows.empty()) << series;
            for (const auto& row : rows)
                EXPECT_TRUE(std::binary_search(times.begin(), times.end(), row.at(0))) << series << " " << row.at(0);
        }
    }
}

// Each stop on the side the study holds it: the charts read the position
// from the record, as --state writes it, so they never disagree. Here the
// second bar turns short (its low within the study's tolerance of the long
// stop) and its stop, the long trend's highest high, lies inside the bar,
// below its middle: by its place in the bar alone it would read long.
TEST_F(ChartTest, EachStopOnTheSideTheStudyHoldsIt)
{
    const std::string prices = "Date,Open,High,Low,Close\n"
                               "2024-01-01,1.000000000,1.000000016,0.999999986,1.000000002\n"
                               "2024-01-02,1.000000002,1.000000051,0.999999990,1.000000023\n";
    const fs::path input = Write("tolerance.csv", prices);
    for (const char* mode : {"batch", "live"}) {
        SCOPED_TRACE(mode);
        const fs::path chart = Dir() / (std::string(mode) + ".svg");
        const fs::path page = Dir() / (std::string(mode) + ".html");
        const Outcome r = Host(Quoted(input) + " --mode " + mode + " --state --svg " + Quoted(chart) +
                               (HtmlCharts() ? " --html " + Quoted(page) : std::string()));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Position is the seventh field, the stop the sixth.
        std::vector<int> positions;
        std::istringstream lines(r.out);
        std::string line;
        std::getline(lines, line);
        while (std::getline(lines, line)) {
            std::vector<std::string> fields;
            std::istringstream row(line);
            for (std::string field; std::getline(row, field, ',');)
                fields.push_back(field);
            ASSERT_EQ(fields.size(), 11u) << line;
            positions.push_back(std::stoi(fields[6]));
        }
        ASSERT_EQ(positions, (std::vector<int>{1, -1}));
        const std::vector<Row> rows = {{1.000000016, 0.999999986, 0.999999986}, {1.000000051, 0.999999990, 1.000000016}};
        ASSERT_EQ(Sides(rows), (std::vector<int>{1, 1})) << "the bar's middle would call both stops long";

        // The SVG: one dot a side, the latest stop tagged short.
        const std::string svg = Slurp(chart);
        const std::string longDots = Between(svg, "<g class=\"stops-long\"", "</g>");
        const std::string shortDots = Between(svg, "<g class=\"stops-short\"", "</g>");
        std::size_t longs = 0, shorts = 0;
        for (std::size_t at = longDots.find("<circle"); at != std::string::npos; at = longDots.find("<circle", at + 1))
            ++longs;
        for (std::size_t at = shortDots.find("<circle"); at != std::string::npos; at = shortDots.find("<circle", at + 1))
            ++shorts;
        EXPECT_EQ(longs, 1u);
        EXPECT_EQ(shorts, 1u);
        EXPECT_NE(svg.find(", short</text>"), std::string::npos) << Between(svg, "<g class=\"edge-tags\">", "</g>");
        EXPECT_NE(svg.find("<g class=\"turns\">\n<path"), std::string::npos) << "the turn is marked";

        if (HtmlCharts()) {
            std::vector<int> pageSides;
            for (const auto& s : PageArray(Slurp(page), "stops"))
                pageSides.push_back(static_cast<int>(s.at(2)));
            EXPECT_EQ(pageSides, positions);
            const auto turns = PageArray(Slurp(page), "turns");
            ASSERT_EQ(turns.size(), 1u);
            EXPECT_EQ(turns[0].at(1), -1.0);
        }
    }
}

} // namespace
