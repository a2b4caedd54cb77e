#pragma once

#include "runner/session/PluginLibrary.h"
#include "runner/input/table/PriceTable.h"
#include "host/ZelBaseData.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct RunOptions {
    RunMode mode = RunMode::Batch;
    // Live only: price updates of each bar after it arrives at its open (0:
    // each bar arrives whole).
    int ticks = 0;
    std::vector<double> params;
};

// What the plug-in plotted: per name, in the order the names first appeared,
// the last value plotted on each bar.
struct PlotSeries {
    std::string name;
    std::vector<double> values;
    // Whether anything was plotted on the bar: a byte each, not a bit, so
    // that a reader on another thread may read the bars before the one being
    // plotted on.
    std::vector<std::uint8_t> plotted;
};

// Plays the host: one record of the stand-in host, its bars, and the
// plug-in's Execute called on it as a host calls it. What each call plotted
// is taken out of the record into the series after the call, so the record
// does not grow with the calls of a live session.
class HostSession {
public:
    HostSession(PluginEntry execute, const RunOptions& options);
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    // Batch: the bars given over to the record, one Execute over all.
    void RunAll(std::vector<CBarRecord> bars);
    // Live: a new bar, arriving whole or (with ticks) at its open and then
    // widening to its range, one Execute per update.
    void Append(const CBarRecord& bar);
    // Live: the forming (last) bar revised, and recomputed.
    void Revise(const CBarRecord& bar);
    // Live: room for about `bars` bars, when the input tells how many may
    // come (a file's size): the bars then never move to grow. Room never
    // used is never touched and takes no memory.
    void Expect(std::size_t bars);

    const std::vector<CBarRecord>& Bars() const { return m_held; }
    const std::vector<PlotSeries>& Plots() const { return m_plots; }
    // The host's record as the calls left it: the plug-in's series in it
    // (study::ReadState reads the study's state there).
    const CZelBaseData& Record() const { return m_record; }

    // Batch, with a reader of the plots on another thread while RunAll runs
    // (set before it). A bar's plots are final once the plug-in has plotted
    // on a later bar, or the call has returned: FinalBars() counts the bars
    // final so far (read with acquire), `advanced` is called now and then as
    // it grows, and at the end. Should the plug-in go on to change what a
    // reader may have read (plot on a bar counted final, or plot a new name
    // once any bar is), `stop` is called first, and must return only once the
    // reader reads no more; FinalBars then stops where it was. Plots() reads
    // as it would without a reader: every value lands as it always does.
    void ShareWhileRunning(std::function<void()> advanced, std::function<void()> stop);
    std::size_t FinalBars() const { return m_final.load(std::memory_order_acquire); }

private:
    void Call();
    static void Plotted(void* context, const std::string& name, double value, std::int32_t bar);
    void Publish(std::size_t final);
    void StopSharing();

    PluginEntry m_execute;
    int m_ticks;
    std::vector<CStreamList> m_streams;
    std::vector<CBarRecord>& m_held;
    CZelBaseData m_record;
    std::vector<PlotSeries> m_plots;
    std::size_t m_expected = 0;
    // Sharing with a reader (ShareWhileRunning); `m_finalHere` is the
    // plug-in's thread's own copy of m_final.
    bool m_sharing = false;
    std::size_t m_finalHere = 0;
    std::size_t m_told = 0;
    std::atomic<std::size_t> m_final{0};
    std::function<void()> m_advanced;
    std::function<void()> m_stop;
};

// Batch over a table of several series (one per symbol): each computed on
// a record of its own, one session after another; what was plotted is
// gathered over the table's bars, as one session over them would have it.
// With `state`, the study's state columns (study::StateColumns, `asked` put
// before its error) are gathered there the same way.
std::vector<PlotSeries> RunEachSeries(PluginEntry execute, const RunOptions& options, const PriceTable& table,
                                      std::vector<PlotSeries>* state = nullptr, std::string_view asked = {});
