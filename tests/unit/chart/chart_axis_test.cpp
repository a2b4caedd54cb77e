// The charts' time axis on spans from seconds to a decade, and the charts'
// reading of the data's own precision.

#include "runner/chart/ChartData.h"
#include "runner/chart/TimeAxis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr long long kSecond = 1000000;
constexpr long long kMinute = 60 * kSecond;
constexpr long long kHour = 60 * kMinute;
constexpr long long kDay = 24 * kHour;

// Days since 1970-01-01 of a civil date (Howard Hinnant's days_from_civil).
long long DaysFrom(int y, unsigned m, unsigned d)
{
    y -= m <= 2 ? 1 : 0;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

long long At(int y, unsigned m, unsigned d, int hour = 0, int minute = 0)
{
    return DaysFrom(y, m, d) * kDay + hour * kHour + minute * kMinute;
}

bool Weekday(long long day) { return (day + 3) % 7 < 5; } // 1970-01-01 was a Thursday

// Bars of `step` within the sessions [open, close) of each weekday (or of
// every day when `everyDay`), from `start`, `count` of them.
std::vector<long long> Sessions(long long start, std::size_t count, long long step, long long open, long long close,
                                bool everyDay = false)
{
    std::vector<long long> times;
    for (long long day = start / kDay; times.size() < count; ++day) {
        if (!everyDay && !Weekday(day))
            continue;
        for (long long t = day * kDay + open; t < day * kDay + close && times.size() < count; t += step)
            if (t >= start)
                times.push_back(t);
    }
    return times;
}

// The plot as the SVG lays it out: columns of at least three pixels.
constexpr double kPlotWidth = 974.0;

std::vector<AxisTick> Axis(const std::vector<long long>& times, double width = kPlotWidth)
{
    const auto maxColumns = static_cast<std::size_t>(width / 3.0);
    const std::size_t perColumn = times.size() <= maxColumns ? 1 : (times.size() + maxColumns - 1) / maxColumns;
    const std::size_t columns = (times.size() + perColumn - 1) / perColumn;
    return TimeAxisTicks(times, perColumn, width / static_cast<double>(columns));
}

// What a reader makes of the labels, left to right: each label sets the
// fields it names and clears the smaller ones ("2025" is Jan 1, "Feb" the
// 1st, "Jan 3" its midnight, "12:00" a time on the day named last), so the
// times they name must rise strictly: no label repeats another's time, none
// is out of order.
struct Reading {
    int year = 0;
    int month = 0;
    int day = 0;
    long long ms = 0;
    auto Key() const { return std::array<long long, 4>{year, month, day, ms}; }
};

int MonthOf(const std::string& name)
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int m = 0; m < 12; ++m)
        if (name == months[m])
            return m + 1;
    return 0;
}

bool Read(const std::string& label, Reading& r)
{
    char month[8] = {};
    int a = 0, b = 0, c = 0, h = 0, mi = 0, s = 0, ms = 0;
    const auto time = [&](const char* text) {
        h = mi = s = ms = 0;
        const int got = std::sscanf(text, "%d:%d:%d.%d", &h, &mi, &s, &ms);
        r.ms = ((h * 60LL + mi) * 60 + s) * 1000 + ms;
        return got >= 2;
    };
    if (std::sscanf(label.c_str(), "%d%n", &a, &c) == 1 && c == static_cast<int>(label.size()) && a > 999) {
        r = {a, 1, 1, 0}; // a year
        return true;
    }
    if (std::sscanf(label.c_str(), "%3s %d, %d", month, &a, &b) == 3 && MonthOf(month)) {
        r = {b, MonthOf(month), a, 0}; // "Jun 1, 2023"
        return true;
    }
    if (std::sscanf(label.c_str(), "%3s %d%n", month, &a, &c) == 2 && MonthOf(month)) {
        if (c == static_cast<int>(label.size()) && a > 31) {
            r = {a, MonthOf(month), 1, 0}; // "Jun 2023"
            return true;
        }
        r.month = MonthOf(month);
        r.day = a;
        r.ms = 0;
        return c == static_cast<int>(label.size()) || time(label.c_str() + c + 1); // "Jan 2" or "Jan 2 09:30"
    }
    if (MonthOf(label)) {
        r.month = MonthOf(label);
        r.day = 1;
        r.ms = 0;
        return true;
    }
    return time(label.c_str());
}

void ExpectReadable(const std::vector<AxisTick>& ticks, double width, double slot)
{
    ASSERT_FALSE(ticks.empty());
    EXPECT_LE(static_cast<double>(ticks.size()), width / kAxisLabelSpacing + 1.0);
    Reading r;
    std::array<long long, 4> last{};
    for (std::size_t k = 0; k < ticks.size(); ++k) {
        SCOPED_TRACE(ticks[k].label);
        ASSERT_TRUE(Read(ticks[k].label, r));
        if (k > 0) {
            EXPECT_GT(r.Key(), last);
            EXPECT_GT(ticks[k].column, ticks[k - 1].column);
            // Apart by the spacing, and their texts 8 px apart at least:
            // closer, two labels read as one.
            const double x0 = slot * static_cast<double>(ticks[k - 1].column);
            const double x1 = slot * static_cast<double>(ticks[k].column);
            EXPECT_GE(x1 - x0, kAxisLabelSpacing);
            const double right0 = x0 + AxisLabelWidth(ticks[k - 1].label) * (ticks[k - 1].first ? 1.0 : 0.5);
            EXPECT_GE(x1 - AxisLabelWidth(ticks[k].label) / 2 - right0, 8.0);
        }
        last = r.Key();
    }
}

std::vector<std::string> Labels(const std::vector<AxisTick>& ticks)
{
    std::vector<std::string> labels;
    for (const AxisTick& t : ticks)
        labels.push_back(t.label);
    return labels;
}

std::string Joined(const std::vector<std::string>& labels)
{
    std::string text;
    for (const std::string& l : labels)
        text += l + " | ";
    return text;
}

struct Span {
    const char* what;
    std::function<std::vector<long long>()> times;
    std::vector<std::string> expected; // labels that must be there
};

TEST(TimeAxis, EverySpanReadsInOrderWithinTheRoom)
{
    const std::vector<Span> spans = {
        {"1,170 minute bars, three sessions",
         [] { return Sessions(At(2024, 1, 2), 1170, kMinute, 9 * kHour + 30 * kMinute, 16 * kHour); },
         {"Jan 2 09:30", "Jan 3", "Jan 4", "12:00"}},
        {"four sessions of minute bars that end on the close (09:30 to 16:00 inclusive)",
         [] { return Sessions(At(2019, 11, 5), 391 * 4, kMinute, 9 * kHour + 30 * kMinute, 16 * kHour + kMinute); },
         {"Nov 6", "Nov 7", "Nov 8"}},
        {"24-hour hourly crypto bars from 22:00 across New Year",
         [] { return Sessions(At(2024, 12, 29, 22), 120, kHour, 0, kDay, true); },
         {"Dec 30", "Dec 31", "2025", "Jan 2", "Jan 3"}},
        {"24-hour 5-minute bars across New Year",
         [] { return Sessions(At(2024, 12, 31, 12), 600, 5 * kMinute, 0, kDay, true); },
         {"2025"}},
        {"hourly bars over 83 days",
         [] { return Sessions(At(2024, 9, 2), 420, kHour, 9 * kHour + 30 * kMinute, 16 * kHour); },
         {"Sep 2, 2024", "Sep 16", "Oct", "Oct 15", "Nov"}},
        {"40,000 minute bars",
         [] { return Sessions(At(2023, 1, 3), 40000, kMinute, 9 * kHour + 30 * kMinute, 16 * kHour); },
         {"Jan 16, 2023", "Feb", "Feb 15", "Mar", "Apr", "May"}},
        {"1,000,000 minute bars, around the clock",
         [] { return Sessions(At(2023, 3, 1), 1000000, kMinute, 0, kDay, true); },
         {"2024", "2025"}},
        {"1,000,000 minute bars, sessions", [] {
             return Sessions(At(2014, 1, 2), 1000000, kMinute, 9 * kHour + 30 * kMinute, 16 * kHour);
         }, {"2016", "2020", "2023"}},
        {"300 daily bars", [] { return Sessions(At(2023, 6, 1), 300, kDay, 0, 1); }, {"2024"}},
        {"ten years of daily bars", [] { return Sessions(At(2014, 1, 2), 2608, kDay, 0, 1); },
         {"2014", "2015", "2016", "2017", "2018", "2019", "2020", "2021", "2022", "2023"}},
        {"20 daily bars", [] { return Sessions(At(2024, 1, 2), 20, kDay, 0, 1); }, {"Jan 2, 2024"}},
        {"600 bars 100 ms apart", [] { return Sessions(At(2024, 3, 4, 14, 30), 600, kSecond / 10, 0, kDay); },
         {"Mar 4 14:30:00", "14:30:10", "14:30:50"}},
        {"a century of monthly bars", [] {
             std::vector<long long> t;
             for (int y = 1920; y < 2020; ++y)
                 for (unsigned m = 1; m <= 12; ++m)
                     t.push_back(At(y, m, 1));
             return t;
         }, {"1920", "1950", "2000"}},
    };
    for (const Span& span : spans) {
        SCOPED_TRACE(span.what);
        const std::vector<long long> times = span.times();
        // The spans that are quick to lay out, at widths across the range
        // too: where labels crowd is a matter of pixels.
        std::vector<double> widths = {kPlotWidth, 400.0};
        if (times.size() <= 5000)
            for (double w = 480.0; w <= 1600.0; w += 17.0)
                widths.push_back(w);
        for (const double width : widths) {
            SCOPED_TRACE(width);
            const std::vector<AxisTick> ticks = Axis(times, width);
            const auto maxColumns = static_cast<std::size_t>(width / 3.0);
            const std::size_t perColumn = times.size() <= maxColumns ? 1 : (times.size() + maxColumns - 1) / maxColumns;
            const double slot = width / static_cast<double>((times.size() + perColumn - 1) / perColumn);
            ExpectReadable(ticks, width, slot);
            if (width != kPlotWidth)
                continue;
            const std::vector<std::string> labels = Labels(ticks);
            for (const std::string& want : span.expected)
                EXPECT_NE(std::find(labels.begin(), labels.end(), want), labels.end()) << want << " in " << Joined(labels);
        }
    }
}

// Each day's start is labelled while days fit: two weeks of minute bars
// name every session.
TEST(TimeAxis, DayStartsWhileDaysFit)
{
    const auto times = Sessions(At(2024, 3, 4), 390 * 10, kMinute, 9 * kHour + 30 * kMinute, 16 * kHour);
    const std::vector<std::string> labels = Labels(Axis(times));
    // The first day's label gives way to the next, which carries the year
    // ("Mar 5, 2024").
    for (const std::string day : {"Mar 5", "Mar 6", "Mar 7", "Mar 8", "Mar 11", "Mar 12", "Mar 13", "Mar 14",
                                  "Mar 15"})
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                                [&](const std::string& l) { return l == day || l.rfind(day + ",", 0) == 0 || l.rfind(day + " ", 0) == 0; }))
            << day << " in " << Joined(labels);
}

// Half months, where weeks crowd the axis: the 1st and the 15th, and only
// a month's start stands out (a 15th that is a Monday is no landmark).
TEST(TimeAxis, HalfMonthsWhereWeeksCrowd)
{
    const auto times = Sessions(At(2024, 1, 2), 83 * 24, kHour, 0, kDay, true);
    const std::vector<AxisTick> ticks = Axis(times);
    EXPECT_EQ(Joined(Labels(ticks)), "Jan 2, 2024 | Jan 15 | Feb | Feb 15 | Mar | Mar 15 | ");
    for (const AxisTick& t : ticks) {
        if (!t.first) {
            EXPECT_EQ(t.rank, t.label.find(' ') == std::string::npos ? TimeUnit::Month : TimeUnit::Day) << t.label;
        }
    }
}

// Short series: the axis counts no finer than the times are written (no
// milliseconds for daily bars), and the first label names its context.
TEST(TimeAxis, NoFinerThanTheTimesAreWritten)
{
    struct Case {
        const char* what;
        std::vector<long long> times;
        std::string labels;
    };
    std::vector<long long> months;
    for (unsigned m = 2; m <= 12; ++m)
        months.push_back(At(2023, m, 1));
    const long long nine = At(2024, 1, 2, 9);
    const std::vector<Case> cases = {
        {"one daily bar", {At(2024, 1, 2)}, "Jan 2, 2024 | "},
        {"five daily bars", Sessions(At(2024, 1, 2), 5, kDay, 0, 1), "Jan 2, 2024 | Jan 3 | Jan 4 | Jan 5 | Jan 8 | "},
        {"one bar at 09:30", {At(2024, 1, 2, 9, 30)}, "Jan 2 09:30 | "},
        {"two hourly bars", {nine, nine + kHour}, "Jan 2 09:00 | 10:00 | "},
        {"five hourly bars", Sessions(nine, 5, kHour, 0, kDay, true), "Jan 2 09:00 | 10:00 | 11:00 | 12:00 | 13:00 | "},
        {"bars on whole seconds", {nine + 5 * kSecond, nine + 10 * kSecond}, "Jan 2 09:00:05 | 09:00:10 | "},
        {"bars a quarter second apart", {nine, nine + kSecond / 4, nine + kSecond / 2},
         "Jan 2 09:00:00.000 | 09:00:00.250 | 09:00:00.500 | "},
        // Eleven columns of 88.5 pixels: every other month, the first
        // label's year carried by the next.
        {"monthly bars from February", months, "Mar 2023 | May | Jul | Sep | Nov | "},
        {"yearly bars", {At(2023, 1, 1), At(2024, 1, 1), At(2025, 1, 1)}, "2023 | 2024 | 2025 | "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<AxisTick> ticks = Axis(c.times);
        EXPECT_EQ(Joined(Labels(ticks)), c.labels);
        const auto slot = kPlotWidth / static_cast<double>(c.times.size());
        ExpectReadable(ticks, kPlotWidth, slot);
    }
    // The page's first tick: as finely as the times are written, to the second.
    EXPECT_EQ(FirstTimeLabel(months), "Feb 2023");
    EXPECT_EQ(FirstTimeLabel({At(2024, 1, 2)}), "Jan 2, 2024");
    EXPECT_EQ(FirstTimeLabel({nine, nine + kHour}), "Jan 2 09:00");
    EXPECT_EQ(FirstTimeLabel({nine + kSecond / 4}), "Jan 2 09:00:00");
    EXPECT_EQ(FirstTimeLabel({}), "");
}

TEST(ChartData, PricesAtTheInputsPrecision)
{
    struct Case {
        const char* what;
        std::vector<std::array<const char*, 2>> highLow;
        std::string formatted; // 1.0941 as shown
        bool decimalComma = false;
    };
    const std::vector<Case> cases = {
        {"5-decimal FX", {{"1.09416", "1.09400"}, {"1.0942", "1.09"}}, "1.09410"},
        {"whole numbers", {{"1500", "1490"}}, "1"},
        {"tiny prices written with exponents", {{"1.09416e-05", "1.094e-05"}}, "1.0941"},
        {"tiny prices written out", {{"0.0000109416", "0.0000109400"}}, "1.0941"},
        {"a decimal comma", {{"1,0942", "1,09"}}, "1.0941", true},
        {"single precision written out", {{"268.549988", "266.640015"}}, "1.09"},
        {"trailing zeros as written", {{"1.2500", "1.2000"}}, "1.0941"},
        // A grouping mark is no decimal mark.
        {"thousands grouped", {{"2,668.60", "2,658.1"}}, "1.09"},
        {"thousands grouped, whole", {{"12,345,678", "12,345,600"}}, "1"},
        {"thousands grouped with a decimal comma", {{"1.471,00", "1.470,5"}}, "1.09", true},
        {"millions grouped with a decimal comma", {{"1.234.567", "1.234.560"}}, "1", true},
        {"single precision grouped", {{"2,668.550049", "2,658.100098"}}, "1.09"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PriceLayout layout;
        layout.decimalComma = c.decimalComma;
        layout.columns[static_cast<std::size_t>(Column::High)] = 0;
        layout.columns[static_cast<std::size_t>(Column::Low)] = 1;
        PriceTexts texts;
        std::vector<CBarRecord> bars;
        for (const auto& hl : c.highLow) {
            texts.Add(layout, {hl[0], hl[1]});
            CBarRecord b{};
            bars.push_back(b);
        }
        const std::vector<PlotSeries> plots;
        const ChartInput input{bars, plots, {}, true, false, false, &texts};
        EXPECT_EQ(texts.Text(0, PriceTexts::High), c.highLow[0][0]);
        EXPECT_EQ(texts.Text(0, PriceTexts::Open), "");
        EXPECT_EQ(PricePrecision(input).Format(1.0941), c.formatted);
    }
}

} // namespace
