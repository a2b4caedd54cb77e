// The interactive page's data rules, in-process: how its times read (the
// form the finest bar needs, before 1970 too, and the chart library's
// seconds), the step of its price axis and the integer digits of its
// prices, its points (older bars joined on a long history, and the prices a
// joined point keeps), its strings.

#include "runner/chart/ChartData.h"
#include "runner/chart/page/PageData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr long long kSecond = 1000000;
constexpr long long kMinute = 60 * kSecond;
constexpr long long kDay = 24 * 60 * kMinute;
constexpr long long k2024 = 19723 * kDay; // 2024-01-01

// The form of the finest time decides every time's text.
TEST(PageTimes, TheFormTheFinestBarNeeds)
{
    struct Case {
        const char* what;
        std::vector<long long> times;
        bool timeOfDay;
        int secondDigits;
        const char* first; // the first time's text in that form
    };
    const std::vector<Case> cases = {
        {"days", {k2024, k2024 + kDay}, false, -1, "2024-01-01"},
        {"no bars", {}, false, -1, nullptr},
        {"minutes", {k2024, k2024 + 9 * 60 * kMinute + 30 * kMinute}, true, -1, "2024-01-01 00:00"},
        {"one bar on a second", {k2024, k2024 + kMinute, k2024 + kMinute + kSecond}, true, 0, "2024-01-01 00:00:00"},
        {"milliseconds", {k2024 + 250 * 1000, k2024 + kSecond}, true, 3, "2024-01-01 00:00:00.250"},
        {"microseconds", {k2024 + 1, k2024 + 1000}, true, 6, "2024-01-01 00:00:00.000001"},
        {"a day before 1970", {-kDay, 0}, false, -1, "1969-12-31"},
        {"a minute before 1970", {-kMinute, 0}, true, -1, "1969-12-31 23:59"},
        {"half a second before 1970", {-kSecond / 2, 0}, true, 3, "1969-12-31 23:59:59.500"},
        {"the last microsecond of a day", {k2024 - 1}, true, 6, "2023-12-31 23:59:59.999999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TimeForm form = TimeFormOf(c.times);
        EXPECT_EQ(form.timeOfDay, c.timeOfDay);
        EXPECT_EQ(form.secondDigits, c.secondDigits);
        if (c.first != nullptr) {
            EXPECT_EQ(TimeText(c.times[0], form), c.first);
        }
    }
}

// The chart library's times: Unix seconds, with the fraction a sub-second
// bar needs and no more, rising as the bars do (before 1970 too); or the
// bar's number.
TEST(PageTimes, TheLibrarysSeconds)
{
    const std::vector<long long> micros = {k2024,       k2024 + kSecond / 4, -3 * kSecond / 2, -kSecond,
                                           -kSecond / 2, -1,                  0,                kSecond / 8};
    const std::vector<std::string> expected = {"1704067200", "1704067200.25", "-1.5", "-1",
                                               "-0.5",       "-0.000001",     "0",    "0.125"};
    for (std::size_t i = 0; i < micros.size(); ++i)
        EXPECT_EQ(LibraryTime(micros, true, i), expected[i]) << micros[i] << " us";
    for (std::size_t i = 2; i + 1 < micros.size(); ++i)
        EXPECT_LT(std::stod(LibraryTime(micros, true, i)), std::stod(LibraryTime(micros, true, i + 1)));
    EXPECT_EQ(LibraryTime(micros, false, 5), "5");
}

// The axis's smallest step is the data's last decimal: of the largest high
// where prices are written in significant digits.
TEST(PagePrices, TheStepIsTheDatasLastDecimal)
{
    struct Case {
        const char* what;
        PricePrecision precision;
        std::vector<double> highs;
        double step;
    };
    const std::vector<Case> cases = {
        {"cents", {2, 0}, {101.25}, 0.01},
        {"whole numbers", {0, 0}, {1500}, 1.0},
        {"five decimals", {5, 0}, {1.09416}, 1e-5},
        {"eight decimals", {8, 0}, {0.5}, 1e-8},
        {"five significant digits of a tiny price", {0, 5}, {1.09416e-05, 0.9e-05}, 1e-9},
        {"the largest high's digits", {0, 3}, {0.5e-6, 2.5e-6}, 1e-8},
        {"no price above zero", {0, 5}, {0.0}, 1e-12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<CBarRecord> bars;
        for (const double h : c.highs) {
            CBarRecord b{};
            b.m_high = h;
            b.m_low = h / 2;
            bars.push_back(b);
        }
        EXPECT_DOUBLE_EQ(PriceStep(bars, c.precision), c.step);
    }
}

// The digits of the largest price's integer part, high or low (at least
// one): the page writes a price in significant digits with them.
TEST(PagePrices, TheIntegerDigitsOfTheLargestPrice)
{
    struct Case {
        const char* what;
        std::vector<double> highs, lows;
        int digits;
    };
    const std::vector<Case> cases = {
        {"no bars", {}, {}, 1},
        {"under one", {0.5}, {0.25}, 1},
        {"just under ten", {9.99}, {9.5}, 1},
        {"ten", {10}, {9.5}, 2},
        {"just under a hundred", {99.99}, {99}, 2},
        {"a hundred", {100}, {99}, 3},
        {"the largest of the bars", {12, 1250.5, 300}, {11, 1200, 290}, 4},
        {"a low further from zero than any high", {5}, {-250}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<CBarRecord> bars;
        for (std::size_t i = 0; i < c.highs.size(); ++i) {
            CBarRecord b{};
            b.m_high = c.highs[i];
            b.m_low = c.lows[i];
            bars.push_back(b);
        }
        EXPECT_EQ(IntegerDigits(bars), c.digits);
    }
}

// Up to kMaxPoints bars, one point a bar; past that the latest kFullBars
// one by one and the older joined, each point as many bars as the others
// but the first, which takes what is left; every bar in one point, in
// order, and never more than kMaxPoints points.
TEST(PagePoints, OlderBarsJoinedPastTheLimit)
{
    struct Case {
        std::size_t bars;
        std::size_t coarse, joined, firstJoined;
    };
    const std::vector<Case> cases = {
        {0, 0, 1, 1},
        {1, 0, 1, 1},
        {kMaxPoints, 0, 1, 1},
        {kMaxPoints + 1, 75001, 2, 1},
        {kMaxPoints + 2, 75001, 2, 2},
        {2 * kMaxPoints, 116667, 3, 2},
        {5000000, 150000, 33, 33},
        {5000001, 145589, 34, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bars);
        const PagePoints points(c.bars);
        EXPECT_EQ(points.coarse, c.coarse);
        if (c.coarse == 0) {
            EXPECT_EQ(points.Count(), c.bars);
            continue;
        }
        EXPECT_EQ(points.joined, c.joined);
        EXPECT_EQ(points.firstJoined, c.firstJoined);
        EXPECT_EQ(points.old, c.bars - kFullBars);
        EXPECT_LE(points.Count(), kMaxPoints);
        EXPECT_EQ(points.Begin(0), 0u);
        EXPECT_EQ(points.End(0), c.firstJoined);
        for (std::size_t p = 1; p < points.Count(); ++p) {
            ASSERT_EQ(points.Begin(p), points.End(p - 1)) << "point " << p;
            ASSERT_EQ(points.End(p) - points.Begin(p), p < points.coarse ? c.joined : 1u) << "point " << p;
        }
        EXPECT_EQ(points.End(points.Count() - 1), c.bars);
        EXPECT_EQ(points.Begin(points.coarse), points.old);
    }
}

// A joined point: its first bar's open, the highest high, the lowest low,
// its last bar's close; a single bar's own prices.
TEST(PagePoints, TheJoinedPointsPrices)
{
    const double prices[][4] = {{10, 12, 9, 11}, {11, 15, 10, 14}, {14, 14.5, 8, 9}, {9, 10, 8.5, 9.5}};
    std::vector<CBarRecord> bars;
    for (const auto& p : prices) {
        CBarRecord b{};
        b.m_open = p[0];
        b.m_high = p[1];
        b.m_low = p[2];
        b.m_close = p[3];
        bars.push_back(b);
    }
    struct Case {
        std::size_t begin, end;
        double open, high, low, close;
    };
    const std::vector<Case> cases = {
        {0, 4, 10, 15, 8, 9.5}, {1, 3, 11, 15, 8, 9}, {2, 4, 14, 14.5, 8, 9.5}, {3, 4, 9, 10, 8.5, 9.5},
        {0, 1, 10, 12, 9, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.begin) + " to " + std::to_string(c.end));
        const PointPrices p = PointPricesOf(bars, c.begin, c.end);
        EXPECT_EQ(p.open, c.open);
        EXPECT_EQ(p.high, c.high);
        EXPECT_EQ(p.low, c.low);
        EXPECT_EQ(p.close, c.close);
    }
}

// Text in a script element: what could end the element, or the string, or
// start markup, escaped; the rest, UTF-8 too, as it is.
TEST(PageStrings, SafeInAScriptElement)
{
    EXPECT_EQ(JsString("AAPL"), "\"AAPL\"");
    EXPECT_EQ(JsString("</script><!--"), "\"\\u003c/script\\u003e\\u003c!--\"");
    EXPECT_EQ(JsString("a\"b\\c&d"), "\"a\\u0022b\\u005cc\\u0026d\"");
    EXPECT_EQ(JsString("tab\tline\nend\x1f"), "\"tab\\u0009line\\u000aend\\u001f\"");
    EXPECT_EQ(JsString("caf\xc3\xa9 1,5"), "\"caf\xc3\xa9 1,5\"");
}

} // namespace
