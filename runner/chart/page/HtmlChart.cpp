/*
 * Turns a ChartInput into a single HTML page: the chart library's script is written inline, then a
 * second script that assigns the data to `window.sarData`. The static and the live page share one
 * writer and differ in the `live` and `seq` values they carry. PagePoints decides which bars are
 * joined into one point, and the bars, times, stops and turns all walk those same points. For a
 * live page, LivePageBars writes one bar at a time as a JSON object and remembers the last bar,
 * its time and the label precision between calls.
 */
#include "runner/chart/page/HtmlChart.h"

#include "runner/chart/ChartData.h"
#include "runner/chart/TimeAxis.h"
#include "runner/chart/page/ChartLibrary.h"
#include "runner/chart/page/PageData.h"
#include "runner/chart/page/PageMarkup.h"
#include "runner/session/Study.h"
#include "runner/text/Text.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// The library check comes before the first write, so a build without the script throws with
// nothing yet in `out`. The data is streamed as it is computed, so the order of the steps below is
// the order of the page.
void WritePage(std::ostream& out, const ChartInput& input, bool live, std::uint64_t sequence)
{
    RequireChartLibrary();
    const std::string_view script = ChartLibraryScript();
    const std::vector<CBarRecord>& bars = input.bars;
    const PagePoints points(bars.size());

    // `stops` is followed further down only where a bar's side is not 0, so the sides have to be
    // worked out first.
    const PlotSeries* stops = study::StopSeries(input.plots);
    std::vector<signed char> sides(bars.size());
    for (std::size_t b = 0; b < bars.size(); ++b)
        sides[b] = static_cast<signed char>(StopSideOf(input, stops, b));
    // Empty when the input has no times, so `micros` may be indexed only behind a check of
    // `input.timed`.
    const std::vector<long long> micros = input.timed ? ChartTimes(bars) : std::vector<long long>{};
    const TimeForm form = TimeFormOf(micros);
    const PricePrecision precision(input);
    ShortestBuffer buffer;
    const auto time = [&](std::size_t i) { return LibraryTime(micros, input.timed, i); };
    // The prices as written go into the page only where the data's
    // precision does not already give them back (most files write every
    // price alike; it halves a large page). Joined bars show their prices
    // at the data's precision.
    bool texts = false;
    if (input.texts != nullptr && input.texts->Size() == bars.size()) {
        const bool present[4] = {input.hasOpen, true, true, input.hasClose};
        // One price that differs is enough to write the texts of all the single bars, so both
        // loops stop at the first.
        for (std::size_t i = points.old; i < bars.size() && !texts; ++i) {
            const double prices[4] = {bars[i].m_open, bars[i].m_high, bars[i].m_low, bars[i].m_close};
            for (int k = 0; k < 4 && !texts; ++k)
                texts = present[k] &&
                        input.texts->Text(i, static_cast<PriceTexts::Price>(k)) != precision.Format(prices[k]);
        }
    }
    // Without a Close the style is "range", even where there is an Open.
    const char* style = input.hasOpen && input.hasClose ? "candles" : input.hasClose ? "bars" : "range";
    // The smallest step of the price axis: the data's last decimal.
    const double minMove = PriceStep(bars, precision);

    std::string joined;
    if (points.coarse > 0) {
        const std::string before = input.timed ? TimeText(micros[points.old], form) : "bar " + std::to_string(points.old);
        joined = "before " + before + ": " + Grouped(points.joined) + " bars joined into one; the latest " +
                 Grouped(bars.size() - points.old) + " one by one";
    }
    WritePageHead(out, input.title.Whole(), joined);
    out << script << '\n';
    // Closes the script element that holds the library and opens the one for the data. The object
    // begun here stays open until the turns are written.
    out << "</script>\n<script>\nwindow.sarData = {timed: " << (input.timed ? "true" : "false")
        << ", intraday: " << (input.timed && IsIntraday(micros) ? "true" : "false")
        << ", seconds: " << (form.secondDigits >= 0 ? "true" : "false") << ", style: \"" << style << '"'
        << ", hasOpen: " << (input.hasOpen ? "true" : "false") << ", hasClose: " << (input.hasClose ? "true" : "false")
        << ", firstLabel: ";
    WriteJsString(out, FirstTimeLabel(micros));
    out << ", longTag: ";
    WriteJsString(out, study::kLongTag);
    out << ", shortTag: ";
    WriteJsString(out, study::kShortTag);
    out << ", decimals: " << precision.Decimals() << ", significant: " << precision.Significant()
        << ", intDigits: " << IntegerDigits(bars) << ", minMove: " << Shortest(minMove, buffer)
        << ", coarse: " << points.coarse << ", joined: " << points.joined << ", firstJoined: " << points.firstJoined
        << ", live: " << (live ? "true" : "false") << ", seq: " << sequence << ",\nbars: [";
    const auto number = [&](double v) { out << Shortest(v, buffer); };
    const std::size_t count = points.Count();
    // A point takes the time of its first bar. The stops and turns below use that same time, which
    // is what ties them to their point.
    for (std::size_t p = 0; p < count; ++p) {
        const std::size_t begin = points.Begin(p);
        const PointPrices point = PointPricesOf(bars, begin, points.End(p));
        out << (p > 0 ? ",\n[" : "[") << time(begin) << ',';
        number(point.open);
        out << ',';
        number(point.high);
        out << ',';
        number(point.low);
        out << ',';
        number(point.close);
        out << ']';
    }
    out << "],\ntimes: [";
    // Without times the array stays empty. A point of several bars is labelled with its first and
    // last times; a line break comes before every eighth label.
    for (std::size_t p = 0; p < count && input.timed; ++p) {
        const std::size_t begin = points.Begin(p), end = points.End(p);
        out << (p > 0 ? (p % 8 == 0 ? ",\n" : ",") : "") << '"' << TimeText(micros[begin], form);
        if (end - begin > 1)
            out << " \u2013 " << TimeText(micros[end - 1], form);
        out << '"';
    }
    out << "],\ntexts: ";
    if (texts) {
        out << '[';
        // Entry 0 belongs to bar `points.old`, not to the first point, since joined bars have no
        // texts here.
        for (std::size_t i = points.old; i < bars.size(); ++i) {
            out << (i > points.old ? ",\n[" : "[");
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
    // A joined point's stop is its last bar's. Turns are marked on single
    // bars only: joined points hold many, and their stops' sides show them.
    out << ",\nstops: [";
    bool first = true;
    for (std::size_t p = 0; p < count; ++p) {
        const std::size_t last = points.End(p) - 1;
        if (sides[last] == 0)
            continue;
        out << (first ? "[" : ",\n[") << time(points.Begin(p)) << ',';
        number(stops->values[last]);
        out << ',' << static_cast<int>(sides[last]) << ']';
        first = false;
    }
    out << "],\nturns: [";
    first = true;
    // The last side seen, carried over points without a stop: sides 1, 0, -1 on single bars give
    // one turn, at the third. Joined points update it unmarked, so the first single bar can still
    // be a turn against them.
    signed char side = 0;
    for (std::size_t p = 0; p < count; ++p) {
        const signed char s = sides[points.End(p) - 1];
        if (s == 0)
            continue;
        if (side != 0 && s != side && p >= points.coarse) {
            out << (first ? "[" : ",[") << time(points.Begin(p)) << ',' << static_cast<int>(s) << ']';
            first = false;
        }
        side = s;
    }
    out << "]};";
    WritePageEnd(out);
}

} // namespace

void WriteHtmlChart(std::ostream& out, const ChartInput& input)
{
    WritePage(out, input, false, 0);
}

void WriteLiveHtmlChart(std::ostream& out, const ChartInput& input, std::uint64_t sequence)
{
    WritePage(out, input, true, sequence);
}

// The precision only grows: once a bar has shown a time of day or more second digits, later labels
// keep them.
void LivePageBars::Add(long long microseconds)
{
    const TimeForm form = TimeFormOf({microseconds});
    m_timeOfDay = m_timeOfDay || form.timeOfDay;
    m_secondDigits = std::max(m_secondDigits, form.secondDigits);
}

// `bar` must be an index into `input.bars`; it is not checked. With times, the call changes the
// remembered state, so the order of calls matters.
std::string LivePageBars::Bar(const ChartInput& input, std::size_t bar)
{
    const CBarRecord& b = input.bars[bar];
    // Each bar's time as the page's holds it: on from the bar before, as
    // the whole page's times run; a revised bar keeps its time.
    long long micros = 0;
    if (input.timed) {
        if (m_known && bar == m_bar) {
            micros = m_time;
        } else if (m_known && bar == m_bar + 1) {
            micros = m_clock.Next(b.m_dateTime);
        } else {
            // The first call, a jump or a step back recomputes the times of all bars and restarts
            // the clock at this one. Bars 10, 10, 11, 13 go: recomputed, kept, next, recomputed.
            const std::vector<long long> times = ChartTimes(input.bars);
            m_clock = ChartClock(times[bar]);
            micros = times[bar];
        }
        m_known = true;
        m_bar = bar;
        m_time = micros;
        // Must come before the label is built, so that this bar's own precision counts in it.
        Add(micros);
    }
    ShortestBuffer buffer;
    std::string out = "{\"t\":";
    out += input.timed ? LibraryTime({micros}, true, 0) : std::to_string(bar);
    const double prices[4] = {b.m_open, b.m_high, b.m_low, b.m_close};
    const char* names[4] = {"o", "h", "l", "c"};
    for (int k = 0; k < 4; ++k) {
        out += ",\"";
        out += names[k];
        out += "\":";
        out += Shortest(prices[k], buffer);
    }
    if (input.timed) {
        out += ",\"label\":\"";
        out += TimeText(micros, TimeForm{m_timeOfDay, m_secondDigits});
        out += '"';
    }
    if (input.texts != nullptr && bar < input.texts->Size()) {
        out += ",\"x\":[";
        for (int k = 0; k < 4; ++k) {
            if (k > 0)
                out += ',';
            out += JsString(input.texts->Text(bar, static_cast<PriceTexts::Price>(k)));
        }
        out += ']';
    }
    // The stop's side, by the rule both charts follow.
    const PlotSeries* stops = study::StopSeries(input.plots);
    // With side 0 both "s" and "side" are left out, and `stops` is not touched.
    const int side = StopSideOf(input, stops, bar);
    if (side != 0) {
        out += ",\"s\":";
        out += Shortest(stops->values[bar], buffer);
        out += side > 0 ? ",\"side\":1" : ",\"side\":-1";
    }
    return out += '}';
}
