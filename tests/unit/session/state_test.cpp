// The study's state as plugin-host reads it from the host's record after
// the real plug-in's calls: each bar's position, factor, next stop, extreme
// and turn, the same after one batch call as after a live host's calls bar
// by bar, tick by tick and revision by revision; and the error for a record
// that holds no such state.

#include "runner/session/PluginLibrary.h"
#include "runner/session/Study.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace {

CBarRecord Bar(double high, double low, double open = 0.0)
{
    CBarRecord b;
    b.m_high = high;
    b.m_low = low;
    b.m_open = open == 0.0 ? (high + low) / 2 : open;
    b.m_close = b.m_open;
    return b;
}

// Bit for bit, so that 0.0 and -0.0 or two NaNs are told apart.
void ExpectSame(const study::BarState& a, const study::BarState& b)
{
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a.position), std::bit_cast<std::uint64_t>(b.position));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a.factor), std::bit_cast<std::uint64_t>(b.factor));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a.nextStop), std::bit_cast<std::uint64_t>(b.nextStop));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a.extreme), std::bit_cast<std::uint64_t>(b.extreme));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a.turn), std::bit_cast<std::uint64_t>(b.turn));
}

class StateTest : public ::testing::Test {
protected:
    const PluginLibrary plugin{SAR_PLUGIN_PATH};

    std::vector<study::BarState> Batch(const std::vector<CBarRecord>& bars, RunOptions options = {}) const
    {
        HostSession session(plugin.Execute(), options);
        session.RunAll(bars);
        const study::State state = study::ReadState(session);
        EXPECT_EQ(state.Bars(), bars.size());
        std::vector<study::BarState> out;
        for (std::size_t b = 0; b < bars.size(); ++b)
            out.push_back(state.At(b));
        return out;
    }
};

// Five bars whose stops, factors and extremes are known from the study's
// own arithmetic (with 0.02 and 0.2): long from the first bar, a new high
// on each of the next two, short on the fourth, a new low on the fifth.
TEST_F(StateTest, EachBarAsTheRecordHoldsIt)
{
    const std::vector<study::BarState> s =
        Batch({Bar(10, 9), Bar(11, 10), Bar(12, 11), Bar(11.5, 8.8), Bar(11, 8.5)});
    ASSERT_EQ(s.size(), 5u);
    const double position[] = {1, 1, 1, -1, -1};
    const double factor[] = {0.02, 0.04, 0.02 + 0.02 + 0.02, 0.02, 0.04};
    // The extreme of the side held: highest high while long, lowest low
    // while short (both reset on the turn to the turning bar's own).
    const double extreme[] = {10, 11, 12, 8.8, 8.5};
    const double turn[] = {0, 0, 0, 1, 0};
    for (std::size_t b = 0; b < s.size(); ++b) {
        SCOPED_TRACE("bar " + std::to_string(b));
        EXPECT_EQ(s[b].position, position[b]);
        EXPECT_EQ(s[b].factor, factor[b]);
        EXPECT_EQ(s[b].extreme, extreme[b]);
        EXPECT_EQ(s[b].turn, turn[b]);
        EXPECT_EQ(s[b].Long(), position[b] > 0);
    }
    // The next bar's stop: lowered to a low while long, raised to the
    // previous high on the turn, then projected toward the new low.
    EXPECT_EQ(s[0].nextStop, 9.0);
    EXPECT_EQ(s[1].nextStop, 9.0);
    EXPECT_EQ(s[2].nextStop, 0.06 * (12.0 - 9.0) + 9.0);
    EXPECT_EQ(s[3].nextStop, 12.0);
    EXPECT_EQ(s[4].nextStop, 0.04 * (8.5 - 12.0) + 12.0);
}

// Prices that never move turn the position on every bar after the first:
// each bar but the first is a turn, and the first is none (it has no bar
// before it).
TEST_F(StateTest, ATurnIsAChangeOfSideFromTheBarBefore)
{
    const std::vector<study::BarState> s = Batch(std::vector<CBarRecord>(6, Bar(5, 5)));
    for (std::size_t b = 0; b < s.size(); ++b) {
        SCOPED_TRACE("bar " + std::to_string(b));
        EXPECT_EQ(s[b].position, b % 2 == 0 ? 1.0 : -1.0);
        EXPECT_EQ(s[b].turn, b == 0 ? 0.0 : 1.0);
        EXPECT_EQ(s[b].extreme, 5.0);
    }
}

// A live host's calls (each bar appended, with and without ticks, and the
// forming bar revised to other prices and back) leave each bar's state as
// one batch call over all of them does, bit for bit: read after the bar's
// last call, before the next bar comes.
TEST_F(StateTest, LiveTicksAndRevisionsLeaveTheBatchState)
{
    std::vector<CBarRecord> bars;
    for (int i = 0; i < 300; ++i) {
        const double mid = 100.0 + 10.0 * ((i * 37) % 23 - 11) / 11.0 + 0.1 * i;
        bars.push_back(Bar(mid + 0.5 + (i % 3) * 0.25, mid - 0.5 - (i % 5) * 0.125, mid + 0.1 * ((i % 7) - 3)));
    }
    for (const RunOptions& params : {RunOptions{}, RunOptions{RunMode::Batch, 0, {0.05, 0.3}}}) {
        const std::vector<study::BarState> batch = Batch(bars, params);
        for (const int ticks : {0, 1, 4}) {
            SCOPED_TRACE("ticks " + std::to_string(ticks));
            RunOptions live = params;
            live.mode = RunMode::Live;
            live.ticks = ticks;
            HostSession session(plugin.Execute(), live);
            // The record holds the study's series from its first call on;
            // the state read then follows them as they grow.
            session.Append(bars[0]);
            const study::State state = study::ReadState(session);
            ASSERT_EQ(state.Bars(), 1u);
            ExpectSame(state.At(0), batch[0]);
            for (std::size_t b = 1; b < bars.size(); ++b) {
                session.Append(bars[b]);
                if (b % 10 == 0) {
                    // Revised to a wider range, then back as it was.
                    CBarRecord wide = bars[b];
                    wide.m_high += 20;
                    wide.m_low -= 20;
                    session.Revise(wide);
                    session.Revise(bars[b]);
                }
                ASSERT_EQ(state.Bars(), b + 1);
                SCOPED_TRACE("bar " + std::to_string(b));
                ExpectSame(state.At(b), batch[b]);
                ExpectSame(state.At(b - 1), batch[b - 1]);
            }
        }
    }
}

// The state as columns: one value per bar, each as At gives it.
TEST_F(StateTest, ColumnsHoldEveryBar)
{
    const std::vector<CBarRecord> bars{Bar(10, 9), Bar(11, 10), Bar(12, 11), Bar(11.5, 8.8)};
    HostSession session(plugin.Execute(), RunOptions{});
    session.RunAll(bars);
    const std::vector<PlotSeries> columns = study::StateColumns(session);
    ASSERT_EQ(columns.size(), study::kStateCount);
    const study::State state = study::ReadState(session);
    for (std::size_t k = 0; k < columns.size(); ++k) {
        EXPECT_EQ(columns[k].name, study::kStateNames[k]);
        ASSERT_EQ(columns[k].values.size(), bars.size());
        for (std::size_t b = 0; b < bars.size(); ++b) {
            const study::BarState s = state.At(b);
            const double expected[] = {s.position, s.factor, s.nextStop, s.extreme, s.turn};
            EXPECT_EQ(columns[k].plotted[b], 1);
            EXPECT_EQ(columns[k].values[b], expected[k]);
        }
    }
}

// A record without the study's series (another plug-in's, or one whose
// series stop short of the study's five) is refused with the series it
// lacks; series shorter than the bars cover only their own bars.
TEST(StateRecord, OnlyARecordHoldingTheStudysSeries)
{
    CZelBaseData record;
    try {
        (void)study::ReadState(record);
        ADD_FAILURE() << "a record without series read as the study's state";
    } catch (const Error& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::Failure);
        EXPECT_NE(std::string(e.what()).find("\"/s_SAR,1/v1\" (the factor of the Parabolic SAR)"), std::string::npos)
            << e.what();
    }
    for (std::size_t k = 0; k < 4; ++k) {
        record.m_seriesNames[std::string(study::kSeriesKeys[k])] = static_cast<std::int16_t>(k);
        record.m_seriesTable.push_back({1.0, 2.0, 3.0});
    }
    // The fifth names a slot the table does not have.
    record.m_seriesNames[std::string(study::kSeriesKeys[4])] = 4;
    try {
        (void)study::ReadState(record);
        ADD_FAILURE() << "a series without its slot was read";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("\"/s_SAR,1/v5\" (the lowest low"), std::string::npos) << e.what();
    }
    record.m_seriesTable.push_back({7.0, 8.0});
    const study::State state = study::ReadState(record);
    EXPECT_EQ(state.Bars(), 2u);
    EXPECT_EQ(state.At(1).position, 2.0);
    EXPECT_FALSE(state.At(1).Long());
    EXPECT_EQ(state.At(1).extreme, 8.0); // not long: the lowest low's series
}

} // namespace
