// The charts' own rules on the chart's data, in-process: the precision the
// prices are shown with (from the texts as written, else the values), the
// bars' times, and the static chart's title, cut between characters (never
// inside one), the study and the inputs whole, the name made safe for
// markup.

#include "runner/chart/ChartData.h"
#include "runner/chart/svg/SvgChart.h"
#include "runner/chart/svg/SvgTitle.h"
#include "runner/text/Text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<CBarRecord> Bars(const std::vector<double>& highs, double step = 1.0)
{
    std::vector<CBarRecord> bars;
    for (std::size_t i = 0; i < highs.size(); ++i) {
        CBarRecord b;
        b.m_dateTime = 45000.0 + step * static_cast<double>(i);
        b.m_high = highs[i];
        b.m_low = highs[i] - 1.0;
        b.m_open = b.m_close = highs[i] - 0.5;
        bars.push_back(b);
    }
    return bars;
}

// Decimals from the prices as written (trailing zeros count: 1.50 is
// written to cents), at most eight; prices too small for that by their
// significant digits; a decimal comma read as the mark; a float written
// out past what it holds as the float was.
TEST(PricePrecision, FromThePricesAsWritten)
{
    struct Case {
        const char* what;
        std::vector<std::vector<std::string>> rows; // Open, High, Low, Close as written
        char mark;
        int decimals;
        int significant;
        double value;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {"cents", {{"1.50", "2.00", "1.00", "1.25"}}, '.', 2, 0, 1.5, "1.50"},
        {"the most any price has", {{"1.5", "2", "1", "1.125"}}, '.', 3, 0, 1.5, "1.500"},
        {"whole numbers", {{"150", "200", "100", "125"}}, '.', 0, 0, 150.4, "150"},
        {"thousands grouped", {{"2,668.60", "2,670.00", "2,660.10", "2,665.55"}}, '.', 2, 0, 2668.6, "2668.60"},
        {"a decimal comma", {{"1,5", "2,25", "1", "1,5"}}, ',', 2, 0, 1.5, "1.50"},
        {"eight decimals", {{"0.12345678", "0.2", "0.1", "0.1"}}, '.', 8, 0, 0.125, "0.12500000"},
        {"nine decimals of a large price: eight", {{"12345678.123456789", "12345679", "12345677", "12345678"}}, '.', 8,
         0, 12345678.5, "12345678.50000000"},
        {"nine decimals of a tiny price: significant digits", {{"0.000012345", "0.00002", "0.00001", "0.00001"}}, '.', 0,
         5, 0.000012345, "1.2345e-05"},
        {"single precision, eight digits", {{"247.50000", "247.6", "247.4", "247.5"}}, '.', 1, 0, 247.5, "247.5"},
        {"single precision written long", {{"268.549988", "268.600006", "268.5", "268.55"}}, '.', 2, 0, 268.55, "268.55"},
        // Digits past what a float holds, but no float's: as written, to eight.
        {"nine decimals beside a whole number", {{"1.000000023", "1.000000023", "1.000000023", "1.000000023"}}, '.', 8,
         0, 1.000000023, "1.00000002"},
        {"eight digits beside a whole number", {{"2.0000001", "2.0000001", "2.0000001", "2.0000001"}}, '.', 7, 0,
         2.0000001, "2.0000001"},
        {"an exponent", {{"1.2e-05", "2e-05", "1e-05", "1e-05"}}, '.', 6, 0, 0.0000125, "0.000013"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PriceLayout layout;
        layout.header = {"Open", "High", "Low", "Close"};
        layout.delimiter = ';';
        layout.decimalComma = c.mark == ',';
        for (std::size_t k = 0; k < 4; ++k)
            layout.columns[static_cast<std::size_t>(k == 0 ? Column::Open : k == 1 ? Column::High : k == 2 ? Column::Low : Column::Close)] = k;
        PriceTexts texts;
        std::vector<CBarRecord> bars;
        for (const auto& row : c.rows) {
            const std::vector<std::string_view> fields(row.begin(), row.end());
            texts.Add(layout, fields);
            // The values the texts write.
            double v[4];
            for (std::size_t k = 0; k < 4; ++k) {
                std::string plain;
                for (const char ch : row[k])
                    if (ch == c.mark)
                        plain += '.';
                    else if (ch != ',' && ch != '.')
                        plain += ch;
                    else if (c.mark == ',' && ch == '.')
                        continue;
                ParseFinite(plain, v[k]);
            }
            CBarRecord b = Bars({2.0})[0];
            b.m_open = v[0];
            b.m_high = v[1];
            b.m_low = v[2];
            b.m_close = v[3];
            bars.push_back(b);
        }
        const std::vector<PlotSeries> plots;
        ChartInput input{bars, plots, {}, true, true, true, &texts};
        const PricePrecision precision(input);
        EXPECT_EQ(precision.Decimals(), c.decimals);
        EXPECT_EQ(precision.Significant(), c.significant);
        EXPECT_EQ(precision.Format(c.value), c.shown);
    }
    // Without texts, from each value's shortest form.
    const std::vector<CBarRecord> bars = Bars({101.25, 102.5});
    const std::vector<PlotSeries> plots;
    ChartInput input{bars, plots, {}, true, true, true};
    EXPECT_EQ(PricePrecision(input).Decimals(), 2);
}

// Times a chart draws from: microseconds since 1970, before it too; bars a
// day or more apart are not intraday, a median step under half a day is.
TEST(ChartTimes, MicrosecondsAndIntraday)
{
    std::vector<CBarRecord> bars = Bars({1, 2, 3});
    bars[0].m_dateTime = 25568.75; // 1969-12-31 18:00
    bars[1].m_dateTime = 25569.0;  // 1970-01-01
    bars[2].m_dateTime = 45293.5;  // 2024-01-02 12:00
    EXPECT_EQ(ChartTimes(bars), (std::vector<long long>{-21600000000, 0, 1704196800000000}));
    const long long day = 86400000000;
    EXPECT_FALSE(IsIntraday({0, day, 2 * day, 3 * day}));
    EXPECT_TRUE(IsIntraday({0, day / 2 - 1, day - 2, 3 * day / 2}));
    EXPECT_FALSE(IsIntraday({0, day / 2, day, 3 * day / 2}));
    EXPECT_TRUE(IsIntraday({0, 60000000, 120000000, day}));
    // The typical step, not the first: days after a first minute, minutes
    // after a weekend.
    EXPECT_FALSE(IsIntraday({0, 60000000, day, 2 * day, 3 * day}));
    EXPECT_TRUE(IsIntraday({0, 3 * day, 3 * day + 60000000, 3 * day + 120000000, 3 * day + 180000000}));
    // Two bars tell as many.
    EXPECT_TRUE(IsIntraday({0, 60000000}));
    EXPECT_FALSE(IsIntraday({0, day}));
    EXPECT_FALSE(IsIntraday({0}));
}

// Bars a microsecond apart, which the rounding to whole milliseconds takes
// to one time, still rise strictly: the page refuses a time that does not.
TEST(ChartTimes, RiseStrictlyWhereTheRoundingMeetsThem)
{
    std::vector<CBarRecord> bars = Bars({1, 2, 3, 4});
    const double microsecond = 1.0 / 86400e6;
    bars[0].m_dateTime = 45293.5; // 2024-01-02 12:00
    bars[1].m_dateTime = 45293.5 + microsecond;
    bars[2].m_dateTime = 45293.5 + 2 * microsecond;
    bars[3].m_dateTime = 45293.5 + 1000 * microsecond;
    const long long noon = 1704196800000000;
    EXPECT_EQ(ChartTimes(bars), (std::vector<long long>{noon, noon + 1, noon + 2, noon + 1000}));
}

// The title as the SVG writes it: the text of its 16-pixel element.
std::string SvgTitle(const ChartTitle& title, double width)
{
    const std::vector<CBarRecord> bars = Bars({10, 11, 12, 11, 10});
    std::vector<PlotSeries> plots = {{"ParCl", {8, 8.5, 9, 13, 12.5}, {1, 1, 1, 1, 1}}};
    ChartInput input{bars, plots, title, true, true, true};
    ChartView view;
    view.width = width;
    std::ostringstream out;
    WriteSvgChart(out, input, view);
    const std::string svg = out.str();
    const std::string mark = "font-size=\"16\">";
    const std::size_t at = svg.find(mark);
    if (at == std::string::npos)
        return "no title";
    const std::size_t begin = at + mark.size();
    return svg.substr(begin, svg.find("</text>", begin) - begin);
}

bool WellFormed(std::string_view text)
{
    while (!text.empty()) {
        const Utf8Char c = NextUtf8(text);
        if (c.code == kNotUtf8)
            return false;
        text.remove_prefix(c.size);
    }
    return true;
}

// A name too long for the chart is cut in its middle, between characters
// of any length; the study and the inputs stay whole.
TEST(SvgTitle, ALongNameIsCutBetweenCharacters)
{
    const std::string rest = " (inputs 0.02, 0.2)";
    for (const std::string piece : {"é", "日", "😀", "a", "aé日😀"}) {
        SCOPED_TRACE(piece);
        std::string name;
        for (int i = 0; i < 200; ++i)
            name += piece;
        name += ".csv";
        const std::string title = SvgTitle({"ParabolicSAR on ", name, rest}, 600);
        EXPECT_TRUE(WellFormed(title)) << title;
        EXPECT_EQ(title.find("\xef\xbf\xbd"), std::string::npos) << "a character cut: " << title;
        EXPECT_EQ(title.rfind("ParabolicSAR on ", 0), 0u) << title;
        EXPECT_NE(title.find("\u2026"), std::string::npos) << title;
        ASSERT_GE(title.size(), rest.size());
        EXPECT_EQ(title.substr(title.size() - rest.size()), rest) << title;
        EXPECT_NE(title.find(".csv" + rest), std::string::npos) << title;
        EXPECT_LT(title.size(), name.size());
    }
    // One that fits is whole.
    EXPECT_EQ(SvgTitle({"ParabolicSAR on ", "prices.csv", rest}, 1200), "ParabolicSAR on prices.csv" + rest);
}

// A title exactly as wide as the room is whole; one wider is cut to the
// longest that fits: within a character's width (an em) of the room.
TEST(SvgTitle, TheLongestTitleThatFits)
{
    const ChartTitle title{"ParabolicSAR on ", "daily prices of a long-named fund, 2008 to 2024.csv",
                           " (inputs 0.02, 0.2)"};
    const double whole = TitleWidth(title.Whole());
    EXPECT_EQ(FittedTitle(title, whole), title.Whole());
    for (const double room : {whole - 0.5, whole - 16, whole - 100, whole - 300}) {
        SCOPED_TRACE(room);
        const std::string fitted = FittedTitle(title, room);
        EXPECT_NE(fitted, title.Whole());
        EXPECT_NE(fitted.find("\u2026"), std::string::npos) << fitted;
        EXPECT_LE(TitleWidth(fitted), room) << fitted;
        EXPECT_GT(TitleWidth(fitted), room - 16.0) << fitted;
    }
}

// The name in markup: what XML may not hold replaced, markup escaped.
TEST(SvgTitle, TheNameIsSafeInMarkup)
{
    const std::string r = "\xef\xbf\xbd";
    EXPECT_EQ(SvgTitle({"ParabolicSAR on ", "caf\xe9 <&>.csv", ""}, 1200), "ParabolicSAR on caf" + r + " &lt;&amp;&gt;.csv");
    EXPECT_EQ(SvgTitle({"ParabolicSAR on ", "a\x7f\x01\xef\xbf\xbe\xf0\x9f\xbf\xbf.csv", ""}, 1200),
              "ParabolicSAR on a" + r + r + r + r + ".csv");
}

} // namespace
