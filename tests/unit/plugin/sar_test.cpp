// The Parabolic SAR as the host sees it: through the plug-in's Execute, on a
// record of the stand-in host, its plots and stored series checked exactly.

#include "tests/support/Bits.h"
#include "plugin/Execute.h"
#include "examples/PriceWalk.h"
#include "tests/support/TestRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace {

using Values = std::vector<double>;

const char* const kSeries[] = {"/s_SAR,1/v1", "/s_SAR,1/v2", "/s_SAR,1/v3", "/s_SAR,1/v4", "/s_SAR,1/v5"};

struct Study {
    Values af, nextSar, position, highest, lowest;
};

Study Stored(const TestRecord& t)
{
    Study s;
    Values* fields[] = {&s.af, &s.nextSar, &s.position, &s.highest, &s.lowest};
    for (std::size_t i = 0; i < 5; ++i) {
        const Values* v = t.Series(kSeries[i]);
        if (v != nullptr)
            *fields[i] = *v;
    }
    return s;
}

// The reversal of each bar, told by the stored positions.
Values Reversals(const Values& position)
{
    Values r;
    for (std::size_t i = 0; i < position.size(); ++i)
        r.push_back(i == 0 ? 1.0 : (position[i] == position[i - 1] ? 0.0 : position[i]));
    return r;
}

TEST(ParabolicSar, WorkedExample)
{
    TestRecord t({{10, 9}, {11, 10}, {12, 11}, {11.5, 8.8}, {11, 8.5}});
    Execute(&t.record);

    EXPECT_TRUE(SameBits(t.Plotted(), Values{9.0, 9.0, 9.0, 12.0, 12.0}));
    const Study s = Stored(t);
    EXPECT_TRUE(SameBits(s.af, Values{0.02, 0.04, 0.06, 0.02, 0.04}));
    EXPECT_TRUE(SameBits(s.nextSar, Values{9.0, 9.0, 9.18, 12.0, 11.86}));
    EXPECT_TRUE(SameBits(s.position, Values{1.0, 1.0, 1.0, -1.0, -1.0}));
    EXPECT_TRUE(SameBits(s.highest, Values{10.0, 11.0, 12.0, 11.5, 11.5}));
    EXPECT_TRUE(SameBits(s.lowest, Values{9.0, 9.0, 9.0, 8.8, 8.5}));
    EXPECT_EQ(t.record.m_maxLookback, 0);
    EXPECT_EQ(t.record.m_lookbackShort, 0);
    EXPECT_EQ(t.record.m_curBar, 4);
}

// The same bars computed in one call, bar by bar as they arrive, and with
// each bar's prices revised before the next one comes, end in the same state.
TEST(ParabolicSar, ContinuationGivesTheSameHistory)
{
    const auto bars = PriceWalk(600);
    TestRecord batch(bars);
    Execute(&batch.record);

    TestRecord live;
    for (const auto& b : bars) {
        live.Append(b.high, b.low);
        Execute(&live.record);
    }

    TestRecord ticks;
    for (const auto& b : bars) {
        const double mid = (b.high + b.low) / 2.0;
        ticks.Append(mid, mid);
        for (int k = 1; k <= 4; ++k) {
            ticks.Bars().back().m_high = mid + (b.high - mid) * k / 4.0;
            ticks.Bars().back().m_low = mid - (mid - b.low) * k / 4.0;
            if (k == 4) {
                ticks.Bars().back().m_high = b.high;
                ticks.Bars().back().m_low = b.low;
            }
            Execute(&ticks.record);
        }
    }

    const Values reference = batch.Plotted();
    ASSERT_EQ(reference.size(), bars.size());
    // The same doubles on every target and compiler: no wider intermediate
    // precision, no fused multiply-add.
    EXPECT_EQ(Digest(reference), 0x9d0f2a5439182a6bULL) << std::hex << Digest(reference);
    for (const TestRecord* other : {&live, &ticks}) {
        EXPECT_TRUE(SameBits(other->Plotted(), reference));
        EXPECT_TRUE(SameBits(other->record.m_seriesTable, batch.record.m_seriesTable));
        EXPECT_EQ(other->record.m_seriesNames, batch.record.m_seriesNames);
        EXPECT_EQ(other->record.m_curBar, batch.record.m_curBar);
    }
    // The walk takes both sides and reverses often.
    const Study s = Stored(batch);
    std::size_t reversals = 0;
    for (double r : Reversals(s.position))
        reversals += r != 0.0;
    EXPECT_GT(reversals, 20u);
}

TEST(ParabolicSar, ConstantPricesReverseOnEveryBar)
{
    TestRecord t(std::vector<TestRecord::HighLow>(7, {50.0, 50.0}));
    Execute(&t.record);
    EXPECT_TRUE(SameBits(t.Plotted(), Values(7, 50.0)));
    const Study s = Stored(t);
    EXPECT_TRUE(SameBits(s.nextSar, Values(7, 50.0)));
    EXPECT_TRUE(SameBits(s.position, Values{1.0, -1.0, 1.0, -1.0, 1.0, -1.0, 1.0}));
    EXPECT_TRUE(SameBits(s.af, Values(7, 0.02)));
}

// A steady rise: every bar a new high, the stop far below.
TEST(ParabolicSar, FactorGrowsToTheLimit)
{
    struct Case {
        double step;
        double limit;
        Values factors;
    };
    // The sums of repeated addition, exactly: 0.02 + 0.02 + ... is not k × 0.02.
    const double justBelow = std::nextafter(0.2, 0.0);
    for (const Case& c : {Case{0.02, 0.2, {0.02, 0.04, 0.06, 0.08, 0.1, 0.12000000000000001, 0.14, 0.16, 0.18,
                                           justBelow, justBelow, justBelow}},
                          Case{0.03, 0.2, {0.03, 0.06, 0.09, 0.12, 0.15, 0.18, 0.2, 0.2, 0.2}},
                          Case{0.05, 0.01, {0.05, 0.05, 0.05, 0.05}},
                          // 0.1 + 0.1 + 0.1 lies a hair above 0.3: within the
                          // tolerance, so not above the limit, and kept as it is.
                          Case{0.1, 0.3, {0.1, 0.2, 0.30000000000000004, 0.30000000000000004, 0.30000000000000004}}}) {
        SCOPED_TRACE(c.step);
        TestRecord t;
        for (std::size_t i = 0; i < c.factors.size(); ++i)
            t.Append(100.0 + 10.0 * static_cast<double>(i), 99.0 + 10.0 * static_cast<double>(i));
        t.SetParams({c.step, c.limit});
        Execute(&t.record);
        const Study s = Stored(t);
        EXPECT_TRUE(SameBits(s.position, Values(c.factors.size(), 1.0)));
        EXPECT_TRUE(SameBits(s.af, c.factors));
    }
}

// The previous bar's stop is 9.0 (long) or 11.0 (short); this bar's price
// misses or reaches it by a hair.
TEST(ParabolicSar, StopHitWithinTheTolerance)
{
    struct Case {
        const char* what;
        std::vector<TestRecord::HighLow> bars;
        double positionAfter;
    };
    const std::vector<TestRecord::HighLow> longStart{{10, 9}};
    const std::vector<TestRecord::HighLow> shortStart{{10, 9}, {11, 8.8}}; // short, stop 11
    auto with = [](std::vector<TestRecord::HighLow> bars, TestRecord::HighLow last) {
        bars.push_back(last);
        return bars;
    };
    for (const Case& c : {Case{"long, low above the stop by 5e-8", with(longStart, {10.5, 9.0 + 5e-8}), -1.0},
                          Case{"long, low above the stop by 1e-6", with(longStart, {10.5, 9.0 + 1e-6}), 1.0},
                          Case{"long, low on the stop", with(longStart, {10.5, 9.0}), -1.0},
                          Case{"short, high below the stop by 5e-8", with(shortStart, {11.0 - 5e-8, 10}), 1.0},
                          Case{"short, high below the stop by 1e-6", with(shortStart, {11.0 - 1e-6, 10}), -1.0},
                          Case{"short, high on the stop", with(shortStart, {11.0, 10}), 1.0}}) {
        SCOPED_TRACE(c.what);
        TestRecord t(c.bars);
        Execute(&t.record);
        EXPECT_EQ(Stored(t).position.back(), c.positionAfter);
    }
}

// Prices within the tolerance of each other count as equal, and every step
// that compares them must treat a tie the same way: no new extreme, the two
// lows (highs) of a clamp taken this bar first, a projection within the
// tolerance of the clamp left as it is. Each case pins one stored value.
TEST(ParabolicSar, TolerantTiesLeaveValuesExactlyAsTheyAre)
{
    enum Field { kAf, kNextSar, kHighest, kLowest };
    struct Case {
        const char* what;
        std::vector<TestRecord::HighLow> bars;
        Field field;
        double expected; // on the last bar, bit for bit
    };
    const std::vector<TestRecord::HighLow> workedExample{{10, 9}, {11, 10}, {12, 11}, {11.5, 8.8}, {11, 8.5}};
    auto with = [](std::vector<TestRecord::HighLow> bars, TestRecord::HighLow last) {
        bars.push_back(last);
        return bars;
    };
    const std::vector<Case> cases = {
        {"a high within the tolerance is no new high", {{10, 9}, {11, 10}, {11 + 5e-8, 10.5}}, kHighest, 11.0},
        {"so the factor does not grow", {{10, 9}, {11, 10}, {11 + 5e-8, 10.5}}, kAf, 0.04},
        {"a low within the tolerance is no new low", with(workedExample, {10, 8.5 - 5e-8}), kLowest, 8.5},
        {"so the short factor does not grow", with(workedExample, {10, 8.5 - 5e-8}), kAf, 0.04},
        // Projected 10.26, above both lows: this bar's low (the higher by 5e-8)
        // clamps first, and the previous one no longer counts as below it.
        {"long clamp: this bar's low first", {{10, 9}, {20, 9.5}, {30, 9.5 + 5e-8}}, kNextSar, 9.5 + 5e-8},
        // Projected 30.16, below both highs: this bar's high first.
        {"short clamp: this bar's high first", {{31, 30}, {30.5, 20}, {30.5 - 5e-8, 10}}, kNextSar, 30.5 - 5e-8},
        // A range of 2e-7: the first projection lies 4e-9 above the low.
        {"first bar: a projection within the tolerance above the low stays",
         {{9.0000002, 9}}, kNextSar, 0.02 * (9.0000002 - 9.0) + 9.0},
        // Turned short on a bar that made the high: the projection lies 8e-9
        // below that high.
        {"reversal: a projection within the tolerance below the high stays",
         {{10, 9.9999998}, {10.0000003, 9.9999999}}, kNextSar, 0.02 * (9.9999999 - 10.0000003) + 10.0000003},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestRecord t(c.bars);
        Execute(&t.record);
        const Study s = Stored(t);
        const Values* fields[] = {&s.af, &s.nextSar, &s.highest, &s.lowest};
        ASSERT_EQ(fields[c.field]->size(), c.bars.size());
        EXPECT_TRUE(SameBits(Values{fields[c.field]->back()}, Values{c.expected}))
            << fields[c.field]->back() << " where " << c.expected << " was expected";
    }
}

TEST(ParabolicSar, OutsideBarReversalReportsItsOwnExtreme)
{
    // Long with stop 9; the next bar makes a new high of 12 and falls to 8.
    TestRecord toShort({{10, 9}, {12, 8}});
    Execute(&toShort.record);
    EXPECT_EQ(toShort.Plotted().back(), 12.0);
    EXPECT_EQ(Stored(toShort).position.back(), -1.0);
    // A short stop is raised to the two bars' highs at once.
    EXPECT_EQ(Stored(toShort).nextSar.back(), 12.0);

    // Short with stop 11 and low 8.8; the next bar spans 13 down to 7.
    TestRecord toLong({{10, 9}, {11, 8.8}, {13, 7}});
    Execute(&toLong.record);
    EXPECT_EQ(toLong.Plotted().back(), 7.0);
    EXPECT_EQ(Stored(toLong).position.back(), 1.0);
    EXPECT_LE(Stored(toLong).nextSar.back(), 7.0);
}

// A new key first computed on bar 3: its series hold 0.0 for earlier bars,
// which reads as short with a stop of 0.0 that the high exceeds.
TEST(ParabolicSar, HistoryStartingAfterBarZero)
{
    TestRecord t({{10, 9}, {11, 10}, {12, 11}, {20, 19.5}, {21, 20}});
    t.record.m_curBar = 3;
    Execute(&t.record);
    const Study s = Stored(t);
    ASSERT_EQ(s.position.size(), 5u);
    EXPECT_TRUE(SameBits(Values(s.position.begin(), s.position.begin() + 3), Values(3, 0.0)));
    EXPECT_EQ(t.Plotted()[3], 0.0);
    EXPECT_EQ(s.position[3], 1.0);
    EXPECT_EQ(s.af[3], 0.02);
    // 0.02 × 20 = 0.4, below both lows, so no clamp.
    EXPECT_EQ(s.nextSar[3], 0.02 * 20.0);
    EXPECT_EQ(t.Plotted()[4], 0.02 * 20.0);
    EXPECT_EQ(t.record.m_maxLookback, 0);
}

TEST(ParabolicSar, RecomputingABarChangesNothing)
{
    TestRecord t(PriceWalk(40));
    Execute(&t.record);
    const auto table = t.record.m_seriesTable;
    const Values plots = t.Plotted();
    for (std::int32_t bar : {39, 20, 0}) {
        t.record.m_curBar = bar;
        Execute(&t.record);
        EXPECT_TRUE(SameBits(t.record.m_seriesTable, table));
        EXPECT_TRUE(SameBits(t.Plotted(), plots));
    }
}

} // namespace
