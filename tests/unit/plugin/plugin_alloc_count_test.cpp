// No heap allocation per bar in steady state: the allocations of a call do
// not grow with the bars it computes. (A count, not a time.)

#include "plugin/Execute.h"
#include "tests/support/FailingAllocator.h"
#include "examples/PriceWalk.h"
#include "tests/support/TestRecord.h"

#include <gtest/gtest.h>

namespace {

// Allocations made by one Execute over a fresh record of `bars` bars, the
// host's own plot and checkout storage reserved beforehand.
long AllocationsForHistory(std::size_t bars)
{
    TestRecord t(PriceWalk(bars, 3));
    t.record.m_plots.reserve(bars);
    t.record.m_checkouts.reserve(bars);
    test_alloc::ResetCount();
    Execute(&t.record);
    return test_alloc::Count();
}

TEST(AllocationCount, FullHistoryAllocatesOnlyPerSeries)
{
    const long small = AllocationsForHistory(1000);
    const long large = AllocationsForHistory(8000);
    EXPECT_EQ(small, large);
    // Five slots, five map nodes and the table's growth; no key leaves the
    // strings' small buffer.
    EXPECT_GE(small, 10);
    EXPECT_LE(small, 16);
}

TEST(AllocationCount, LiveUpdatesAllocateNothing)
{
    const auto bars = PriceWalk(3000, 4);
    TestRecord t(std::vector<TestRecord::HighLow>(bars.begin(), bars.begin() + 1000));
    t.Bars().reserve(bars.size());
    t.record.m_plots.reserve(8);
    t.record.m_checkouts.reserve(8);
    Execute(&t.record);
    // The first bar past the reserved room grows each slot once.
    t.Append(bars[1000].high, bars[1000].low);
    Execute(&t.record);

    test_alloc::ResetCount();
    for (std::size_t i = 1001; i < 1900; ++i) {
        t.record.m_plots.clear();
        t.record.m_checkouts.clear();
        t.Append(bars[i].high, bars[i].low);
        Execute(&t.record);
    }
    EXPECT_EQ(test_alloc::Count(), 0);
}

} // namespace
