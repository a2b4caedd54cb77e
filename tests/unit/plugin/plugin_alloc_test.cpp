// Memory running out during Execute: the call stops on the bar that failed,
// nothing escapes to the host, the record stays consistent, and calling
// Execute again completes as if nothing had failed.

#include "tests/support/Bits.h"
#include "plugin/Execute.h"
#include "tests/support/FailingAllocator.h"
#include "examples/PriceWalk.h"
#include "tests/support/TestRecord.h"

#include <gtest/gtest.h>

#include <iostream>
#include <new>
#include <vector>

namespace {

constexpr std::size_t kHistory = 40;
constexpr std::size_t kBars = 1200; // past the room a slot reserves beyond the history

// A record with a history over the first bars and new bars to compute, plus
// a study key of a second length so that slots are made and grown.
void Prepare(TestRecord& t)
{
    const auto bars = PriceWalk(kBars, 7);
    for (std::size_t i = 0; i < kHistory; ++i)
        t.Append(bars[i].high, bars[i].low);
    Execute(&t.record);
    for (std::size_t i = kHistory; i < kBars; ++i)
        t.Append(bars[i].high, bars[i].low);
}

// Every name names a slot, and every slot still covers the bars before the
// one that failed (which may have failed before all its series were bound).
void ExpectSeriesCoverTheirBars(const TestRecord& t)
{
    ASSERT_TRUE(SeriesConsistent(t.record));
    for (const auto& slot : t.record.m_seriesTable)
        EXPECT_GE(slot.size(), static_cast<std::size_t>(t.record.m_curBar));
}

TEST(ExecuteAllocationFailure, EveryFailurePoint)
{
    for (const bool fresh : {true, false}) {
        SCOPED_TRACE(fresh ? "fresh record" : "record with history");
        const auto make = [fresh](TestRecord& t) {
            if (fresh) {
                for (const auto& b : PriceWalk(kBars, 7))
                    t.Append(b.high, b.low);
            } else {
                Prepare(t);
            }
        };
        TestRecord reference;
        make(reference);
        Execute(&reference.record);

        long failurePoints = 0;
        for (long k = 1;; ++k) {
            TestRecord t;
            make(t);
            const std::int32_t start = t.record.m_curBar;
            const std::size_t checkoutsBefore = t.record.m_checkouts.size();
            {
                const test_alloc::FailAtScope failAt(k);
                EXPECT_NO_THROW(Execute(&t.record));
            }
            // A call that got through every bar checked out the last one.
            const bool failed = t.record.m_checkouts.empty() ||
                                t.record.m_checkouts.back() != static_cast<std::int32_t>(kBars) - 1;
            if (!failed)
                break;
            ++failurePoints;
            // The bar that failed is the current one; the bars before it were
            // each plotted and checked out once by this call.
            ASSERT_GE(t.record.m_curBar, start);
            ExpectSeriesCoverTheirBars(t);
            std::vector<std::int32_t> done;
            for (std::int32_t bar = start; bar < t.record.m_curBar; ++bar)
                done.push_back(bar);
            EXPECT_EQ(std::vector<std::int32_t>(t.record.m_checkouts.begin() + static_cast<long>(checkoutsBefore),
                                                t.record.m_checkouts.end()),
                      done);

            Execute(&t.record);
            EXPECT_TRUE(SameBits(t.Plotted(), reference.Plotted())) << "after failure " << k;
            EXPECT_TRUE(SameBits(t.record.m_seriesTable, reference.record.m_seriesTable)) << "after failure " << k;
            EXPECT_EQ(t.record.m_seriesNames, reference.record.m_seriesNames);
            EXPECT_EQ(t.record.m_curBar, reference.record.m_curBar);
        }
        EXPECT_GE(failurePoints, 5);
        std::cout << "[          ] " << (fresh ? "fresh record" : "record with history") << ": walked "
                  << failurePoints << " failure points\n";
    }
}

} // namespace
