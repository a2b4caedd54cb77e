// The study function's own results, bar by bar: the stop, the next stop, the
// position and the reversal, as a driver receives them.

#include "host/SysFuncs.h"
#include "indicator/ParabolicSar.h"
#include "tests/support/Bits.h"
#include "tests/support/TestRecord.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Values = std::vector<double>;

TEST(SarResults, WorkedExampleAndATurnBackToLong)
{
    // The worked example, then a high over the short stop of 11.86.
    TestRecord t({{10, 9}, {11, 10}, {12, 11}, {11.5, 8.8}, {11, 8.5}, {12.5, 10}});
    Values sar, nextSar, position, reversal;
    CSystemFuncs funcs(&t.record);
    for (std::int32_t bar = 0; bar < 6; ++bar) {
        t.record.m_curBar = bar;
        double r[4] = {-7, -7, -7, -7};
        EXPECT_TRUE(s_SAR(&funcs, "/s_SAR,1", 0.02, 0.2, r[0], r[1], r[2], r[3]));
        sar.push_back(r[0]);
        nextSar.push_back(r[1]);
        position.push_back(r[2]);
        reversal.push_back(r[3]);
        funcs.BarCheckout();
    }
    EXPECT_TRUE(SameBits(sar, Values{9.0, 9.0, 9.0, 12.0, 12.0, 8.5}));
    EXPECT_TRUE(SameBits(nextSar, Values{9.0, 9.0, 9.18, 12.0, 11.86, 8.5}));
    EXPECT_TRUE(SameBits(position, Values{1.0, 1.0, 1.0, -1.0, -1.0, 1.0}));
    // 1 on the first bar and on a turn long, -1 on a turn short, else 0.
    EXPECT_TRUE(SameBits(reversal, Values{1.0, 0.0, 0.0, -1.0, 0.0, 1.0}));
}

} // namespace
