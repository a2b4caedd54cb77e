// The host's side of a run, HostSession called directly with plug-ins of
// the test's own: a call must check out every bar to the last (one that
// stops partway fails the run), a value plotted off the bars is dropped,
// every series covers every bar, a live bar forms over its updates and each
// call starts on it, and a table of several symbols is computed symbol by
// symbol, one whose rows have no prices passed by.

#include "runner/session/HostSession.h"
#include "runner/input/table/PriceTable.h"
#include "runner/text/Error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// What the test plug-ins do, set before each run.
struct Behaviour {
    std::int32_t checkOutTo = -1; // the last bar checked out; -1: the last there is
    std::vector<std::int32_t> plotOn; // bars plotted on besides those walked; each gets the bar's number
    std::vector<std::int32_t> startedOn; // each call's m_curBar as it came
    std::vector<CBarRecord> seen;        // the last bar as each call saw it
};
Behaviour g;

std::int32_t Bars(const CZelBaseData& record)
{
    return PrimaryBarCount(record);
}

void Plot(CZelBaseData* record, const std::string& name, double value, std::int32_t bar)
{
    record->m_plotSink(record->m_plotSinkContext, name, value, bar);
}

// Walks from m_curBar, plotting each bar's high as "P" and checking it out,
// up to g.checkOutTo; then plots g.plotOn.
void Walker(CZelBaseData* record)
{
    g.startedOn.push_back(record->m_curBar);
    const std::int32_t count = Bars(*record);
    if (count > 0)
        g.seen.push_back((*record->m_streams)[0][0].m_bars[static_cast<std::size_t>(count - 1)]);
    const std::int32_t last = g.checkOutTo < 0 ? count - 1 : g.checkOutTo;
    for (std::int32_t bar = std::max(record->m_curBar, 0); bar <= last; ++bar) {
        record->m_curBar = bar;
        Plot(record, "P", (*record->m_streams)[0][0].m_bars[static_cast<std::size_t>(bar)].m_high, bar);
        record->m_checkouts.push_back(bar);
    }
    for (const std::int32_t bar : g.plotOn)
        Plot(record, "Q", bar, bar);
    record->m_curBar = count; // one past the last, as a plug-in may leave it
}

std::vector<CBarRecord> Walk(std::size_t n)
{
    std::vector<CBarRecord> bars(n);
    for (std::size_t i = 0; i < n; ++i) {
        bars[i].m_dateTime = 45000.0 + static_cast<double>(i);
        bars[i].m_high = 10.0 + static_cast<double>(i);
        bars[i].m_low = 9.0 + static_cast<double>(i);
        bars[i].m_open = bars[i].m_close = 9.5 + static_cast<double>(i);
    }
    return bars;
}

// A call that stops before the last bar fails the run, wherever it stops.
TEST(HostSession, ACallMustCheckOutEveryBar)
{
    struct Case {
        std::size_t bars;
        std::int32_t checkOutTo;
        std::string error; // empty: none
    };
    for (const Case& c : {Case{5, -1, ""}, Case{5, 4, ""}, Case{5, 3, "bar 4 of 5 was not checked out"},
                          Case{5, 1, "bar 2 of 5 was not checked out"}, Case{1, 0, ""}}) {
        SCOPED_TRACE(c.checkOutTo);
        g = {};
        g.checkOutTo = c.checkOutTo;
        HostSession session(&Walker, {});
        std::string error;
        try {
            session.RunAll(Walk(c.bars));
        } catch (const Error& e) {
            error = e.what();
            EXPECT_EQ(e.ExitCode(), 1);
        }
        if (c.error.empty()) {
            EXPECT_EQ(error, "");
        } else {
            EXPECT_EQ(error.rfind("the plug-in stopped before the last bar: ", 0), 0u) << error;
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
    // A live call that checks out nothing names the bar it started on.
    g = {};
    HostSession live(&Walker, {});
    const std::vector<CBarRecord> bars = Walk(2);
    live.Append(bars[0]);
    g.checkOutTo = 0;
    try {
        live.Append(bars[1]);
        ADD_FAILURE() << "a call that checked out nothing passed";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("bar 1 of 2 was not checked out"), std::string::npos) << e.what();
    }
    // Nothing checked out at all.
    g = {};
    HostSession none(
        [](CZelBaseData* record) { record->m_curBar = 2; }, {});
    EXPECT_THROW(none.RunAll(Walk(3)), Error);
}

// A value plotted on a bar that is not there (before the first, one past
// the last) is dropped; every series covers every bar, empty where nothing
// was plotted.
TEST(HostSession, PlotsOffTheBarsAreDropped)
{
    g = {};
    g.plotOn = {-1, 0, 2, 3, 4, 100};
    HostSession session(&Walker, {});
    session.RunAll(Walk(4));
    const std::vector<PlotSeries>& plots = session.Plots();
    ASSERT_EQ(plots.size(), 2u);
    EXPECT_EQ(plots[0].name, "P");
    EXPECT_EQ(plots[0].values, (std::vector<double>{10, 11, 12, 13}));
    EXPECT_EQ(plots[1].name, "Q");
    ASSERT_EQ(plots[1].values.size(), 4u);
    EXPECT_EQ(plots[1].plotted, (std::vector<std::uint8_t>{1, 0, 1, 1}));
    EXPECT_EQ(plots[1].values[0], 0.0);
    EXPECT_TRUE(std::isnan(plots[1].values[1]));
    EXPECT_EQ(plots[1].values[2], 2.0);
    EXPECT_EQ(plots[1].values[3], 3.0);
}

// Live: each new bar and each update is one call that starts on the last
// bar, wherever the last call left m_curBar; with ticks the bar opens at its
// open (held within its range) and widens to its high and low, the last
// update the bar exactly.
TEST(HostSession, LiveBarsFormOverTheirUpdates)
{
    g = {};
    RunOptions options;
    options.mode = RunMode::Live;
    options.ticks = 2;
    HostSession session(&Walker, options);
    const std::vector<CBarRecord> bars = Walk(2);
    session.Append(bars[0]);
    CBarRecord glitched = bars[1];
    glitched.m_open = 99.0; // outside its range
    session.Append(glitched);
    EXPECT_EQ(g.startedOn, (std::vector<std::int32_t>{0, 0, 0, 1, 1, 1}));
    ASSERT_EQ(g.seen.size(), 6u);
    // Bar 0 (open 9.5, range 9..10): 9.5, then half way, then whole.
    EXPECT_EQ(g.seen[0].m_high, 9.5);
    EXPECT_EQ(g.seen[0].m_low, 9.5);
    EXPECT_EQ(g.seen[1].m_high, 9.75);
    EXPECT_EQ(g.seen[1].m_low, 9.25);
    EXPECT_EQ(g.seen[2].m_high, 10.0);
    EXPECT_EQ(g.seen[2].m_low, 9.0);
    // Bar 1's open of 99 is held at its high, 11.
    EXPECT_EQ(g.seen[3].m_high, 11.0);
    EXPECT_EQ(g.seen[3].m_low, 11.0);
    EXPECT_EQ(g.seen[5].m_high, 11.0);
    EXPECT_EQ(g.seen[5].m_low, 10.0);
    EXPECT_EQ(session.Bars().back().m_open, 99.0); // the bar as it came, once whole
    EXPECT_EQ(session.Plots()[0].values, (std::vector<double>{10, 11}));

    // A revision of the forming bar is one call on it.
    CBarRecord revised = bars[1];
    revised.m_high = 12.0;
    session.Revise(revised);
    EXPECT_EQ(g.startedOn.back(), 1);
    EXPECT_EQ(session.Plots()[0].values, (std::vector<double>{10, 12}));
}

// Several symbols: a session each, the plots gathered over the table's bars;
// a symbol whose rows have no prices has no bar and no session.
TEST(RunEachSeries, EachSymbolOnARecordOfItsOwn)
{
    PriceTableOptions options;
    const PriceTable table = ReadPriceTable(PageText(std::string("Symbol,Date,High,Low\n"
                                                                 "A,2024-01-02,10,9\n"
                                                                 "B,2024-01-02,,\n"
                                                                 "A,2024-01-03,11,10\n"
                                                                 "C,2024-01-02,20,19\n"
                                                                 "B,2024-01-03,null,null\n"
                                                                 "C,2024-01-03,21,20\n")),
                                            "t.csv", options);
    ASSERT_EQ(table.series.size(), 3u);
    EXPECT_EQ(table.series[1].symbol, "B");
    EXPECT_EQ(table.series[1].count, 0u);
    g = {};
    const std::vector<PlotSeries> plots = RunEachSeries(&Walker, {}, table);
    EXPECT_EQ(g.startedOn.size(), 2u) << "a call for a symbol without a bar";
    ASSERT_EQ(plots.size(), 1u);
    EXPECT_EQ(plots[0].values, (std::vector<double>{10, 11, 20, 21}));
    EXPECT_EQ(plots[0].plotted, (std::vector<std::uint8_t>{1, 1, 1, 1}));
}

} // namespace
