// When a live run redraws its charts, on a clock the test sets: about once
// a second for a small chart, and never so often that redrawing a large one
// takes more than about a tenth of the run.

#include "runner/program/live/LiveRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace {

using Clock = RedrawSchedule::Clock;
using std::chrono::duration;
using std::chrono::duration_cast;

Clock::duration Seconds(double s)
{
    return duration_cast<Clock::duration>(duration<double>(s));
}

double SecondsBetween(Clock::time_point a, Clock::time_point b)
{
    return duration<double>(b - a).count();
}

TEST(RedrawSchedule, DueAfterTheLastRedraw)
{
    const Clock::time_point start{};
    struct Case {
        std::string name;
        double drawnSeconds; // the last redraw's time; negative: none yet
        std::size_t drawnBars;
        std::size_t bars; // now
        double due;       // seconds after the last redraw ended (or the start)
    };
    for (const Case& c : {
             Case{"a small chart, before its first redraw", -1, 0, 1000, 1.0},
             Case{"a small chart: once a second", 0.004, 1000, 1001, 1.0},
             // A long file read fast: the first redraw would cost 5 s or more.
             Case{"5,000,000 bars before a first redraw: 10 x 1 us a bar", -1, 0, 5000000, 50.0},
             Case{"5,000,000 bars drawn in 7 s: 10 x 7 s", 7.0, 5000000, 5000001, 70.0},
             // A small redraw's time a bar is mostly its fixed part.
             Case{"a small redraw, then a history of 5,000,000 bars", 0.02, 1000, 5001000, 50.2},
             Case{"slower than 1 us a bar: the last redraw's time", 3.0, 1000000, 1000000, 30.0},
         }) {
        SCOPED_TRACE(c.name);
        RedrawSchedule schedule(start);
        Clock::time_point last = start;
        if (c.drawnSeconds >= 0) {
            last = start + Seconds(7);
            schedule.Drawn(c.drawnBars, last - Seconds(c.drawnSeconds), last);
        }
        EXPECT_NEAR(SecondsBetween(last, schedule.Due(c.bars)), c.due, 1e-3);
    }
}

} // namespace
