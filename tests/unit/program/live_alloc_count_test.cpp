// A live run from a file allocates nothing per row: the reading thread's
// blocks go back to it to be filled again, and every row's text, bar,
// values and line reuse what the rows before left. (A count, not a time.)

#include "examples/PriceWalk.h"
#include "runner/platform/Descriptor.h"
#include "runner/program/live/LiveRun.h"
#include "runner/session/PluginLibrary.h"
#include "tests/support/FailingAllocator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

// The allocations of one live run over a file of `bars` daily bars, the
// bars' room reserved as plugin-host reserves it for a file.
long AllocationsOfALiveRun(std::size_t bars)
{
    std::string text = "Date,High,Low\n";
    int day = 0;
    for (const HighLow& b : PriceWalk(bars, 5)) {
        char row[80];
        std::snprintf(row, sizeof row, "%04d-%02d-%02d,%.4f,%.4f\n", 1900 + day / 336, 1 + day / 28 % 12,
                      1 + day % 28, b.high, b.low);
        text += row;
        ++day;
    }
    // A name of this run's own: another user's file of a fixed name in a
    // shared folder could be neither replaced nor removed.
    const fs::path path =
        fs::temp_directory_path() / ("live-alloc-" + std::to_string(bars) + "-" + std::to_string(std::random_device()()) + ".csv");
    std::ofstream(path, std::ios::binary) << text;

    const PluginLibrary plugin(SAR_PLUGIN_PATH);
    RunOptions options;
    options.mode = RunMode::Live;
    HostSession session(plugin.Execute(), options);
    session.Expect(text.size() / 32);
    PriceLayout layout;
    std::ostringstream out;
    std::string sink(text.size() * 2, '\0'); // the output's room, made before the count
    out.str(sink);
    const int fd = descriptor::Open(path.string(), O_RDONLY);
    EXPECT_GE(fd, 0);
    test_alloc::ResetCount();
    RunLive(LiveInput{fd, path.string(), false, [] { return false; }, path.string()}, PriceTableOptions{}, session,
            layout, out, [](const std::string&) {}, [](const std::string&) {});
    const long count = test_alloc::Count();
    descriptor::Close(fd);
    fs::remove(path);
    EXPECT_EQ(session.Bars().size(), bars);
    return count;
}

TEST(LiveAllocationCount, NothingPerRow)
{
    const long small = AllocationsOfALiveRun(4000);
    const long large = AllocationsOfALiveRun(40000);
    // What grows with the bars grows by a quarter at a time (the plug-in's
    // five series), and the reader's blocks (six at most) grow to the rows
    // of a read: a few hundred more for ten times the rows, where one
    // allocation a row would be 36,000.
    EXPECT_LT(large - small, 1000) << small << " allocations for 4,000 rows, " << large << " for 40,000";
}

} // namespace
