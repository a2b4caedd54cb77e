/*
 * Writes a web page by streaming fixed page text around the title, the library script and a data
 * object. The bars are first reduced to two arrays indexed like them, times and sides, and these
 * drive the object's three lists: bars, stops and turns. The script in kPage4 reads the object as
 * soon as it runs, so both the data and the library have to come before it. The lists are
 * positional: a change to the order of the fields written here needs the same change in kPage4.
 */
#include "runner/HtmlChart.h"

#include "runner/ChartData.h"
#include "runner/ChartLibrary.h"
#include "runner/Text.h"

#include <cmath>
#include <string_view>

namespace {

// The page is cut wherever a value goes in, so each piece ends in the middle of an element. In
// these raw literals a closing parenthesis directly followed by a double quote would end the
// string early.
constexpr std::string_view kPage1 = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>)";

// The classes long and short are also set by the readout code in kPage4, and their two colours are
// repeated there for the dots, arrows and price line; change them together.
constexpr std::string_view kPage2 = R"(</title>
<style>
  html, body { margin: 0; height: 100%; font: 13px sans-serif; color: #333; background: #fff; }
  body { display: flex; flex-direction: column; }
  header { padding: 8px 12px 4px; }
  h1 { font-size: 16px; font-weight: normal; margin: 0 0 4px; }
  #legend { font-size: 12px; min-height: 16px; }
  #readout { font-size: 12px; height: 16px; white-space: nowrap; overflow: hidden; }
  #legend span { margin-right: 16px; white-space: nowrap; }
  .long { color: #0072B2; } .short { color: #D55E00; }
  #chart { flex: 1; min-height: 300px; position: relative; }
  footer { font-size: 11px; color: #777; padding: 2px 12px 6px; }
</style>
</head>
<body>
<header>
<h1>)";

// Ends inside an open script element, so whatever is streamed next is run as script, not shown as
// text. The ids chart and readout are looked up by kPage4.
constexpr std::string_view kPage3 = R"(</h1>
<div id="legend"><span>candles: hollow up, filled down</span><span class="long">&#9679; stop, long: below the price</span><span class="short">&#9679; stop, short: above the price</span><span><span class="long">&#9650;</span><span class="short">&#9660;</span> turned long, short</span><span>scroll to zoom, drag to pan</span></div>
<div id="readout"></div>
</header>
<div id="chart"></div>
<footer>Chart drawn with TradingView Lightweight Charts&trade; (Apache License 2.0), Copyright &copy; TradingView, Inc., https://www.tradingview.com/</footer>
<script>
)";

// The page's own code: the data below it, drawn once the library is there.
constexpr std::string_view kPage4 = R"(
</script>
<script>
"use strict";
window.addEventListener("error", (e) => { document.body.dataset.error = String(e.message); });
(function () {
  const d = window.sarData;
  const LW = LightweightCharts;
  const bar = (t) => d.timed ? t : "bar " + t;
  const box = document.getElementById("chart");
  const chart = LW.createChart(box, {
    width: box.clientWidth, height: box.clientHeight,
    layout: { background: { color: "#ffffff" }, textColor: "#333333" },
    grid: { vertLines: { color: "#eeeeee" }, horzLines: { color: "#eeeeee" } },
    rightPriceScale: { borderColor: "#999999" },
    timeScale: { borderColor: "#999999", timeVisible: d.intraday, secondsVisible: false },
    crosshair: { mode: LW.CrosshairMode.Normal },
    localization: d.timed ? {} : { timeFormatter: (t) => "bar " + t },
  });
  if (!d.timed) chart.applyOptions({ timeScale: { tickMarkFormatter: (t) => String(t) } });
  const candles = chart.addCandlestickSeries({
    upColor: "#ffffff", downColor: "#333333", borderUpColor: "#333333", borderDownColor: "#333333",
    wickUpColor: "#333333", wickDownColor: "#333333", priceLineVisible: false,
  });
  candles.setData(d.bars.map((b) => ({ time: b[0], open: b[1], high: b[2], low: b[3], close: b[4] })));
  const stops = (colour) => chart.addLineSeries({
    color: colour, lineVisible: false, pointMarkersVisible: true, pointMarkersRadius: 2.5,
    lastValueVisible: false, priceLineVisible: false, crosshairMarkerVisible: false,
  });
  const long = stops("#0072B2");
  const short = stops("#D55E00");
  long.setData(d.stops.map((s) => s[2] > 0 ? { time: s[0], value: s[1] } : { time: s[0] }));
  short.setData(d.stops.map((s) => s[2] < 0 ? { time: s[0], value: s[1] } : { time: s[0] }));
  candles.setMarkers(d.turns.map((t) => t[1] > 0
    ? { time: t[0], position: "belowBar", color: "#0072B2", shape: "arrowUp" }
    : { time: t[0], position: "aboveBar", color: "#D55E00", shape: "arrowDown" }));
  if (d.stops.length > 0) {
    const last = d.stops[d.stops.length - 1];
    (last[2] > 0 ? long : short).createPriceLine({
      price: last[1], color: last[2] > 0 ? "#0072B2" : "#D55E00", lineWidth: 1,
      lineStyle: LW.LineStyle.Dashed, axisLabelVisible: true, title: last[2] > 0 ? "stop, long" : "stop, short",
    });
  }
  const byTime = new Map(d.stops.map((s) => [s[0], s]));
  const readout = document.getElementById("readout");
  const fmt = (v) => Number(v).toPrecision(8).replace(/\.?0+$/, "");
  const show = (time, b) => {
    const s = byTime.get(time);
    const when = d.timed ? new Date(time * 1000).toISOString().slice(0, d.intraday ? 16 : 10).replace("T", " ") : "bar " + time;
    readout.innerHTML = when + " &nbsp; O " + fmt(b[1]) + " H " + fmt(b[2]) + " L " + fmt(b[3]) + " C " + fmt(b[4]) +
      (s ? " &nbsp; <span class=\"" + (s[2] > 0 ? "long" : "short") + "\">stop " + fmt(s[1]) + (s[2] > 0 ? ", long" : ", short") + "</span>" : "");
  };
  const barAt = new Map(d.bars.map((b) => [b[0], b]));
  chart.subscribeCrosshairMove((p) => {
    const b = p.time !== undefined ? barAt.get(p.time) : undefined;
    if (b) show(p.time, b); else if (d.bars.length) show(d.bars[d.bars.length - 1][0], d.bars[d.bars.length - 1]);
  });
  if (d.bars.length) show(d.bars[d.bars.length - 1][0], d.bars[d.bars.length - 1]);
  window.addEventListener("resize", () => chart.resize(box.clientWidth, box.clientHeight));
  // The latest bars first, as a trader looks; zoom out for the history.
  const n = d.bars.length;
  if (n > 300) chart.timeScale().setVisibleLogicalRange({ from: n - 300, to: n + 3 });
  else chart.timeScale().fitContent();
  // Tells a test (or anyone) that the chart has drawn, and how many bars.
  requestAnimationFrame(() => requestAnimationFrame(() => {
    document.body.dataset.barsDrawn = String(candles.data().length);
  }));
})();
</script>
</body>
</html>
)";

} // namespace

void WriteHtmlChart(std::ostream& out, const std::vector<CBarRecord>& bars, const std::vector<PlotSeries>& plots,
                    bool timed, const std::string& title)
{
    // Comes before the first write, so that a throw leaves out untouched.
    RequireChartLibrary();
    const std::string_view script = ChartLibraryScript();

    const PlotSeries* stops = StopSeries(plots);
    const std::vector<signed char> sides = StopSides(bars, stops);
    // Bar times as Unix seconds (the library's time), strictly rising; bar
    // numbers without times.
    std::vector<long long> times(bars.size());
    for (std::size_t i = 0; i < bars.size(); ++i) {
        // m_dateTime counts days: 25569 becomes second 0 and 25570.5 becomes 129600. Rounding, not
        // truncating, keeps a product that falls just under a whole second from losing that
        // second.
        long long t = timed ? std::llround((bars[i].m_dateTime - 25569.0) * 86400.0) : static_cast<long long>(i);
        // Compares with the adjusted time before it, so a run of equal times spreads out by a
        // second each: 100, 100, 100 become 100, 101, 102. The page also looks bars and stops up
        // by time, which needs distinct values. Bar numbers rise already and are left alone.
        if (i > 0 && t <= times[i - 1])
            t = times[i - 1] + 1;
        times[i] = t;
    }
    bool intraday = false;
    // One gap under half a day (43200 seconds) is enough and ends the loop: hourly bars, 3600
    // apart, count as intraday, daily bars, 86400 apart, do not. The page then shows the time of
    // day as well as the date.
    for (std::size_t i = 1; i < bars.size() && !intraday; ++i)
        intraday = timed && times[i] - times[i - 1] < 86400 / 2;

    // The title lands in markup twice, in the title element and in the heading, so it is escaped
    // both times.
    out << kPage1 << MarkupEscaped(title) << kPage2 << MarkupEscaped(title) << kPage3;
    out << script << '\n';
    // The data gets a script element of its own, after the library's; kPage4 closes it and opens a
    // third for the page code.
    out << "</script>\n<script>\nwindow.sarData = {timed: " << (timed ? "true" : "false")
        << ", intraday: " << (intraday ? "true" : "false") << ",\nbars: [";
    ShortestBuffer buffer;
    // The one buffer is reused for every number, which works because each result is streamed
    // before the next call.
    const auto number = [&](double v) { out << Shortest(v, buffer); };
    for (std::size_t i = 0; i < bars.size(); ++i) {
        out << (i > 0 ? ",\n[" : "[") << times[i] << ',';
        number(bars[i].m_open);
        out << ',';
        number(bars[i].m_high);
        out << ',';
        number(bars[i].m_low);
        out << ',';
        number(bars[i].m_close);
        out << ']';
    }
    out << "],\nstops: [";
    bool first = true;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        // Bars without a stop are left out of the list, so the separator depends on first and not
        // on i. This test also guards stops below: if stops is null, every side must be 0.
        if (sides[i] == 0)
            continue;
        out << (first ? "[" : ",\n[") << times[i] << ',';
        number(stops->values[i]);
        // Without the cast a signed char would be streamed as a character, not as 1 or -1.
        out << ',' << static_cast<int>(sides[i]) << ']';
        first = false;
    }
    out << "],\nturns: [";
    first = true;
    signed char side = 0;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        if (sides[i] == 0)
            continue;
        // A turn is a change from the last non-zero side, so bars without a stop in between do not
        // hide or repeat it. Sides 0, 1, 1, 0, -1 give a single turn, on the fifth bar with side
        // -1; the first side seen is no turn, as side is still 0.
        if (side != 0 && sides[i] != side) {
            out << (first ? "[" : ",[") << times[i] << ',' << static_cast<int>(sides[i]) << ']';
            first = false;
        }
        side = sides[i];
    }
    // Closes the turns list and the object; kPage4 starts by closing the script element.
    out << "]};" << kPage4;
}
