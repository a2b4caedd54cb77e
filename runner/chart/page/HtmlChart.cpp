#include "runner/chart/page/HtmlChart.h"

#include "runner/chart/ChartData.h"
#include "runner/session/Study.h"
#include "runner/chart/page/ChartLibrary.h"
#include "runner/chart/TimeAxis.h"
#include "runner/text/Text.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <date/date.h>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kPage1 = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>)";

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

constexpr std::string_view kPage3 = R"(</h1>
<div id="legend"><span>candles: hollow up, filled down</span><span class="long">&#9679; )";
// The study's legend words go between kLegend parts.
constexpr std::string_view kLegend1 = R"(</span><span class="short">&#9679; )";
constexpr std::string_view kLegend2 = R"(</span><span><span class="long">&#9650;</span><span class="short">&#9660;</span> )";
constexpr std::string_view kLegend3 = R"(</span><span>scroll to zoom, drag to pan</span></div>
<div id="readout"></div>
</header>
<div id="chart"></div>
<footer>Chart drawn with TradingView Lightweight Charts&trade; (Apache License 2.0), Copyright &copy; TradingView, Inc., https://www.tradingview.com/</footer>
<script>
)";

// The page's own code: the data below it, drawn once the library is there.
// Bar times are the library's: Unix seconds (fractions for sub-second
// bars), or bar numbers; the readout and the crosshair show each bar's time
// as the data has it, and its prices as the input wrote them.
constexpr std::string_view kPage4 = R"page(
</script>
<script>
"use strict";
window.addEventListener("error", (e) => { document.body.dataset.error = String(e.message); });
(function () {
  const d = window.sarData;
  const LW = LightweightCharts;
  const box = document.getElementById("chart");
  // As the chart's SVG writes prices: fixed decimals, or significant digits
  // (in exponent form for tiny prices).
  const fmt = (v) => {
    v = Number(v);
    if (d.significant === 0) return v.toFixed(d.decimals);
    const e = v === 0 ? 0 : Math.floor(Math.log10(Math.abs(v)));
    return (e < -4 || e >= d.significant ? v.toExponential(d.significant - 1) : v.toPrecision(d.significant))
      .replace(/\.?0+(?=e|$)/, "").replace(/e([+-])(\d)$/, "e$10$2");
  };
  const priceFormat = { type: "custom", formatter: fmt, minMove: d.minMove };
  const label = new Map(d.bars.map((b, i) => [b[0], d.timed ? d.times[i] : "bar " + b[0]]));
  const chart = LW.createChart(box, {
    width: box.clientWidth, height: box.clientHeight,
    layout: { background: { color: "#ffffff" }, textColor: "#333333" },
    grid: { vertLines: { color: "#eeeeee" }, horzLines: { color: "#eeeeee" } },
    rightPriceScale: { borderColor: "#999999" },
    timeScale: { borderColor: "#999999", timeVisible: d.intraday, secondsVisible: d.seconds },
    crosshair: { mode: LW.CrosshairMode.Normal },
    localization: { timeFormatter: (t) => label.get(t) ?? String(t), priceFormatter: fmt },
  });
  if (!d.timed) chart.applyOptions({ timeScale: { tickMarkFormatter: (t) => String(t) } });
  // A day's tick names its month too: zoomed in, no month start may be in
  // view to tell which month a bare "13" is in. The first bar's tick names
  // its context (Feb 2023, Jan 2 09:30), as the SVG's first label does: a
  // short series may hold no year's or day's start to tell it. The rest as
  // the library has them.
  const months = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
  const first = d.bars.length ? d.bars[0][0] : undefined;
  if (d.timed) chart.applyOptions({ timeScale: {
    tickMarkMaxCharacterLength: Math.max(8, d.firstLabel.length),
    tickMarkFormatter: (t, type) => {
      if (t === first) {
        document.body.dataset.firstTick = d.firstLabel; // what a test can read of the canvas
        return d.firstLabel;
      }
      if (type !== LW.TickMarkType.DayOfMonth) return null;
      const day = new Date(t * 1000);
      return months[day.getUTCMonth()] + " " + day.getUTCDate();
    },
  } });
  // Candles with Open and Close; bars without an Open; without a Close a
  // line from high to low (a candle with no body), never a made-up close.
  const ink = "#333333", none = "rgba(0,0,0,0)";
  if (d.style !== "candles")
    document.querySelector("#legend span").textContent = d.style === "bars" ? "bars: high to low, close right" : "bars: high to low";
  let prices;
  if (d.style === "candles") {
    prices = chart.addCandlestickSeries({
      upColor: "#ffffff", downColor: ink, borderUpColor: ink, borderDownColor: ink,
      wickUpColor: ink, wickDownColor: ink, priceLineVisible: false, priceFormat,
    });
    prices.setData(d.bars.map((b) => ({ time: b[0], open: b[1], high: b[2], low: b[3], close: b[4] })));
  } else if (d.style === "bars") {
    prices = chart.addBarSeries({ upColor: ink, downColor: ink, openVisible: false, priceLineVisible: false, priceFormat });
    prices.setData(d.bars.map((b) => ({ time: b[0], open: b[4], high: b[2], low: b[3], close: b[4] })));
  } else {
    prices = chart.addCandlestickSeries({
      upColor: none, downColor: none, borderVisible: false, wickUpColor: ink, wickDownColor: ink,
      priceLineVisible: false, lastValueVisible: false, priceFormat,
    });
    prices.setData(d.bars.map((b) => ({ time: b[0], open: b[3], high: b[2], low: b[3], close: b[3] })));
  }
  const stops = (colour) => chart.addLineSeries({
    color: colour, lineVisible: false, pointMarkersVisible: true, pointMarkersRadius: 2.5,
    lastValueVisible: false, priceLineVisible: false, crosshairMarkerVisible: false, priceFormat,
  });
  const long = stops("#0072B2");
  const short = stops("#D55E00");
  long.setData(d.stops.map((s) => s[2] > 0 ? { time: s[0], value: s[1] } : { time: s[0] }));
  short.setData(d.stops.map((s) => s[2] < 0 ? { time: s[0], value: s[1] } : { time: s[0] }));
  prices.setMarkers(d.turns.map((t) => t[1] > 0
    ? { time: t[0], position: "belowBar", color: "#0072B2", shape: "arrowUp" }
    : { time: t[0], position: "aboveBar", color: "#D55E00", shape: "arrowDown" }));
  if (d.stops.length > 0) {
    const last = d.stops[d.stops.length - 1];
    (last[2] > 0 ? long : short).createPriceLine({
      price: last[1], color: last[2] > 0 ? "#0072B2" : "#D55E00", lineWidth: 1,
      lineStyle: LW.LineStyle.Dashed, axisLabelVisible: true, title: last[2] > 0 ? )page";
// The study's words for the sides go between the script's parts.
constexpr std::string_view kPage5 = R"page( : )page";
constexpr std::string_view kPage6 = R"page(,
    });
  }
  const byTime = new Map(d.stops.map((s) => [s[0], s]));
  const readout = document.getElementById("readout");
  // A price as the input wrote it, else at the data's precision.
  const price = (i, k) => d.texts ? d.texts[i][k - 1] : fmt(d.bars[i][k]);
  const show = (i) => {
    const b = d.bars[i];
    const s = byTime.get(b[0]);
    const names = ["", "O", "H", "L", "C"];
    const parts = [];
    for (let k = 1; k <= 4; ++k)
      if ((k !== 1 || d.hasOpen) && (k !== 4 || d.hasClose)) parts.push(names[k] + " " + price(i, k));
    readout.textContent = label.get(b[0]) + "\u00a0\u00a0 " + parts.join(" ");
    if (s) {
      const span = document.createElement("span");
      span.className = s[2] > 0 ? "long" : "short";
      span.textContent = "\u00a0\u00a0 stop " + fmt(s[1]) + (s[2] > 0 ? )page";
constexpr std::string_view kPage7 = R"page( : )page";
constexpr std::string_view kPage8 = R"page();
      readout.appendChild(span);
    }
  };
  const indexAt = new Map(d.bars.map((b, i) => [b[0], i]));
  chart.subscribeCrosshairMove((p) => {
    const i = p.time !== undefined ? indexAt.get(p.time) : undefined;
    if (i !== undefined) show(i); else if (d.bars.length) show(d.bars.length - 1);
  });
  if (d.bars.length) show(d.bars.length - 1);
  window.addEventListener("resize", () => chart.resize(box.clientWidth, box.clientHeight));
  // The latest bars first, as a trader looks; zoom out for the history.
  const n = d.bars.length;
  if (n > 300) chart.timeScale().setVisibleLogicalRange({ from: n - 300, to: n + 3 });
  else {
    // All bars, with room left of the first for its label, centred on it
    // (about 7 pixels a letter).
    const label = d.timed ? 7 * d.firstLabel.length : 0;
    const room = box.clientWidth - 70;
    const m = label > 0 && 2 * room > label ? Math.max(0, label * n / (2 * room - label) - 0.5) : 0;
    if (m > 0) chart.timeScale().setVisibleLogicalRange({ from: -0.5 - m, to: n - 0.5 });
    else chart.timeScale().fitContent();
  }
  // Tells a test (or anyone) that the chart has drawn, and how many bars.
  requestAnimationFrame(() => requestAnimationFrame(() => {
    document.body.dataset.barsDrawn = String(prices.data().length);
  }));
})();
</script>
</body>
</html>
)page";

// Text as a JavaScript string inside a script element.
void WriteJsString(std::ostream& out, std::string_view text)
{
    out << '"';
    for (char ch : text) {
        const auto u = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\' || ch == '<' || ch == '>' || ch == '&' || u < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", u);
            out << buffer;
        } else {
            out << ch;
        }
    }
    out << '"';
}

// How the bars' times read: the date; the time of day where any bar has
// one; seconds and their fraction as far as any bar needs.
struct TimeForm {
    bool timeOfDay = false;
    int secondDigits = -1; // -1: minutes only; 0, 3 or 6 decimals of a second otherwise
};

TimeForm TimeFormOf(const std::vector<long long>& times)
{
    TimeForm form;
    for (long long t : times) {
        const long long us = ((t % 86400000000LL) + 86400000000LL) % 86400000000LL;
        form.timeOfDay = form.timeOfDay || us != 0;
        const int digits = us % 60000000 == 0 ? -1 : us % 1000000 == 0 ? 0 : us % 1000 == 0 ? 3 : 6;
        form.secondDigits = std::max(form.secondDigits, digits);
    }
    return form;
}

std::string TimeText(long long microseconds, const TimeForm& form)
{
    const auto t = date::sys_time<std::chrono::microseconds>(std::chrono::microseconds(microseconds));
    const auto day = std::chrono::floor<date::days>(t);
    const date::year_month_day ymd{day};
    const long long us = (t - day).count();
    char buffer[64];
    int length = std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                               static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    if (form.timeOfDay) {
        const long long s = us / 1000000;
        length += std::snprintf(buffer + length, sizeof buffer - static_cast<std::size_t>(length), " %02lld:%02lld",
                                s / 3600, s / 60 % 60);
        if (form.secondDigits >= 0)
            length += std::snprintf(buffer + length, sizeof buffer - static_cast<std::size_t>(length), ":%02lld", s % 60);
        if (form.secondDigits > 0) {
            const long long fraction = form.secondDigits == 3 ? us % 1000000 / 1000 : us % 1000000;
            if (form.secondDigits == 3)
                std::snprintf(buffer + length, sizeof buffer - static_cast<std::size_t>(length), ".%03lld", fraction);
            else
                std::snprintf(buffer + length, sizeof buffer - static_cast<std::size_t>(length), ".%06lld", fraction);
        }
    }
    return buffer;
}

} // namespace

void WriteHtmlChart(std::ostream& out, const ChartInput& input)
{
    RequireChartLibrary();
    const std::string_view script = ChartLibraryScript();
    const std::vector<CBarRecord>& bars = input.bars;

    const PlotSeries* stops = study::StopSeries(input.plots);
    const std::vector<signed char> sides = study::StopSides(bars, stops);
    const std::vector<long long> micros = input.timed ? ChartTimes(bars) : std::vector<long long>{};
    const TimeForm form = TimeFormOf(micros);
    const PricePrecision precision(input);
    ShortestBuffer buffer;
    // The library's time of bar i: Unix seconds, or the bar's number.
    const auto time = [&](std::size_t i) {
        if (!input.timed)
            return std::to_string(i);
        const long long us = micros[i];
        const long long s = us >= 0 ? us / 1000000 : -((-us + 999999) / 1000000);
        const long long fraction = us - s * 1000000;
        if (fraction == 0)
            return std::to_string(s);
        char text[40];
        std::snprintf(text, sizeof text, "%lld.%06lld", s, fraction);
        std::string t = text;
        t.erase(t.find_last_not_of('0') + 1);
        return t;
    };
    // The prices as written go into the page only where the data's
    // precision does not already give them back (most files write every
    // price alike; it halves a large page).
    bool texts = false;
    if (input.texts != nullptr && input.texts->Size() == bars.size()) {
        const bool present[4] = {input.hasOpen, true, true, input.hasClose};
        for (std::size_t i = 0; i < bars.size() && !texts; ++i) {
            const double prices[4] = {bars[i].m_open, bars[i].m_high, bars[i].m_low, bars[i].m_close};
            for (int k = 0; k < 4 && !texts; ++k)
                texts = present[k] &&
                        input.texts->Text(i, static_cast<PriceTexts::Price>(k)) != precision.Format(prices[k]);
        }
    }
    const char* style = input.hasOpen && input.hasClose ? "candles" : input.hasClose ? "bars" : "range";
    // The smallest step of the price axis: the data's last decimal.
    double minMove = 1.0;
    if (precision.Significant() > 0) {
        double magnitude = 0.0;
        for (const CBarRecord& b : bars)
            magnitude = std::max(magnitude, std::fabs(b.m_high));
        minMove = magnitude > 0.0 ? std::pow(10.0, std::floor(std::log10(magnitude)) - (precision.Significant() - 1)) : 1e-12;
    } else {
        minMove = std::pow(10.0, -precision.Decimals());
    }

    const std::string title = input.title.Whole();
    out << kPage1 << MarkupEscaped(title) << kPage2 << MarkupEscaped(title) << kPage3 << MarkupEscaped(study::kLongLegend) << kLegend1
        << MarkupEscaped(study::kShortLegend) << kLegend2 << MarkupEscaped(study::kTurnsLegend) << kLegend3;
    out << script << '\n';
    out << "</script>\n<script>\nwindow.sarData = {timed: " << (input.timed ? "true" : "false")
        << ", intraday: " << (input.timed && IsIntraday(micros) ? "true" : "false")
        << ", seconds: " << (form.secondDigits >= 0 ? "true" : "false") << ", style: \"" << style << '"'
        << ", hasOpen: " << (input.hasOpen ? "true" : "false") << ", hasClose: " << (input.hasClose ? "true" : "false")
        << ", firstLabel: ";
    WriteJsString(out, FirstTimeLabel(micros));
    out << ", decimals: " << precision.Decimals() << ", significant: " << precision.Significant()
        << ", minMove: " << Shortest(minMove, buffer) << ",\nbars: [";
    const auto number = [&](double v) { out << Shortest(v, buffer); };
    for (std::size_t i = 0; i < bars.size(); ++i) {
        out << (i > 0 ? ",\n[" : "[") << time(i) << ',';
        number(bars[i].m_open);
        out << ',';
        number(bars[i].m_high);
        out << ',';
        number(bars[i].m_low);
        out << ',';
        number(bars[i].m_close);
        out << ']';
    }
    out << "],\ntimes: [";
    for (std::size_t i = 0; i < micros.size(); ++i)
        out << (i > 0 ? (i % 8 == 0 ? ",\n" : ",") : "") << '"' << TimeText(micros[i], form) << '"';
    out << "],\ntexts: ";
    if (texts) {
        out << '[';
        for (std::size_t i = 0; i < bars.size(); ++i) {
            out << (i > 0 ? ",\n[" : "[");
            for (int k = 0; k < 4; ++k) {
                if (k > 0)
                    out << ',';
                WriteJsString(out, input.texts->Text(i, static_cast<PriceTexts::Price>(k)));
            }
            out << ']';
        }
        out << ']';
    } else {
        out << "null";
    }
    out << ",\nstops: [";
    bool first = true;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        if (sides[i] == 0)
            continue;
        out << (first ? "[" : ",\n[") << time(i) << ',';
        number(stops->values[i]);
        out << ',' << static_cast<int>(sides[i]) << ']';
        first = false;
    }
    out << "],\nturns: [";
    first = true;
    signed char side = 0;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        if (sides[i] == 0)
            continue;
        if (side != 0 && sides[i] != side) {
            out << (first ? "[" : ",[") << time(i) << ',' << static_cast<int>(sides[i]) << ']';
            first = false;
        }
        side = sides[i];
    }
    const std::string longTag(study::kLongTag), shortTag(study::kShortTag);
    out << "]};" << kPage4;
    WriteJsString(out, "stop" + longTag);
    out << kPage5;
    WriteJsString(out, "stop" + shortTag);
    out << kPage6;
    WriteJsString(out, longTag);
    out << kPage7;
    WriteJsString(out, shortTag);
    out << kPage8;
}
