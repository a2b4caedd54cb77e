/*
 * Writes the fixed parts of a chart page in two halves, with room between them for the chart
 * library and the page's data. The first half runs from the doctype to an open script element; the
 * second closes that element and adds the script that reads window.sarData, builds the series,
 * readout and tags and, on a live page, follows the event stream. The functions share only the
 * constant text below, so the order rests on the caller: head, script content, end. Element ids,
 * class names and colours tie the markup, the styles and the script together, and a change to one
 * has to be made in the others.
 */
#include "runner/chart/page/PageMarkup.h"

#include "runner/session/Study.h"
#include "runner/text/Text.h"

namespace {

// Stops inside the open title element, so that the title can follow directly. The charset stands
// ahead of the title, so that letters outside ASCII in it are read as UTF-8. A plain raw string
// ends at the first closing parenthesis followed by a quote; the script further down has that pair
// in its rgba colour, which is why it alone carries a delimiter of its own.
constexpr std::string_view kPage1 = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>)";

// The script relies on several of these rules. The readout has a fixed height, so that its
// changing text never resizes the chart, which takes the height left over. The chart box is
// positioned because the price tags are placed inside it, and the tags ignore the pointer so that
// the crosshair still works beneath them. A tag is 16 + 2 = 18 pixels high, and the script counts
// on that: it centres a tag 9 pixels above its price and starts the next at least 19 lower. Prices
// at 100 and 105 thus put the tops at 91 and 110. The long and short colours are repeated in the
// script.
constexpr std::string_view kPage2 = R"(</title>
<style>
  html, body { margin: 0; height: 100%; font: 13px sans-serif; color: #333; background: #fff; }
  body { display: flex; flex-direction: column; }
  header { padding: 8px 12px 4px; }
  h1 { font-size: 16px; font-weight: normal; margin: 0 0 4px; }
  #legend, #joined { font-size: 12px; min-height: 16px; }
  #readout { font-size: 12px; height: 16px; white-space: nowrap; overflow: hidden; }
  #legend span { margin-right: 16px; white-space: nowrap; }
  .long { color: #0072B2; } .short { color: #D55E00; }
  #chart { flex: 1; min-height: 300px; position: relative; }
  .tag { position: absolute; z-index: 3; display: none; font-size: 11px; line-height: 16px; padding: 1px 5px;
         color: #fff; border-radius: 2px; white-space: nowrap; pointer-events: none; opacity: 0.9; }
  footer { font-size: 11px; color: #777; padding: 2px 12px 6px; }
</style>
</head>
<body>
<header>
<h1>)";

// The candles entry has to stay the first span of the legend: for data without an Open or a Close
// the script looks up that first span and replaces its words. The text ends inside the long span,
// which takes its colour from the class and its words from the study.
constexpr std::string_view kPage3 = R"(</h1>
<div id="legend"><span>candles: hollow up, filled down</span><span class="long">&#9679; )";
// The study's legend words go between kLegend parts.
constexpr std::string_view kLegend1 = R"(</span><span class="short">&#9679; )";
// The triangles match the turn markers the script draws: an up arrow below the bar for a turn to
// long, a down arrow above it for a turn to short. They are character references, so they are
// written as they stand; escaped, they would show as code.
constexpr std::string_view kLegend2 = R"(</span><span><span class="long">&#9650;</span><span class="short">&#9660;</span> )";
// The status span starts empty and stays so on a page that is not live, as the script returns
// before it looks for it. On a live page it reads "live" while the stream is open, "reconnecting"
// after an error, and "the feed has ended" once the end event comes; an error after that leaves
// the last words in place. The legend's div closes here but the header does not, so the note on
// joined bars can still go into it.
constexpr std::string_view kLegend3 = R"(</span><span>scroll to zoom, drag to pan</span><span id="status"></span></div>)";
// Then, where older bars are joined, what the legend says of them.
constexpr std::string_view kLegend4 = R"(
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
  const body = document.body.dataset;
  // As the chart's SVG writes prices: fixed decimals, or significant digits
  // (in exponent form for tiny prices).
  const fmt = (v) => {
    v = Number(v);
    if (d.significant === 0) return v.toFixed(d.decimals);
    const e = v === 0 ? 0 : Math.floor(Math.log10(Math.abs(v)));
    return (e < -4 || e >= d.significant ? v.toExponential(d.significant - 1) : v.toPrecision(d.significant))
      .replace(/\.?0+(?=e|$)/, "").replace(/e([+-])(\d)$/, "e$10$2");
  };
  // The price axis's round prices without the zeros past about five
  // significant digits (230.00, not 230.000000); a price with more digits
  // keeps them all.
  const keep = d.significant === 0 ? Math.min(d.decimals, Math.max(2, 5 - d.intDigits)) : 0;
  const axisFmt = (v) => {
    const t = fmt(v);
    if (d.significant !== 0 || d.decimals <= keep) return t;
    let end = t.length;
    while (end > t.length - (d.decimals - keep) && t[end - 1] === "0") --end;
    return t.slice(0, end);
  };
  const priceFormat = { type: "custom", formatter: axisFmt, minMove: d.minMove };
  const bars = d.bars;
  const times = d.times;
  // Points before d.coarse each join older bars: the first d.firstJoined,
  // the others d.joined each; the rest are single bars.
  const joinedOf = (i) => i >= d.coarse ? 1 : i === 0 ? d.firstJoined : d.joined;
  const indexAt = new Map(bars.map((b, i) => [b[0], i]));
  const labelOf = (i) => {
    if (d.timed) return times[i];
    const k = joinedOf(i);
    return k > 1 ? "bars " + bars[i][0] + "\u2013" + (bars[i][0] + k - 1) : "bar " + bars[i][0];
  };
  const chart = LW.createChart(box, {
    width: box.clientWidth, height: box.clientHeight,
    layout: { background: { color: "#ffffff" }, textColor: "#333333" },
    grid: { vertLines: { color: "#eeeeee" }, horzLines: { color: "#eeeeee" } },
    rightPriceScale: { borderColor: "#999999" },
    timeScale: { borderColor: "#999999", timeVisible: d.intraday, secondsVisible: d.seconds },
    crosshair: { mode: LW.CrosshairMode.Normal },
    localization: {
      timeFormatter: (t) => { const i = indexAt.get(t); return i !== undefined ? labelOf(i) : String(t); },
      priceFormatter: axisFmt,
    },
  });
  if (!d.timed) chart.applyOptions({ timeScale: { tickMarkFormatter: (t) => String(t) } });
  // A day's tick names its month too: zoomed in, no month start may be in
  // view to tell which month a bare "13" is in. The first bar's tick names
  // its context (Feb 2023, Jan 2 09:30), as the SVG's first label does: a
  // short series may hold no year's or day's start to tell it. The rest as
  // the library has them.
  const months = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
  const first = bars.length ? bars[0][0] : undefined;
  const firstLabel = d.timed ? d.firstLabel : String(first ?? "");
  if (d.timed) chart.applyOptions({ timeScale: {
    tickMarkMaxCharacterLength: Math.max(8, d.firstLabel.length),
    tickMarkFormatter: (t, type) => {
      if (t === first) {
        body.firstTick = d.firstLabel; // what a test can read of the canvas
        return d.firstLabel;
      }
      if (type !== LW.TickMarkType.DayOfMonth) return null;
      const day = new Date(t * 1000);
      return months[day.getUTCMonth()] + " " + day.getUTCDate();
    },
  } });
  // Candles with Open and Close; bars without an Open; without a Close a
  // line from high to low (a candle with no body), never a made-up close.
  const ink = "#333333", none = "rgba(0,0,0,0)", blue = "#0072B2", vermilion = "#D55E00";
  if (d.style !== "candles")
    document.querySelector("#legend span").textContent = d.style === "bars" ? "bars: high to low, close right" : "bars: high to low";
  let prices, item;
  const quiet = { priceLineVisible: false, lastValueVisible: false, priceFormat };
  if (d.style === "candles") {
    prices = chart.addCandlestickSeries({
      upColor: "#ffffff", downColor: ink, borderUpColor: ink, borderDownColor: ink,
      wickUpColor: ink, wickDownColor: ink, ...quiet,
    });
    item = (b) => ({ time: b[0], open: b[1], high: b[2], low: b[3], close: b[4] });
  } else if (d.style === "bars") {
    prices = chart.addBarSeries({ upColor: ink, downColor: ink, openVisible: false, ...quiet });
    item = (b) => ({ time: b[0], open: b[4], high: b[2], low: b[3], close: b[4] });
  } else {
    prices = chart.addCandlestickSeries({
      upColor: none, downColor: none, borderVisible: false, wickUpColor: ink, wickDownColor: ink, ...quiet,
    });
    item = (b) => ({ time: b[0], open: b[3], high: b[2], low: b[3], close: b[3] });
  }
  prices.setData(bars.map(item));
  // The stops: a dot a bar where bars have room (3 pixels or more), else a
  // thin line of each side's colour, broken where the side turns (and far
  // cheaper to draw than a dot for each of many bars).
  const stops = (colour) => chart.addLineSeries({
    color: colour, lineVisible: false, pointMarkersVisible: true, pointMarkersRadius: 2.5,
    crosshairMarkerVisible: false, ...quiet,
  });
  const long = stops(blue);
  const short = stops(vermilion);
  long.setData(d.stops.map((s) => s[2] > 0 ? { time: s[0], value: s[1] } : { time: s[0] }));
  short.setData(d.stops.map((s) => s[2] < 0 ? { time: s[0], value: s[1] } : { time: s[0] }));
  const trail = chart.addLineSeries({ lineWidth: 1, crosshairMarkerVisible: false, visible: false, ...quiet });
  // A point's colour is that of the segment into it: none at a turn.
  const trailPoint = (s, before) => ({ time: s[0], value: s[1], color: before && before !== s[2] ? none : s[2] > 0 ? blue : vermilion });
  trail.setData(d.stops.map((s, i) => trailPoint(s, i > 0 ? d.stops[i - 1][2] : 0)));
  let dots;
  const stopStyle = () => {
    const roomy = chart.timeScale().options().barSpacing >= 3;
    if (roomy === dots) return;
    dots = roomy;
    long.applyOptions({ visible: dots });
    short.applyOptions({ visible: dots });
    trail.applyOptions({ visible: !dots });
    prices.setMarkers(dots ? markers : []);
    body.stops = dots ? "dots" : "lines";
  };
  const marker = (t) => t[1] > 0
    ? { time: t[0], position: "belowBar", color: blue, shape: "arrowUp" }
    : { time: t[0], position: "aboveBar", color: vermilion, shape: "arrowDown" };
  // Turns are marked where bars have room; elsewhere the breaks in the
  // trail show them.
  const markers = d.turns.map(marker);
  const byTime = new Map(d.stops.map((s) => [s[0], s]));
  // A live page's bars carry their prices as written.
  const liveTexts = new Map();
  // A price as the input wrote it (a single bar's), else at the data's precision.
  const price = (i, k) => {
    const x = liveTexts.get(i);
    if (x) return x[k - 1];
    return d.texts && i >= d.coarse ? d.texts[i - d.coarse][k - 1] : fmt(bars[i][k]);
  };
  // The last close and the last stop, tagged inside the pane at its right
  // edge, beside the axis: on the price axis they would cover its labels.
  // Placed each frame, as the price scale moves with zoom and pan.
  const tagBox = (colour) => {
    const e = document.createElement("div");
    e.className = "tag";
    e.style.background = colour;
    box.appendChild(e);
    return e;
  };
  const closeTag = tagBox("#555555"), stopTag = tagBox(blue);
  const tagAt = new Map();
  const tags = {};
  const lastStop = () => {
    for (let i = bars.length - 1; i >= 0 && i >= bars.length - 2; --i) {
      const s = byTime.get(bars[i][0]);
      if (s) return s;
    }
    return d.stops.length ? d.stops[d.stops.length - 1] : undefined;
  };
  const showTags = () => {
    if (!bars.length) return;
    const i = bars.length - 1;
    if (d.hasClose) {
      closeTag.textContent = "close " + price(i, 4);
      tagAt.set(closeTag, bars[i][4]);
    }
    const s = lastStop();
    if (s) {
      const options = { price: s[1], color: s[2] > 0 ? blue : vermilion, lineWidth: 1, lineStyle: LW.LineStyle.Dashed,
                        axisLabelVisible: false };
      if (tags.stop) tags.stop.applyOptions(options); else tags.stop = prices.createPriceLine(options);
      stopTag.textContent = "stop " + fmt(s[1]) + (s[2] > 0 ? d.longTag : d.shortTag);
      stopTag.style.background = s[2] > 0 ? blue : vermilion;
      tagAt.set(stopTag, s[1]);
    }
  };
  let tagWidth = 0; // the widest tag shown
  const placeTags = () => {
    const axis = chart.priceScale("right").width();
    const placed = [];
    for (const [e, v] of tagAt) {
      const y = prices.priceToCoordinate(v);
      if (y === null || y < 0 || y > box.clientHeight - 30) { e.style.display = "none"; continue; }
      e.style.display = "block";
      placed.push([e, y]);
    }
    tagWidth = Math.max(0, ...placed.map(([e]) => e.offsetWidth));
    placed.sort((a, b) => a[1] - b[1]);
    let free = -Infinity; // the first row below the tag above
    for (const [e, y] of placed) {
      const top = Math.max(y - 9, free);
      e.style.top = top + "px";
      e.style.right = axis + 4 + "px";
      free = top + 19;
    }
    requestAnimationFrame(placeTags);
  };
  showTags();
  requestAnimationFrame(placeTags);
  const readout = document.getElementById("readout");
  const show = (i) => {
    const b = bars[i];
    const s = byTime.get(b[0]);
    const names = ["", "O", "H", "L", "C"];
    const parts = [];
    for (let k = 1; k <= 4; ++k)
      if ((k !== 1 || d.hasOpen) && (k !== 4 || d.hasClose)) parts.push(names[k] + " " + price(i, k));
    const k = joinedOf(i);
    readout.textContent = labelOf(i) + (k > 1 ? "\u00a0\u00a0 " + k.toLocaleString("en-US") + " bars" : "") +
      "\u00a0\u00a0 " + parts.join(" ");
    if (s) {
      const span = document.createElement("span");
      span.className = s[2] > 0 ? "long" : "short";
      span.textContent = "\u00a0\u00a0 stop " + fmt(s[1]) + (s[2] > 0 ? d.longTag : d.shortTag);
      readout.appendChild(span);
    }
  };
  let hovered;
  chart.subscribeCrosshairMove((p) => {
    hovered = p.time !== undefined ? indexAt.get(p.time) : undefined;
    if (hovered !== undefined) show(hovered); else if (bars.length) show(bars.length - 1);
  });
  if (bars.length) show(bars.length - 1);
  window.addEventListener("resize", () => chart.resize(box.clientWidth, box.clientHeight));
  // The whole history as the page opens, with room left of the first bar
  // for its label, centred on it (about 7 pixels a letter), and right of
  // the last for the tags; zoom in down to single bars.
  const n = bars.length;
  const left = (7 * firstLabel.length + 8) / 2, right = 150;
  const room = box.clientWidth - 70;
  if (n > 0) {
    const spacing = Math.max(1e-4, (room - left - right) / n);
    chart.applyOptions({ timeScale: { minBarSpacing: Math.min(0.5, spacing) } });
    chart.timeScale().setVisibleLogicalRange({ from: -0.5 - left / spacing, to: n - 0.5 + right / spacing });
  }
  stopStyle();
  chart.timeScale().subscribeVisibleLogicalRangeChange(stopStyle);
  // Zoomed with the latest bar in view, that bar keeps clear of the tags at
  // the pane's right edge: the view moves left until it is. A pan is the
  // reader's own and is left as it is.
  let spacingSeen = chart.timeScale().options().barSpacing;
  const keepClear = () => {
    const scale = chart.timeScale();
    const spacing = scale.options().barSpacing;
    if (spacing === spacingSeen || !bars.length) return;
    spacingSeen = spacing;
    const x = scale.logicalToCoordinate(bars.length - 1);
    const room = tagWidth + 12; // the tags, their gap to the axis and to the bar
    if (x === null || x < 0 || x > scale.width() || scale.width() - x >= room + spacing / 2) return;
    scale.scrollToPosition(room / spacing, false);
  };
  chart.timeScale().subscribeVisibleLogicalRangeChange(keepClear);
  // For a test (or anyone): the chart's series.
  window.sarPage = { chart, prices, long, short };
  // Tells a test (or anyone) that the chart has drawn, and how many bars.
  requestAnimationFrame(() => requestAnimationFrame(() => {
    body.barsDrawn = String(prices.data().length);
  }));
  if (!d.live) return;

  // A live page: each new or revised bar comes as an event and is applied
  // with the library's update, which keeps the user's zoom.
  const status = document.getElementById("status");
  let updates = 0;
  const sideBefore = (i) => {
    for (let j = i - 1; j >= 0 && j >= i - 1000; --j) {
      const s = byTime.get(bars[j][0]);
      if (s) return s[2];
    }
    return 0;
  };
  const apply = (b) => {
    let i = bars.length - 1;
    const row = [b.t, b.o, b.h, b.l, b.c];
    if (i >= 0 && bars[i][0] === b.t) {
      bars[i] = row;
    } else {
      bars.push(row);
      ++i;
      indexAt.set(b.t, i);
    }
    if (d.timed) times[i] = b.label;
    if (b.x) liveTexts.set(i, b.x);
    prices.update(item(row));
    if (markers.length && markers[markers.length - 1].time === b.t) markers.pop();
    if (b.side) {
      byTime.set(b.t, [b.t, b.s, b.side]);
      (b.side > 0 ? long : short).update({ time: b.t, value: b.s });
      (b.side > 0 ? short : long).update({ time: b.t });
      const before = sideBefore(i);
      trail.update(trailPoint([b.t, b.s, b.side], before));
      if (before && before !== b.side) markers.push(marker([b.t, b.side]));
    } else {
      byTime.delete(b.t);
      long.update({ time: b.t });
      short.update({ time: b.t });
      trail.update({ time: b.t });
    }
    if (dots) prices.setMarkers(markers);
    showTags();
    if (hovered === undefined) show(i);
    body.updates = String(++updates);
  };
  const source = new EventSource("events?after=" + d.seq);
  source.addEventListener("bar", (e) => apply(JSON.parse(e.data)));
  source.addEventListener("open", () => { status.textContent = "live"; body.live = "open"; });
  source.addEventListener("error", () => {
    if (body.live !== "ended") { status.textContent = "reconnecting"; body.live = "reconnecting"; }
  });
  // The page's history is no longer in the stream: a fresh page holds it.
  source.addEventListener("reload", () => { source.close(); location.reload(); });
  source.addEventListener("end", () => {
    source.close();
    status.textContent = "the feed has ended";
    body.live = "ended";
  });
})();
</script>
</body>
</html>
)page";

} // namespace

// Takes the title and the note on joined bars as plain text and escapes both itself; text escaped
// beforehand would show its escapes. On return a script element is open, so what the caller writes
// next is read as JavaScript, and the page is not whole until WritePageEnd has followed.
void WritePageHead(std::ostream& out, std::string_view title, std::string_view joined)
{
    // Each constant closes the element that the one before left open and opens the next, so their
    // order is fixed: kPage3 opens the long span, the study's words fill it, and kLegend1 closes
    // it and opens the short one. The title is used twice, for the browser's tab and for the
    // heading.
    out << kPage1 << MarkupEscaped(title) << kPage2 << MarkupEscaped(title) << kPage3 << MarkupEscaped(study::kLongLegend) << kLegend1
        << MarkupEscaped(study::kShortLegend) << kLegend2 << MarkupEscaped(study::kTurnsLegend) << kLegend3;
    // With no bars joined the whole element is left out, not just its words: its style gives it a
    // minimum height of 16 pixels, and an empty row would take that from the chart.
    if (!joined.empty())
        out << "\n<div id=\"joined\">" << MarkupEscaped(joined) << "</div>";
    // The readout and the chart box come before the scripts, so the script finds them without
    // waiting for the page to load. The script element opened here is closed by the first line of
    // kPage4, which then opens another for the page's own code. Strict mode thus holds for that
    // code alone and not for what was written ahead of it.
    out << kLegend4;
}

// The script runs as soon as the browser reaches it, so LightweightCharts and window.sarData must
// both be defined by then; without the library it stops at its second constant, and the listener
// set just before puts the message in the body's error attribute. Rows are read by position: a bar
// is time, open, high, low, close; a stop is time, price, side; a turn is time, side, with a side
// above zero for long. Stops are matched to bars by equal time, so both must carry the very same
// number.
void WritePageEnd(std::ostream& out)
{
    // The script opens on all bars, and their spacing decides how stops look. In a window 1280
    // pixels wide, with an 8-letter first label, 1280 - 70 - 32 - 150 leaves 1028 pixels: 300 bars
    // get 3.4 each and show dots and turn markers, 1,000 bars get about 1, under the limit of 3,
    // and show thin lines. On a live page an event with the last bar's time replaces that bar and
    // any other is appended, so bars have to come in time order and only the latest can be
    // revised.
    out << kPage4;
}
