// A binding that runs out of memory leaves no name without its slot, and a
// retry gives the record a binding that never failed would have given.

#include "tests/support/FailingAllocator.h"
#include "series/SeriesVar.h"
#include "tests/support/TestRecord.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <new>
#include <string>

namespace {

// A record with some history already: two slots over bars 0..4.
void Prepare(TestRecord& t)
{
    for (int i = 0; i < 12; ++i)
        t.Append(2.0, 1.0);
    t.record.m_curBar = 4;
    SeriesVar a(1.0, "/old/a", &t.record, true);
    SeriesVar b(2.0, "/old/b", &t.record, true);
    a = 1.5;
    b = 2.5;
    // Past the bars the slots reserved room for, so that growing one allocates.
    t.record.m_curBar = 1100;
}

void Bind(CZelBaseData& record, const std::string& key)
{
    SeriesVar v(0.5, key, &record, true);
    v = 7.0;
}

TEST(SeriesAllocationFailure, EveryFailurePointLeavesTheRecordConsistent)
{
    for (const char* key : {"/a-new-key-long-enough-to-need-the-heap", "/new", "/old/a"}) {
        SCOPED_TRACE(key);
        TestRecord reference;
        Prepare(reference);
        Bind(reference.record, key);

        long failurePoints = 0;
        for (long k = 1;; ++k) {
            TestRecord t;
            Prepare(t);
            bool failed = false;
            try {
                const test_alloc::FailAtScope failAt(k);
                Bind(t.record, key);
            } catch (const std::bad_alloc&) {
                failed = true;
            }
            ASSERT_TRUE(SeriesConsistent(t.record)) << "after failing allocation " << k;
            if (!failed)
                break;
            ++failurePoints;
            Bind(t.record, key);
            EXPECT_EQ(t.record.m_seriesNames, reference.record.m_seriesNames) << "retry after failure " << k;
            EXPECT_EQ(t.record.m_seriesTable, reference.record.m_seriesTable) << "retry after failure " << k;
        }
        EXPECT_GE(failurePoints, 1);
        std::cout << "[          ] " << key << ": " << failurePoints << " failure points\n";
    }
}

} // namespace
