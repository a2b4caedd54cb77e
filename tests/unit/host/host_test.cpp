// The stand-in host library and the bars-ago accessors. The function object
// is built by libSysFuncs; the accessors' type test runs in this binary.

#include "host/BarsAgo.h"
#include "host/SysFuncs.h"
#include "tests/support/TestRecord.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The largest bars-ago a caller can pass; the table's last two rows use it to push the shortfall
// to the edge of 32 bits and past it.
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();

// Bar b of stream s has high 100 + b + 1000 s and low 50 + b + 1000 s, so a
// price tells which bar and stream the host saw.
void FillBars(TestRecord& t, int count)
{
    // Two more streams beside the one Append fills make three in all, numbered 0 to 2, each with
    // the same count of bars.
    t.AddStream();
    t.AddStream();
    for (int b = 0; b < count; ++b) {
        t.Append(100.0 + b, 50.0 + b);
        for (std::size_t s = 1; s < 3; ++s) {
            const double offset = 1000.0 * static_cast<double>(s);
            t.Stream(s).push_back(CBarRecord{0.0, 0.0, offset + 100.0 + b, offset + 50.0 + b, 0.0, 0.0});
        }
    }
}

// The bar (plus 1000 per stream) that each accessor's host call saw.
using SeenBy = std::function<double(CSysFuncBase*, std::int32_t, std::int32_t, const CZelBaseData&)>;

// Brings four different results to one scale, bar + 1000 per stream, so that a single expected
// number serves every accessor. HighAt on stream 2, bar 3 gives 2103, less 100 is 2003.
const std::vector<std::pair<std::string, SeenBy>>& Accessors()
{
    static const std::vector<std::pair<std::string, SeenBy>> accessors = {
        {"HighAt", [](CSysFuncBase* f, std::int32_t d, std::int32_t n, const CZelBaseData&) { return HighAt(f, d, n) - 100.0; }},
        {"LowAt", [](CSysFuncBase* f, std::int32_t d, std::int32_t n, const CZelBaseData&) { return LowAt(f, d, n) - 50.0; }},
        {"CurrentBarAt",
         [](CSysFuncBase* f, std::int32_t d, std::int32_t n, const CZelBaseData& r) {
             // The call returns a bar number with no trace of the stream, so the stream is taken
             // from the record's index.
             return CurrentBarAt(f, d, n) + 1000.0 * r.m_dataIndex;
         }},
        {"PlotNumericAt",
         [](CSysFuncBase* f, std::int32_t d, std::int32_t n, const CZelBaseData& r) {
             // The call's own result is a count of plots, so the bar and stream are read from the
             // plot it has just recorded.
             PlotNumericAt(f, d, n, "X", 1.0, 0.0, -1, 0);
             return r.m_plots.back().m_bar + 1000.0 * r.m_plots.back().m_stream;
         }},
    };
    return accessors;
}

// One row: the record before the call, the call's arguments, and what must be seen and left
// behind. The lookback fields come in before and after pairs because a call reaching back before
// bar 0 may change them.
struct AccessCase {
    const char* what;
    std::int32_t curBar;
    std::int32_t dataIndex;
    std::int32_t barsAgo;
    std::int32_t maxLookbackBefore;
    std::int32_t lookbackShortBefore;
    double seen; // bar the host call saw, plus 1000 per stream
    std::int32_t maxLookbackAfter;
    std::int32_t lookbackShortAfter;
};

// GoogleTest finds this overload by the argument's type and prints the row's name in a failure
// instead of the struct's raw bytes.
void PrintTo(const AccessCase& c, std::ostream* os)
{
    *os << c.what;
}

class AccessorTable : public ::testing::TestWithParam<AccessCase> {};

TEST_P(AccessorTable, HostSeesTheClampedBarAndTheRecordIsPutBack)
{
    const AccessCase& c = GetParam();
    for (const auto& [name, seenBy] : Accessors()) {
        SCOPED_TRACE(name);
        // A fresh record for each accessor, since the lookback fields keep what a call writes: in
        // the row that goes from 2 to 3, a second accessor on the same record would start from 3
        // and find nothing to raise.
        TestRecord t;
        FillBars(t, 10);
        t.record.m_curBar = c.curBar;
        // No row asks for stream 7, so finding the row's own index here afterwards proves that the
        // accessor set it.
        t.record.m_dataIndex = 7;
        t.record.m_maxLookback = c.maxLookbackBefore;
        t.record.m_lookbackShort = c.lookbackShortBefore;
        CSystemFuncs funcs(&t.record);

        EXPECT_EQ(seenBy(&funcs, c.dataIndex, c.barsAgo, t.record), c.seen);
        // The current bar is put back after the call, but the stream index is not: it stays at the
        // stream asked for.
        EXPECT_EQ(t.record.m_curBar, c.curBar);
        EXPECT_EQ(t.record.m_dataIndex, c.dataIndex);
        EXPECT_EQ(t.record.m_maxLookback, c.maxLookbackAfter);
        EXPECT_EQ(t.record.m_lookbackShort, c.lookbackShortAfter);
    }
}

// A shortfall is bars-ago less the current bar. At bar 5, 8 back is short by 3: the host sees bar
// 0, and a maximum of 2 rises to 3 with the short flag set, while a maximum of 3 or 4 stays and
// the flag stays 0. From bar -5, kMax32 back is short by kMax32 + 5, which is recorded as kMax32.
INSTANTIATE_TEST_SUITE_P(
    BarsAgo, AccessorTable,
    ::testing::Values(
        AccessCase{"current bar", 3, 0, 0, 0, 0, 3, 0, 0},
        AccessCase{"one back", 3, 0, 1, 0, 0, 2, 0, 0},
        AccessCase{"back to bar 0 exactly", 3, 0, 3, 0, 0, 0, 0, 0},
        AccessCase{"short by 3, more than before", 5, 0, 8, 2, 0, 0, 3, 1},
        AccessCase{"short by 3, as much as before", 5, 0, 8, 3, 0, 0, 3, 0},
        AccessCase{"short by 3, less than before", 5, 0, 8, 4, 0, 0, 4, 0},
        AccessCase{"first bar, one back", 0, 0, 1, 0, 0, 0, 1, 1},
        AccessCase{"other stream", 4, 2, 1, 0, 0, 2003, 0, 0},
        AccessCase{"largest bars-ago", 1, 0, kMax32, 0, 0, 0, kMax32 - 1, 1},
        AccessCase{"negative current bar, shortfall past 32 bits", -5, 0, kMax32, 0, 0, 0, kMax32, 1}),
    [](const ::testing::TestParamInfo<AccessCase>& param) {
        // GoogleTest takes only letters, digits and underscores in a parameter's name, and no two
        // alike, so rows must still differ once their punctuation is replaced: "one back" becomes
        // "one_back". The cast is needed because isalnum is undefined for negative char values.
        std::string name = param.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(BarsAgo, PlotNumericAtPassesItsArgumentsAndReturnsTheHostsResult)
{
    TestRecord t;
    FillBars(t, 4);
    t.record.m_curBar = 3;
    CSystemFuncs funcs(&t.record);
    t.record.m_plots.resize(2); // the host's result counts the plots recorded

    // Each argument has a value of its own, so two swapped on the way to the host would show. The
    // result is 3 because two plots were already there.
    EXPECT_EQ(PlotNumericAt(&funcs, 1, 0, "ParCl", -2.5, 0.25, -1, 7), 3.0);
    ASSERT_EQ(t.record.m_plots.size(), 3u);
    const CPlotRecord& p = t.record.m_plots.back();
    EXPECT_EQ(p.m_name, "ParCl");
    EXPECT_EQ(p.m_value, -2.5);
    EXPECT_EQ(p.m_arg1, 0.25);
    EXPECT_EQ(p.m_arg2, -1);
    EXPECT_EQ(p.m_arg3, 7);
    EXPECT_EQ(p.m_bar, 3);
    EXPECT_EQ(p.m_stream, 1);
}

// A function object of a class the host did not build.
class ForeignFuncs : public CSysFuncBase {
public:
    // Keeps a plain pointer and does not own the record, which must outlive this object.
    explicit ForeignFuncs(CZelBaseData* record) : m_record(record) {}
    // Hands out a usable record, so a refusal can only come from the object's class, not from a
    // lack of data.
    CZelBaseData* GetBaseData() override { return m_record; }
    void BarCheckout() override {}

private:
    CZelBaseData* m_record;
};

TEST(BarsAgo, TypeTestAcrossBinaries)
{
    TestRecord t;
    FillBars(t, 3);
    t.record.m_curBar = 2;

    CSystemFuncs hostFuncs(&t.record);
    CSysFuncBase* asBase = &hostFuncs;
    // The cast succeeds only if this binary and the library agree on the class's type information;
    // the accessors depend on the same agreement to accept a host object.
    EXPECT_EQ(dynamic_cast<CSystemFuncs*>(asBase), &hostFuncs);
    EXPECT_EQ(HighAt(asBase, 0, 0), 102.0);
}

TEST(BarsAgo, RefusedCallsTouchNothing)
{
    TestRecord t;
    FillBars(t, 3);
    // Bar 1 of three: the bar after it does exist, so bars-ago -1 is refused for pointing forward,
    // not for running out of data.
    t.record.m_curBar = 1;
    t.record.m_dataIndex = 5;

    ForeignFuncs foreign(&t.record);
    CSystemFuncs host(&t.record);
    struct Refusal {
        const char* what;
        CSysFuncBase* funcs;
        std::int32_t barsAgo;
    };
    // The most negative value has no positive counterpart in 32 bits, and subtracting it from the
    // current bar would overflow there.
    for (const Refusal& r : {Refusal{"foreign class", &foreign, 0}, Refusal{"future bar", &host, -1},
                             Refusal{"most negative", &host, std::numeric_limits<std::int32_t>::min()}}) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(CurrentBarAt(r.funcs, 0, r.barsAgo), -1);
        EXPECT_EQ(HighAt(r.funcs, 0, r.barsAgo), INVALID_NUMERIC);
        EXPECT_EQ(LowAt(r.funcs, 0, r.barsAgo), INVALID_NUMERIC);
        EXPECT_EQ(PlotNumericAt(r.funcs, 0, r.barsAgo, "ParCl", 1.0, 0.0, -1, 0), INVALID_NUMERIC);
        EXPECT_EQ(t.record.m_curBar, 1);
        // Still 5 though the calls asked for stream 0: a refusal comes before the stream is
        // selected.
        EXPECT_EQ(t.record.m_dataIndex, 5);
        EXPECT_EQ(t.record.m_maxLookback, 0);
        EXPECT_TRUE(t.record.m_plots.empty());
    }
}

// Bars and streams the host does not hold are never read.
TEST(StandInHost, OutsideTheHostsBars)
{
    struct Case {
        const char* what;
        bool nullStreams;
        bool emptyList;
        std::int32_t curBar;
        std::int32_t dataIndex;
    };
    // With three bars and three streams, index 3 is the first one past the end of either and -1
    // the first before the start.
    for (const Case& c : {Case{"null stream lists", true, false, 0, 0}, Case{"empty stream list", false, true, 0, 0},
                          Case{"bar past the end", false, false, 3, 0}, Case{"negative bar", false, false, -1, 0},
                          Case{"stream past the end", false, false, 0, 3}, Case{"negative stream", false, false, 0, -1}}) {
        SCOPED_TRACE(c.what);
        TestRecord t;
        FillBars(t, 3);
        std::vector<CStreamList> empty;
        if (c.nullStreams)
            t.record.m_streams = nullptr;
        if (c.emptyList)
            t.record.m_streams = &empty;
        t.record.m_curBar = c.curBar;
        t.record.m_dataIndex = c.dataIndex;
        CSystemFuncs funcs(&t.record);
        EXPECT_EQ(funcs.High(), INVALID_NUMERIC);
        EXPECT_EQ(funcs.Low(), INVALID_NUMERIC);
        // The current bar is reported as the record has it, even where no such bar exists; only
        // the prices turn invalid.
        EXPECT_EQ(funcs.CurrentBar(), c.curBar);
        if (c.nullStreams || c.emptyList) {
            EXPECT_EQ(PrimaryBarCount(t.record), 0);
        }
    }
}

TEST(StandInHost, RecordsCheckoutsAndKnowsItsRecord)
{
    TestRecord t;
    FillBars(t, 3);
    CSystemFuncs funcs(&t.record);
    EXPECT_EQ(funcs.GetBaseData(), &t.record);
    EXPECT_EQ(PrimaryBarCount(t.record), 3);
    // Out of order on purpose: the list must follow the calls, neither sorted nor counted up.
    for (std::int32_t bar : {0, 2, 1}) {
        t.record.m_curBar = bar;
        funcs.BarCheckout();
    }
    EXPECT_EQ(t.record.m_checkouts, (std::vector<std::int32_t>{0, 2, 1}));
}

// A host that takes plotted values through a sink gets each value with its
// bar, and PlotNumeric gives the count so far, as it does without a sink.
TEST(StandInHost, PlotSinkGetsEachValueAndTheCount)
{
    struct Seen {
        std::string name;
        double value;
        std::int32_t bar;
    };
    // The same calls run both ways, so the counts are held to one expectation whether or not a
    // sink is set.
    for (const bool sink : {true, false}) {
        SCOPED_TRACE(sink ? "through the sink" : "into the record");
        TestRecord t;
        FillBars(t, 3);
        std::vector<Seen> seen;
        if (sink) {
            // The lambda captures nothing; the vector reaches it through the context pointer,
            // which must be set along with the sink and stay valid while values are plotted.
            t.record.m_plotSink = [](void* context, const std::string& name, double value, std::int32_t bar) {
                static_cast<std::vector<Seen>*>(context)->push_back({name, value, bar});
            };
            t.record.m_plotSinkContext = &seen;
        }
        CSystemFuncs funcs(&t.record);
        std::vector<double> counts;
        for (std::int32_t bar : {0, 2, 1}) {
            t.record.m_curBar = bar;
            counts.push_back(funcs.PlotNumeric("P", 10.0 + bar, 0.0, 0, 0));
        }
        EXPECT_EQ(counts, (std::vector<double>{1.0, 2.0, 3.0}));
        if (sink) {
            ASSERT_EQ(seen.size(), 3u);
            EXPECT_EQ(seen[1].name, "P");
            // The second call ran at bar 2, so its value is 10 + 2.
            EXPECT_EQ(seen[1].value, 12.0);
            EXPECT_EQ(seen[1].bar, 2);
            // With a sink the record's plot list stays empty, so the running count is kept in this
            // field instead.
            EXPECT_EQ(t.record.m_sunkPlots, 3u);
            EXPECT_TRUE(t.record.m_plots.empty());
        } else {
            EXPECT_EQ(t.record.m_plots.size(), 3u);
        }
    }
}

// A record whose first stream list holds no stream has no bars.
TEST(StandInHost, FirstListWithoutStreams)
{
    TestRecord t;
    // Unlike the empty stream list above, there is a first list to look into, so the check for a
    // missing stream has to be made inside it as well.
    std::vector<CStreamList> lists(1);
    t.record.m_streams = &lists;
    EXPECT_EQ(PrimaryBarCount(t.record), 0);
    CSystemFuncs funcs(&t.record);
    EXPECT_EQ(funcs.High(), INVALID_NUMERIC);
    EXPECT_EQ(funcs.Low(), INVALID_NUMERIC);
}

} // namespace
