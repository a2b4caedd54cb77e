// The plug-in's entry and bar driver, through the built shared library.

#include "tests/support/Bits.h"
#include "plugin/Execute.h"
#include "runner/session/PluginLibrary.h"
#include "examples/PriceWalk.h"
#include "tests/support/TestRecord.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace {

using Values = std::vector<double>;

// Every call computes the same walk on a fresh record, so two results can differ only through the
// parameters.
Values PlotsWith(std::initializer_list<double> params, std::int32_t bars = 60)
{
    TestRecord t(PriceWalk(static_cast<std::size_t>(bars), 99));
    t.SetParams(params);
    Execute(&t.record);
    return t.Plotted();
}

// An empty list stands for 0.02 and 0.2, a lone value is the step, and a third value changes
// nothing.
TEST(Driver, ParametersAndDefaults)
{
    EXPECT_TRUE(SameBits(PlotsWith({}), PlotsWith({0.02, 0.2})));
    EXPECT_TRUE(SameBits(PlotsWith({0.03, 0.3, 7.0}), PlotsWith({0.03, 0.3})));
    // One record: its step, with the default limit.
    EXPECT_TRUE(SameBits(PlotsWith({0.03}), PlotsWith({0.03, 0.2})));
    // The equalities above would also hold if the parameters were never read; this one shows that
    // they reach the study.
    EXPECT_FALSE(SameBits(PlotsWith({0.03, 0.3}), PlotsWith({0.02, 0.2})));
}

// With 8 bars and a start at 5, the call computes bars 5, 6 and 7.
TEST(Driver, WalksFromTheCurrentBarToTheLast)
{
    TestRecord t(PriceWalk(8));
    t.record.m_curBar = 5;
    Execute(&t.record);
    // The current bar ends on the last one computed, not one past it.
    EXPECT_EQ(t.record.m_curBar, 7);
    EXPECT_EQ(t.record.m_checkouts, (std::vector<std::int32_t>{5, 6, 7}));
    // Fatal on a mismatch, because the loop indexes three plots.
    ASSERT_EQ(t.record.m_plots.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const CPlotRecord& p = t.record.m_plots[i];
        EXPECT_EQ(p.m_name, "ParCl");
        EXPECT_EQ(p.m_bar, 5 + static_cast<std::int32_t>(i));
        EXPECT_EQ(p.m_stream, 0);
        EXPECT_EQ(p.m_arg1, 0.0);
        EXPECT_EQ(p.m_arg2, -1);
        EXPECT_EQ(p.m_arg3, 0);
    }
    // The study's series, under the instance key the driver gives it.
    std::vector<std::string> keys;
    // Each entry is flattened to key@slot, so one comparison checks the names, their slot numbers
    // and that there are no others.
    for (const auto& [key, slot] : t.record.m_seriesNames)
        keys.push_back(key + "@" + std::to_string(slot));
    EXPECT_EQ(keys, (std::vector<std::string>{"/s_SAR,1/v1@0", "/s_SAR,1/v2@1", "/s_SAR,1/v3@2", "/s_SAR,1/v4@3",
                                              "/s_SAR,1/v5@4"}));
}

TEST(Driver, EveryBarFromZeroGetsOnePlotAndOneCheckout)
{
    TestRecord t(PriceWalk(30));
    Execute(&t.record);
    EXPECT_EQ(t.record.m_curBar, 29);
    EXPECT_EQ(t.record.m_plots.size(), 30u);
    EXPECT_EQ(t.record.m_checkouts.size(), 30u);
    // The index equals the bar number in both lists, so no bar is skipped, repeated or out of
    // order.
    for (std::int32_t bar = 0; bar < 30; ++bar) {
        EXPECT_EQ(t.record.m_plots[static_cast<std::size_t>(bar)].m_bar, bar);
        EXPECT_EQ(t.record.m_checkouts[static_cast<std::size_t>(bar)], bar);
    }
}

// A start at or past the bar count, or a record without bars, must leave the record as it was. No
// series may even be bound, since a single computed bar would already add five names.
TEST(Driver, NothingToDo)
{
    struct Case {
        const char* what;
        std::size_t bars;
        std::int32_t curBar;
        bool nullStreams;
    };
    // The largest bar number would overflow if it were incremented before being compared with the
    // count. The start of -4 must stay -4: it is moved to zero only when there is a bar to
    // compute.
    for (const Case& c : {Case{"at the bar count", 8, 8, false}, Case{"beyond it", 8, 100, false},
                          Case{"largest bar number", 8, std::numeric_limits<std::int32_t>::max(), false},
                          Case{"no bars", 0, 0, false}, Case{"no stream lists", 0, 0, true},
                          Case{"no bars, negative start", 0, -4, false}}) {
        SCOPED_TRACE(c.what);
        TestRecord t(PriceWalk(c.bars));
        if (c.nullStreams)
            t.record.m_streams = nullptr;
        t.record.m_curBar = c.curBar;
        Execute(&t.record);
        EXPECT_EQ(t.record.m_curBar, c.curBar);
        EXPECT_TRUE(t.record.m_plots.empty());
        EXPECT_TRUE(t.record.m_checkouts.empty());
        EXPECT_TRUE(t.record.m_seriesNames.empty());
        EXPECT_TRUE(t.record.m_seriesTable.empty());
    }
    Execute(nullptr); // no record: nothing to do, nothing touched
}

TEST(Driver, NegativeStartBeginsAtBarZero)
{
    TestRecord fromZero(PriceWalk(10));
    Execute(&fromZero.record);
    TestRecord negative(PriceWalk(10));
    negative.record.m_curBar = -3;
    Execute(&negative.record);
    // Ten checkouts, bars 0 to 9: the start of -3 adds none for bars -3 to -1.
    EXPECT_EQ(negative.record.m_checkouts, fromZero.record.m_checkouts);
    EXPECT_TRUE(SameBits(negative.Plotted(), fromZero.Plotted()));
    EXPECT_TRUE(SameBits(negative.record.m_seriesTable, fromZero.record.m_seriesTable));
}

// The bar count is taken once: bars that arrive during the call wait for the next.
TEST(Driver, LaterCallContinuesTheHistory)
{
    const auto bars = PriceWalk(50);
    TestRecord whole(bars);
    Execute(&whole.record);

    // The first 20 bars only, so this call ends on bar 19 and the other 30 come through Append.
    TestRecord parts(std::vector<TestRecord::HighLow>(bars.begin(), bars.begin() + 20));
    Execute(&parts.record);
    EXPECT_EQ(parts.record.m_curBar, 19);
    for (std::size_t i = 20; i < bars.size(); ++i)
        parts.Append(bars[i].high, bars[i].low);
    // Moved on by hand: Execute left it at 19, and starting there would compute bar 19 a second
    // time.
    parts.record.m_curBar = 20;
    Execute(&parts.record);
    EXPECT_TRUE(SameBits(parts.Plotted(), whole.Plotted()));
    // The stored series must match too, as later bars are computed from them and not from the
    // plots.
    EXPECT_TRUE(SameBits(parts.record.m_seriesTable, whole.record.m_seriesTable));
}

// As a host does it: open the library, find Execute by name, call it.
TEST(Loading, HostFindsExecuteByName)
{
    const PluginLibrary plugin(SAR_PLUGIN_PATH);
    ASSERT_NE(plugin.Execute(), nullptr);
    // Declared after the library object, so destroyed before it. The fourth bar's low of 8.8 falls
    // through the stop of 9.18, so the plot jumps from 9.0 to 12.0, the highest high so far.
    TestRecord loaded({{10, 9}, {11, 10}, {12, 11}, {11.5, 8.8}, {11, 8.5}});
    plugin.Execute()(&loaded.record);
    EXPECT_TRUE(SameBits(loaded.Plotted(), Values{9.0, 9.0, 9.0, 12.0, 12.0}));
}

// Three ways to fail, each with its own message: no such file, a bare name that is not in the
// current folder, and a library that loads but lacks the entry. An exception of another type is
// not caught here and fails the test.
TEST(Loading, ClearErrors)
{
    try {
        const PluginLibrary missing("no-such-plugin-library.so");
        FAIL() << "loaded a file that does not exist";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("cannot load plug-in 'no-such-plugin-library.so'"), std::string::npos)
            << e.what();
    }
    // A bare name is a file in the current folder, not whatever library the
    // loader's search would turn up under that name.
    const std::string bareName = std::filesystem::path(SAR_SYSFUNCS_PATH).filename().string();
    // If the file were in the current folder, the bare name would rightly load and the case would
    // prove nothing.
    ASSERT_FALSE(std::filesystem::exists(bareName));
    try {
        const PluginLibrary searched(bareName);
        FAIL() << "loaded '" << bareName << "' from the loader's search path";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("cannot load plug-in '" + bareName + "'"), std::string::npos) << e.what();
    }
    try {
        // This library exists, so the error has to come from looking up the function, not from
        // opening the file.
        const PluginLibrary noEntry(SAR_SYSFUNCS_PATH);
        FAIL() << "found Execute in the host library";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("has no function named Execute"), std::string::npos) << e.what();
    }
}

// A record whose first stream list holds no stream: nothing to compute,
// handled like no bars at all.
TEST(Driver, FirstListWithoutStreams)
{
    // With two lists, the second holds a stream of 8 bars. A driver that took its bar count from
    // any list but the first would compute them and move the current bar to 7.
    for (const std::size_t lists : {std::size_t{1}, std::size_t{2}}) {
        SCOPED_TRACE(lists);
        TestRecord t(PriceWalk(8));
        std::vector<CStreamList> empty(lists);
        if (lists > 1)
            empty[1].resize(1, CStreamRecord{std::vector<CBarRecord>(8)});
        // The record only points to this local vector, which therefore has to live until Execute
        // returns.
        t.record.m_streams = &empty;
        Execute(&t.record);
        EXPECT_EQ(t.record.m_curBar, 0);
        EXPECT_TRUE(t.record.m_plots.empty());
        EXPECT_TRUE(t.record.m_checkouts.empty());
    }
}

} // namespace
