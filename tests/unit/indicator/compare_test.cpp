// The tolerant comparisons: what each yields by the difference a - b.

#include "indicator/Compare.h"
#include "host/ZelBaseData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>

namespace {

// The outcomes rest on a - b, so two infinities of the same sign leave NaN and the table expects
// them to be unequal, while an infinity against a finite value keeps its sign.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct CompareCase {
    const char* what;
    double a;
    double b;
    bool equal;
    bool less;
    bool lessEqual;
    bool greater;
    bool greaterEqual;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CompareCase; without it a failing row is shown as raw bytes.
void PrintTo(const CompareCase& c, std::ostream* os)
{
    *os << c.what << " (" << c.a << " vs " << c.b << ")";
}

class CompareTable : public ::testing::TestWithParam<CompareCase> {};

TEST_P(CompareTable, Outcomes)
{
    const CompareCase& c = GetParam();
    // EXPECT rather than ASSERT, so a failing row still shows the outcome of the other
    // comparisons.
    EXPECT_EQ(IsEqual(c.a, c.b), c.equal);
    EXPECT_EQ(IsLess(c.a, c.b), c.less);
    EXPECT_EQ(IsLessEqual(c.a, c.b), c.lessEqual);
    EXPECT_EQ(IsGreater(c.a, c.b), c.greater);
    EXPECT_EQ(IsGreaterEqual(c.a, c.b), c.greaterEqual);
}


// The flags are positional, in the order of the struct. In every row lessEqual is equal or less,
// greater is the opposite of lessEqual, and greaterEqual the opposite of less; so NaN, neither
// equal nor less, comes out as greater. The band excludes its edges: 0.0 against 1e-7 differs by
// exactly -1e-7 and is also greater. The edge rows use 0.0 because a subtraction near 1.0 would
// round.
INSTANTIATE_TEST_SUITE_P(
    Tolerant, CompareTable,
    ::testing::Values(
        CompareCase{"equal", 1.0, 1.0, true, false, true, false, true},
        CompareCase{"within the band above", 1.0, 1.00000005, true, false, true, false, true},
        CompareCase{"within the band below", 1.00000005, 1.0, true, false, true, false, true},
        CompareCase{"just below the band", 1.0, 1.0000002, false, true, true, false, false},
        CompareCase{"difference exactly -1e-7", 0.0, 1e-7, false, false, false, true, true},
        CompareCase{"difference exactly +1e-7", 1e-7, 0.0, false, false, false, true, true},
        CompareCase{"difference -5e-8", 0.0, 5e-8, true, false, true, false, true},
        CompareCase{"far below", 1.0, 2.0, false, true, true, false, false},
        CompareCase{"far above", 2.0, 1.0, false, false, false, true, true},
        CompareCase{"NaN first", kNaN, 1.0, false, false, false, true, true},
        CompareCase{"NaN second", 1.0, kNaN, false, false, false, true, true},
        CompareCase{"+inf and +inf", kInf, kInf, false, false, false, true, true},
        CompareCase{"-inf and -inf", -kInf, -kInf, false, false, false, true, true},
        CompareCase{"+inf and finite", kInf, 1.0, false, false, false, true, true},
        CompareCase{"-inf and finite", -kInf, 1.0, false, true, true, false, false},
        CompareCase{"+inf and -inf", kInf, -kInf, false, false, false, true, true},
        CompareCase{"-inf and +inf", -kInf, kInf, false, true, true, false, false},
        CompareCase{"invalid and invalid", INVALID_NUMERIC, INVALID_NUMERIC, true, false, true, false,
                    true},
        CompareCase{"invalid and a price", INVALID_NUMERIC, 123.45, false, false, false, true, true}));

// Both bounds are strict: -1e-7 itself is neither near zero nor below it, and -1.0000001e-7 is
// already below. NaN fails both tests, unlike in the table above, where it counts as greater.
TEST(Tolerant, SingleValueTests)
{
    struct Case {
        double x;
        bool nearZero;
        bool belowZero;
    };
    for (const Case& c : {Case{1e-7, false, false}, Case{-1e-7, false, false}, Case{5e-8, true, false},
                          Case{-5e-8, true, false}, Case{0.0, true, false}, Case{-0.0, true, false},
                          Case{-1.0000001e-7, false, true}, Case{-kInf, false, true}, Case{kInf, false, false},
                          Case{kNaN, false, false}}) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(NearZero(c.x), c.nearZero);
        EXPECT_EQ(BelowZero(c.x), c.belowZero);
    }
    EXPECT_EQ(COMPARE_EPSILON, 1e-7);
}

TEST(Tolerant, IntegerForm)
{
    EXPECT_TRUE(IsEqual(std::int32_t{0}, 0.0));
    EXPECT_TRUE(IsEqual(std::int32_t{0}, 5e-8));
    // The edge is outside the band here too, as it is for two doubles.
    EXPECT_FALSE(IsEqual(std::int32_t{0}, 1e-7));
    EXPECT_FALSE(IsEqual(std::int32_t{1}, 0.0));
    EXPECT_FALSE(IsEqual(std::int32_t{-1}, 0.0));
    // Converted exactly: the largest 32-bit value is one away from its neighbour.
    EXPECT_TRUE(IsEqual(std::numeric_limits<std::int32_t>::max(), 2147483647.0));
    // A conversion through float would round the largest value up to 2147483648 and break this
    // pair.
    EXPECT_FALSE(IsEqual(std::numeric_limits<std::int32_t>::max(), 2147483646.0));
    EXPECT_FALSE(IsEqual(std::int32_t{0}, kNaN));
}

} // namespace
