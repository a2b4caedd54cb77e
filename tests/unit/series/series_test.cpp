// Series variables: binding, carry-forward, reads back, the look-back rule.

#include "series/SeriesVar.h"
#include "tests/support/TestRecord.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Values = std::vector<double>;

struct BindCase {
    const char* what;
    std::optional<Values> slotBefore; // nullopt: the key is new
    std::int32_t curBar;
    bool keepLast;
    Values slotAfter;
    double value; // the handle's value after binding
};

void PrintTo(const BindCase& c, std::ostream* os)
{
    *os << c.what;
}

class Binding : public ::testing::TestWithParam<BindCase> {};

TEST_P(Binding, GrowsAndCarries)
{
    const BindCase& c = GetParam();
    TestRecord t;
    for (int i = 0; i < 20; ++i)
        t.Append(2.0, 1.0);
    if (c.slotBefore) {
        t.record.m_seriesTable.push_back(*c.slotBefore);
        t.record.m_seriesNames.emplace("k", std::int16_t{0});
    }
    t.record.m_curBar = c.curBar;
    const SeriesVar v(-7.0, "k", &t.record, c.keepLast);
    EXPECT_EQ(v.Slot(), 0);
    EXPECT_EQ(v.Value(), c.value);
    EXPECT_EQ(v[0], c.value);
    ASSERT_EQ(t.record.m_seriesTable.size(), 1u);
    EXPECT_EQ(t.record.m_seriesTable[0], c.slotAfter);
    EXPECT_TRUE(SeriesConsistent(t.record));
}

INSTANTIATE_TEST_SUITE_P(
    Series, Binding,
    ::testing::Values(
        BindCase{"new key on bar 0", std::nullopt, 0, true, {-7.0}, -7.0},
        BindCase{"new key on bar 5", std::nullopt, 5, true, Values(6, -7.0), -7.0},
        BindCase{"new key ignores keepLast", std::nullopt, 2, false, Values(3, -7.0), -7.0},
        BindCase{"next bar carries the last value", Values{1.0, 2.0}, 2, true, {1.0, 2.0, 2.0}, 2.0},
        BindCase{"next bar without keepLast takes the initial value", Values{1.0, 2.0}, 2, false, {1.0, 2.0, -7.0},
                 -7.0},
        BindCase{"skipped bars all receive the carried value", Values{1.0, 2.0, 3.0}, 7, true,
                 {1.0, 2.0, 3.0, 3.0, 3.0, 3.0, 3.0, 3.0}, 3.0},
        BindCase{"bar inside the slot takes the slot's last value", Values{1.0, 2.0, 3.0, 4.0, 5.0}, 2, true,
                 {1.0, 2.0, 5.0, 4.0, 5.0}, 5.0},
        BindCase{"recomputing the last bar keeps its value", Values{1.0, 2.0, 3.0}, 2, true, {1.0, 2.0, 3.0}, 3.0},
        BindCase{"empty slot gets the initial value", Values{}, 1, true, {-7.0, -7.0}, -7.0}));

TEST(Series, NewSlotReservesRoomForEveryBar)
{
    TestRecord t;
    for (int i = 0; i < 300; ++i)
        t.Append(2.0, 1.0);
    const SeriesVar v(0.0, "k", &t.record, true);
    EXPECT_GE(t.record.m_seriesTable[0].capacity(), 300u);
    EXPECT_EQ(t.record.m_seriesTable[0].size(), 1u);
}

TEST(Series, ReadsBackAndRecordsShortfalls)
{
    TestRecord t;
    t.record.m_curBar = 0;
    SeriesVar v(4.5, "k", &t.record, true);
    EXPECT_EQ(v[0], 4.5);
    EXPECT_EQ(v = 1.25, 1.25);
    EXPECT_EQ(v[0], 1.25);

    // One bar before bar 0: bar 0's value, the shortfall recorded.
    EXPECT_EQ(v[1], 1.25);
    EXPECT_EQ(t.record.m_maxLookback, 1);
    EXPECT_EQ(t.record.m_lookbackShort, 1);

    // Negative bars-ago: invalid, nothing recorded.
    t.record.m_lookbackShort = 0;
    EXPECT_EQ(v[-1], INVALID_NUMERIC);
    EXPECT_EQ(t.record.m_maxLookback, 1);
    EXPECT_EQ(t.record.m_lookbackShort, 0);

    // Shortfall of 1 again: not strictly more, fields unchanged.
    EXPECT_EQ(v[1], 1.25);
    EXPECT_EQ(t.record.m_lookbackShort, 0);
}

TEST(Series, ShortfallWithinTheLargestSeenChangesNothing)
{
    TestRecord t;
    t.record.m_curBar = 1;
    SeriesVar v(0.0, "k", &t.record, true);
    t.record.m_seriesTable[0] = {10.0, 11.0};
    t.record.m_maxLookback = 3;
    t.record.m_lookbackShort = 0;
    EXPECT_EQ(v[1], 10.0);
    EXPECT_EQ(v[2], 10.0);
    EXPECT_EQ(t.record.m_maxLookback, 3);
    EXPECT_EQ(t.record.m_lookbackShort, 0);
}

TEST(Series, HandlesOnOneKeyShareOneSlot)
{
    TestRecord t;
    t.record.m_curBar = 3;
    SeriesVar a(0.0, "same", &t.record, true);
    const SeriesVar b(0.0, "same", &t.record, true);
    a = 9.5;
    EXPECT_EQ(b[0], 9.5);
    EXPECT_EQ(a.Slot(), b.Slot());
    EXPECT_EQ(t.record.m_seriesTable.size(), 1u);
}

TEST(Series, StudyKeysTakeSlotsInBindingOrder)
{
    TestRecord t;
    std::int16_t expected = 0;
    for (const char* suffix : {"/v1", "/v2", "/v3", "/v4", "/v5"}) {
        const SeriesVar v(0.0, std::string("/s_SAR,1") + suffix, &t.record, true);
        EXPECT_EQ(v.Slot(), expected++);
    }
    const SeriesVar later(0.0, "/other", &t.record, true);
    EXPECT_EQ(later.Slot(), 5);
    EXPECT_TRUE(SeriesConsistent(t.record));
}

// Handles without storage read INVALID_NUMERIC, return what is assigned and
// leave the record as it was.
TEST(Series, HandlesWithoutStorage)
{
    struct Case {
        const char* what;
        std::string key;
        bool nullRecord;
        std::int32_t curBar;
    };
    for (const Case& c : {Case{"empty key", "", false, 2}, Case{"null record", "k", true, 2},
                          Case{"negative current bar", "k", false, -1}}) {
        SCOPED_TRACE(c.what);
        TestRecord t;
        t.record.m_curBar = c.curBar;
        SeriesVar v(3.0, c.key, c.nullRecord ? nullptr : &t.record, true);
        EXPECT_EQ(v.Slot(), SeriesVar::kNoSlot);
        EXPECT_EQ(v[0], INVALID_NUMERIC);
        EXPECT_EQ(v[1], INVALID_NUMERIC);
        EXPECT_EQ(v = 0.1, 0.1);
        EXPECT_EQ(v[0], INVALID_NUMERIC);
        EXPECT_TRUE(t.record.m_seriesNames.empty());
        EXPECT_TRUE(t.record.m_seriesTable.empty());
        EXPECT_EQ(t.record.m_maxLookback, 0);
    }
}

// After m_curBar moves on without a new binding the slot may be too short:
// such reads are invalid and such assignments store nothing.
TEST(Series, AccessBeyondTheBoundBarStaysInsideTheSlot)
{
    TestRecord t;
    t.record.m_curBar = 2;
    SeriesVar v(1.0, "k", &t.record, true);
    t.record.m_curBar = 5;
    EXPECT_EQ(v[0], INVALID_NUMERIC);
    EXPECT_EQ(v[3], 1.0); // bar 2, inside the slot
    EXPECT_EQ(v = 8.0, 8.0);
    EXPECT_EQ(t.record.m_seriesTable[0], (Values{1.0, 1.0, 1.0}));

    t.record.m_curBar = -2;
    EXPECT_EQ(v = 9.0, 9.0);
    EXPECT_EQ(t.record.m_seriesTable[0], (Values{1.0, 1.0, 1.0}));
    EXPECT_EQ(v[0], 1.0); // before bar 0: served from bar 0
    EXPECT_EQ(t.record.m_maxLookback, 2);
}

// A recomputed bar: the slot already holds later bars, which a negative
// bars-ago must never read.
TEST(Series, NegativeBarsAgoNeverReadsALaterBar)
{
    TestRecord t;
    t.record.m_curBar = 0;
    SeriesVar v(0.0, "k", &t.record, true);
    t.record.m_seriesTable[0] = {1.0, 2.0, 3.0, 4.0, 5.0};
    t.record.m_curBar = 2;
    EXPECT_EQ(v[0], 3.0);
    EXPECT_EQ(v[-1], INVALID_NUMERIC);
    EXPECT_EQ(v[-2], INVALID_NUMERIC);
}

// Slot indexes are signed 16-bit: the 32768th key gets 32767, and a key past
// that gets no storage and adds nothing to the record.
TEST(Series, KeysPastTheLastSlotIndexGetNoStorage)
{
    TestRecord t;
    t.record.m_seriesTable.resize(32767);
    for (std::int16_t i = 0; i < 32767; ++i)
        t.record.m_seriesNames.emplace("k" + std::to_string(i), i);

    SeriesVar last(1.0, "last", &t.record, true);
    EXPECT_EQ(last.Slot(), 32767);
    last = 2.0;
    EXPECT_EQ(last[0], 2.0);

    SeriesVar beyond(1.0, "beyond", &t.record, true);
    EXPECT_EQ(beyond.Slot(), SeriesVar::kNoSlot);
    EXPECT_EQ(beyond = 3.0, 3.0);
    EXPECT_EQ(beyond[0], INVALID_NUMERIC);
    EXPECT_EQ(t.record.m_seriesTable.size(), 32768u);
    EXPECT_EQ(t.record.m_seriesNames.count("beyond"), 0u);
    EXPECT_EQ(last[0], 2.0);
    EXPECT_TRUE(SeriesConsistent(t.record));
}

// A name that maps to no slot (a record some other code damaged) is treated
// as no storage rather than indexed.
TEST(Series, NameWithoutSlotIsNotIndexed)
{
    TestRecord t;
    t.record.m_seriesNames.emplace("neg", std::int16_t{-3});
    t.record.m_seriesNames.emplace("far", std::int16_t{4});
    for (const char* key : {"neg", "far"}) {
        SeriesVar v(1.0, key, &t.record, true);
        EXPECT_EQ(v.Slot(), SeriesVar::kNoSlot);
        EXPECT_EQ(v[0], INVALID_NUMERIC);
        EXPECT_EQ(v = 5.0, 5.0);
    }
    EXPECT_TRUE(t.record.m_seriesTable.empty());
}

} // namespace
