#pragma once

#include "runner/chart/ChartData.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

// An interactive chart in one self-contained HTML file, drawn by TradingView
// Lightweight Charts (its script embedded): candles (or high-low bars where
// the input has no Open and Close), the stops as dots below and above the
// price, the turns marked, the latest close and stop tagged, zoom and pan,
// and a crosshair that reads out a bar's time as the data has it (to the
// fraction of a second), its prices as the input wrote them, and its stop.
// Prices on the axis at the data's own precision. It opens on the whole
// history; past 200,000 bars the older bars are joined into points of
// several bars each (the first's open, the highest high, the lowest low, the
// last's close and stop), the latest 50,000 kept one by one, and the
// legend says how many bars each joins. Opens offline. Throws a Failure
// when plugin-host was built without the library.
void WriteHtmlChart(std::ostream& out, const ChartInput& input);

// The same page served live: it holds the bars up to the feed's update
// `sequence` and follows the feed's event stream from there
// (`events?after=SEQUENCE` beside the page), applying each bar as it comes.
void WriteLiveHtmlChart(std::ostream& out, const ChartInput& input, std::uint64_t sequence);

// The live page's events: one bar as the page applies it (one line of
// JSON: its time, prices, prices as written, time as the data has it, stop
// and side). Keeps how finely the bars' times are written so far.
class LivePageBars {
public:
    std::string Bar(const ChartInput& input, std::size_t bar);

private:
    void Add(long long microseconds);
    bool m_timeOfDay = false;
    int m_secondDigits = -1;
    // The last bar sent, and its time.
    bool m_known = false;
    std::size_t m_bar = 0;
    long long m_time = 0;
    ChartClock m_clock;
};
