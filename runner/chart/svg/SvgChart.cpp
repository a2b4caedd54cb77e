#include "runner/chart/svg/SvgChart.h"

#include "runner/chart/ChartData.h"
#include "runner/chart/TimeAxis.h"
#include "runner/chart/svg/Columns.h"
#include "runner/chart/svg/PriceAxis.h"
#include "runner/chart/svg/SvgTitle.h"
#include "runner/session/Study.h"
#include "runner/text/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double kLeft = 76.0;
constexpr double kMinRight = 150.0; // room for the latest stop and close, at least
constexpr double kTitleEnd = 12.0;  // room right of the title
constexpr double kBottom = 56.0;
constexpr double kLegendLine = 18.0;
// Below this many pixels a bar, the stops are trails and the prices a band.
constexpr double kMinSlot = 3.0;
// A turn's marker, and the room it needs from the next turn either side.
constexpr double kMarkerWidth = 7.0;
constexpr double kMarkerRoom = kMarkerWidth + 2.0;
// The widest candle: a few bars, one alone too, are candles beside their
// stops, not blocks across the plot.
constexpr double kMaxBody = 15.0;

// Okabe-Ito colours, told apart by colour-blind readers; the sides also
// differ in position: a long stop below the price, a short one above.
constexpr const char* kLongColour = "#0072B2";  // blue
constexpr const char* kShortColour = "#D55E00"; // vermilion
constexpr const char* kBarColour = "#333333";   // candles: hollow up, filled down
constexpr const char* kBandColour = "#6e6e6e";  // a column's range, where bars do not fit
constexpr const char* kGridColour = "#e6e6e6";
constexpr const char* kDayColour = "#b8b8b8"; // a day's start on intraday charts
constexpr const char* kTextColour = "#333333";

std::string Px(double v)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", v);
    return buffer;
}

// The price range of the columns and their stops.
PriceAxis AxisOf(const std::vector<ChartColumn>& columns, double height)
{
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (const ChartColumn& c : columns) {
        lo = std::min(lo, c.low);
        hi = std::max(hi, c.high);
        for (const ChartColumn::Side& s : c.sides)
            if (s.has) {
                lo = std::min(lo, s.lo);
                hi = std::max(hi, s.hi);
            }
    }
    return PriceAxis(lo, hi, height);
}

// Where everything goes: the legend's lines above the plot, the plot
// between the price labels (left) and the latest bar's tags (right), as
// wide as the tags need.
struct Frame {
    double width = 0.0, height = 0.0;
    double left = kLeft;
    double right = 0.0; // the plot's right edge
    double top = 0.0;
    double bottom = 0.0;
    double plotWidth = 0.0;
    double plotHeight = 0.0;
    double margin = kMinRight; // right of the plot, for the latest bar's tags
    double slot = 0.0;         // a column's width
    bool dots = true;          // a bar a column, room for its marks

    double X(std::size_t column) const { return left + slot * (static_cast<double>(column) + 0.5); }
};

// The latest bar's tags at the right edge: its stop and side, its close.
struct EdgeTags {
    std::string stop;  // empty: no stop on the latest bar
    std::string close; // empty: the input has no close
    double Width() const { return AxisLabelWidth(stop.size() > close.size() ? stop : close); }
};

// Bar-number ticks: a step of 1, 2 or 5 times a power of ten, about one per
// kAxisLabelSpacing, numbered as the input counts its bars.
std::vector<AxisTick> BarTicks(std::size_t begin, std::size_t n, std::size_t perColumn, double plotWidth)
{
    const auto most = static_cast<std::size_t>(std::max(2.0, plotWidth / kAxisLabelSpacing));
    std::size_t step = 1;
    for (std::size_t power = 1; n / step > most; power *= 10)
        for (std::size_t f : {1u, 2u, 5u})
            if (n / (step = f * power) <= most)
                break;
    std::vector<AxisTick> ticks;
    for (std::size_t b = (begin + step - 1) / step * step; b < begin + n; b += step)
        ticks.push_back({(b - begin) / perColumn, std::to_string(b), TimeUnit::Millisecond, false});
    return ticks;
}

// The legend, in words, each mark beside what it means, in as many lines as
// the width needs. Returns where the plot may start.
double WriteLegend(std::ostream& out, const ChartInput& input, const Frame& f, bool markers, std::size_t perColumn)
{
    struct Item {
        std::string mark; // drawn with its left edge at x 0, its baseline at y 0
        std::string text;
    };
    const bool candles = input.hasOpen && input.hasClose;
    std::vector<Item> items;
    if (!f.dots)
        items.push_back({"<rect x=\"0\" y=\"-10\" width=\"5\" height=\"11\" fill=\"" + std::string(kBandColour) + "\"/>",
                         perColumn > 1 ? "price: the range of each column's bars" : "price: each bar's high to low"});
    else if (candles)
        items.push_back({"<rect x=\"0.5\" y=\"-9\" width=\"5\" height=\"10\" fill=\"white\" stroke=\"" +
                             std::string(kBarColour) + "\"/><rect x=\"8\" y=\"-9\" width=\"5\" height=\"10\" fill=\"" +
                             kBarColour + "\"/>",
                         "price bars: hollow up, filled down"});
    else
        items.push_back({"<path d=\"M4 -10v11\" stroke=\"" + std::string(kBarColour) + "\"/>",
                         std::string("price bars: high to low") + (input.hasClose ? ", close right" : "")});
    const auto stopMark = [&](const char* colour, double dy) {
        return f.dots ? "<circle cx=\"4\" cy=\"" + Px(-4 + dy) + "\" r=\"3\" fill=\"" + colour + "\"/>"
                      : "<path d=\"M0 " + Px(-4 + dy) + "h10\" stroke=\"" + colour +
                            "\" stroke-width=\"2\" stroke-linecap=\"round\"/>";
    };
    items.push_back({stopMark(kLongColour, 2), std::string(study::kLongLegend)});
    items.push_back({stopMark(kShortColour, -2), std::string(study::kShortLegend)});
    if (markers)
        items.push_back({"<path d=\"M0 0l3.5-7l3.5 7z\" fill=\"" + std::string(kLongColour) + "\"/><path d=\"M9 -7l3.5 7l3.5-7z\" fill=\"" +
                             kShortColour + "\"/>",
                         std::string(study::kTurnsLegend)});
    if (!f.dots)
        items.push_back({"", "a break in a trail: a turn"});

    double x = kLeft;
    double y = 48.0;
    out << "<g class=\"legend\" font-size=\"12\">\n";
    for (const Item& item : items) {
        const double markWidth = item.mark.empty() ? 0.0 : 20.0;
        const double width = markWidth + 6.2 * static_cast<double>(item.text.size());
        if (x > kLeft && x + width > f.width - kTitleEnd) {
            x = kLeft;
            y += kLegendLine;
        }
        if (!item.mark.empty())
            out << "<g transform=\"translate(" << Px(x) << ' ' << Px(y) << ")\">" << item.mark << "</g>";
        out << "<text x=\"" << Px(x + markWidth) << "\" y=\"" << Px(y) << "\">" << MarkupEscaped(item.text) << "</text>\n";
        x += width + 22.0;
    }
    out << "</g>\n";
    return y + 16.0;
}

void WritePriceGrid(std::ostream& out, const PriceAxis& axis, const Frame& f)
{
    const auto y = [&](double price) { return axis.Y(price, f.top, f.plotHeight); };
    out << "<g stroke=\"" << kGridColour << "\">\n";
    for (double v : axis.Ticks())
        out << "<line x1=\"" << f.left << "\" x2=\"" << Px(f.right) << "\" y1=\"" << Px(y(v)) << "\" y2=\"" << Px(y(v))
            << "\"/>\n";
    out << "</g>\n<g class=\"price-axis\" text-anchor=\"end\">\n";
    for (double v : axis.Ticks())
        out << "<text x=\"" << f.left - 6 << "\" y=\"" << Px(y(v) + 4) << "\">" << axis.Label(v) << "</text>\n";
    out << "</g>\n";
}

// Calendar ticks from the bars' times, else bar numbers; the start of a
// larger unit than the axis counts in (a day's on an axis of hours, a
// year's on one of months) drawn darker, its label bold. The first label
// runs right from its tick, so nothing of it is cut at the left edge.
void WriteTimeAxis(std::ostream& out, const std::vector<AxisTick>& ticks, bool timed, std::size_t perColumn,
                   const Frame& f)
{
    TimeUnit smallest = TimeUnit::Year;
    for (const AxisTick& t : ticks)
        if (!t.first)
            smallest = std::min(smallest, t.rank);
    out << "<g class=\"time-axis\" text-anchor=\"middle\">\n";
    for (const AxisTick& t : ticks) {
        const double tx = f.X(t.column);
        const bool major = timed && !t.first && t.rank > smallest && t.rank >= TimeUnit::Day;
        out << "<line x1=\"" << Px(tx) << "\" x2=\"" << Px(tx) << "\" y1=\"" << Px(f.top) << "\" y2=\"" << Px(f.bottom)
            << "\" stroke=\"" << (major ? kDayColour : kGridColour) << "\"/>\n"
            << "<line x1=\"" << Px(tx) << "\" x2=\"" << Px(tx) << "\" y1=\"" << Px(f.bottom) << "\" y2=\""
            << Px(f.bottom + 5) << "\" stroke=\"" << kTextColour << "\"/>\n";
        // A label centred on its tick, kept inside the chart's edges.
        const double half = AxisLabelWidth(t.label) / 2;
        const double lx = t.first ? tx : std::clamp(tx, half + 2, f.width - half - 2);
        out << "<text x=\"" << Px(lx) << "\" y=\"" << Px(f.bottom + 19) << "\"" << (t.first ? " text-anchor=\"start\"" : "")
            << (major ? " font-weight=\"bold\"" : "") << ">" << MarkupEscaped(t.label) << "</text>\n";
    }
    out << "</g>\n<g text-anchor=\"middle\">\n";
    if (!timed)
        out << "<text x=\"" << Px(f.left + f.plotWidth / 2) << "\" y=\"" << Px(f.height - 10) << "\">bar</text>\n";
    if (perColumn > 1)
        out << "<text x=\"" << Px(f.right) << "\" y=\"" << Px(f.height - 10) << "\" text-anchor=\"end\" fill=\"#777\">"
            << perColumn << " bars a column</text>\n";
    out << "</g>\n";
}

void WriteFrame(std::ostream& out, const Frame& f)
{
    out << "<rect x=\"" << f.left << "\" y=\"" << Px(f.top) << "\" width=\"" << Px(f.plotWidth) << "\" height=\""
        << Px(f.plotHeight) << "\" fill=\"none\" stroke=\"#999\"/>\n";
}

// Candles where the input has Open and Close: never thinner than a line,
// hollow up, filled down. Without them, a line from high to low, with a
// tick left for the open or right for the close where the input has one.
void WriteBars(std::ostream& out, const std::vector<ChartColumn>& columns, const ChartInput& input, const PriceAxis& axis,
               const Frame& f)
{
    const auto y = [&](double price) { return axis.Y(price, f.top, f.plotHeight); };
    const double body = std::clamp(f.slot * 0.6, 1.0, kMaxBody);
    const bool hollow = body >= 5.0;
    const bool candles = input.hasOpen && input.hasClose;
    out << "<g class=\"price-bars\" stroke=\"" << kBarColour << "\" stroke-width=\"1\">\n";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const ChartColumn& c = columns[i];
        const double cx = f.X(i);
        out << "<line x1=\"" << Px(cx) << "\" x2=\"" << Px(cx) << "\" y1=\"" << Px(y(c.high)) << "\" y2=\""
            << Px(y(c.low)) << "\"/>";
        if (candles) {
            const bool up = c.close >= c.open;
            const double top = y(std::max(c.open, c.close));
            const double height = std::max(1.0, y(std::min(c.open, c.close)) - top);
            out << "<rect x=\"" << Px(cx - body / 2) << "\" y=\"" << Px(top) << "\" width=\"" << Px(body)
                << "\" height=\"" << Px(height) << "\" fill=\"" << (up ? (hollow ? "white" : "#a6a6a6") : kBarColour)
                << "\"" << (hollow ? "" : " stroke=\"none\"") << "/>";
        } else if (hollow) {
            if (input.hasOpen)
                out << "<path d=\"M" << Px(cx - body / 2) << ' ' << Px(y(c.open)) << "H" << Px(cx) << "\"/>";
            if (input.hasClose)
                out << "<path d=\"M" << Px(cx) << ' ' << Px(y(c.close)) << "H" << Px(cx + body / 2) << "\"/>";
        }
        out << '\n';
    }
    out << "</g>\n";
}

// Where bars do not fit: each column's range, high to low, as one band.
void WriteBand(std::ostream& out, const std::vector<ChartColumn>& columns, const PriceAxis& axis, const Frame& f)
{
    const auto y = [&](double price) { return axis.Y(price, f.top, f.plotHeight); };
    // Columns under two pixels overlap a little, so that the band has no
    // seams for the trails beneath it to show through; wider ones stand a
    // little apart, as bars.
    const double width = f.slot < 2.0 ? f.slot + 0.5 : f.slot * 0.8;
    out << "<path class=\"price-band\" fill=\"none\" stroke=\"" << kBandColour << "\" stroke-width=\""
        << Px(width) << "\" d=\"";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        double top = y(columns[i].high);
        double bottom = y(columns[i].low);
        // A flat column still shows: a pixel high.
        if (bottom - top < 1.0) {
            const double mid = (top + bottom) / 2;
            top = mid - 0.5;
            bottom = mid + 0.5;
        }
        out << 'M' << Px(f.X(i)) << ' ' << Px(top) << 'V' << Px(bottom);
        if (i % 16 == 15)
            out << '\n';
    }
    out << "\"/>\n";
}

// Stops where each bar has room: one dot a bar, its side's colour, at the
// stop (below the price while long, above it while short).
void WriteDots(std::ostream& out, const std::vector<ChartColumn>& columns, const PriceAxis& axis, const Frame& f)
{
    const auto y = [&](double price) { return axis.Y(price, f.top, f.plotHeight); };
    const double r = std::clamp(f.slot * 0.3, 1.3, 3.0);
    for (int side : {1, -1}) {
        out << "<g class=\"" << (side > 0 ? "stops-long" : "stops-short") << "\" fill=\""
            << (side > 0 ? kLongColour : kShortColour) << "\">\n";
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (const ChartColumn::Side& s = columns[i].sides[SideIndex(side)]; s.has)
                out << "<circle cx=\"" << Px(f.X(i)) << "\" cy=\"" << Px(y(s.first)) << "\" r=\"" << Px(r) << "\"/>\n";
        out << "</g>\n";
    }
}

// Stops where bars do not have room: each trend leg a thin line of its
// side's colour through its stops, broken at every turn; a column that
// holds several legs shows the span of each side's stops in it. Drawn
// beneath the band, so that a long trail shows only below the price and a
// short one only above it.
void WriteTrails(std::ostream& out, const std::vector<ChartColumn>& columns, const PriceAxis& axis, const Frame& f)
{
    const auto y = [&](double price) { return axis.Y(price, f.top, f.plotHeight); };
    for (int side : {1, -1}) {
        const int k = SideIndex(side);
        out << "<path class=\"" << (side > 0 ? "trail-long" : "trail-short") << "\" fill=\"none\" stroke=\""
            << (side > 0 ? kLongColour : kShortColour)
            << "\" stroke-width=\"1.8\" stroke-linecap=\"round\" stroke-linejoin=\"round\" d=\"";
        std::size_t points = 0;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const ChartColumn& c = columns[i];
            const ChartColumn::Side& s = c.sides[k];
            if (!s.has)
                continue;
            const bool joined = i > 0 && columns[i - 1].lastSide == side && c.firstSide == side;
            const std::string x = Px(f.X(i));
            std::string at = Px(y(s.first));
            out << (joined ? 'L' : 'M') << x << ' ' << at;
            // Down to the span's ends, ending at the column's last stop.
            const std::string lo = Px(y(s.lo)), hi = Px(y(s.hi)), last = Px(y(s.last));
            std::size_t moves = 0;
            for (const std::string* v : {s.last == s.hi ? &lo : &hi, s.last == s.hi ? &hi : &lo, &last})
                if (*v != at) {
                    out << 'V' << *v;
                    at = *v;
                    ++moves;
                }
            // A leg of one point still shows, as a dot of the line's width.
            if (moves == 0 && !joined && !(i + 1 < columns.size() && c.lastSide == side && columns[i + 1].firstSide == side))
                out << "h0";
            if (++points % 12 == 0)
                out << '\n';
        }
        out << "\"/>\n";
    }
}

// The turns whose markers fit: the next turn either side at least a
// marker's width and a gap away, so that no two markers touch.
std::vector<std::size_t> MarkedTurns(const std::vector<ChartColumn>& columns, const Frame& f)
{
    std::vector<std::size_t> turns;
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].turns > 0)
            turns.push_back(i);
    std::vector<std::size_t> marked;
    for (std::size_t k = 0; k < turns.size(); ++k) {
        const std::size_t i = turns[k];
        const bool alone = columns[i].turns == 1 || f.slot >= kMarkerRoom;
        const bool roomBefore = k == 0 || f.slot * static_cast<double>(i - turns[k - 1]) >= kMarkerRoom;
        const bool roomAfter = k + 1 == turns.size() || f.slot * static_cast<double>(turns[k + 1] - i) >= kMarkerRoom;
        if (alone && roomBefore && roomAfter)
            marked.push_back(i);
    }
    return marked;
}

// Turns, along the bottom edge: up in blue to long, down in vermilion to short.
void WriteTurns(std::ostream& out, const std::vector<ChartColumn>& columns, const std::vector<std::size_t>& marked,
                const Frame& f)
{
    out << "<g class=\"turns\">\n";
    for (std::size_t i : marked) {
        const double cx = f.X(i);
        if (columns[i].turnedTo > 0)
            out << "<path d=\"M" << Px(cx - 3.5) << ' ' << Px(f.bottom - 2) << "l3.5-7l3.5 7z\" fill=\"" << kLongColour
                << "\"/>\n";
        else
            out << "<path d=\"M" << Px(cx - 3.5) << ' ' << Px(f.bottom - 9) << "l3.5 7l3.5-7z\" fill=\"" << kShortColour
                << "\"/>\n";
    }
    out << "</g>\n";
}

EdgeTags TagsOf(const ChartInput& input, const PlotSeries* stops, std::size_t last, const PricePrecision& precision)
{
    EdgeTags tags;
    if (const int side = StopSideOf(input, stops, last); side != 0)
        tags.stop = "stop " + precision.Format(stops->values[last]) +
                    std::string(side > 0 ? study::kLongTag : study::kShortTag);
    if (input.hasClose)
        tags.close = "close " + precision.Format(input.bars[last].m_close);
    return tags;
}

// The latest bar: its stop, its side and its close, at the right edge, each
// tag in the plot's range and apart from the other.
void WriteEdgeTags(std::ostream& out, const ChartInput& input, const PlotSeries* stops, std::size_t lastBar,
                   const EdgeTags& tags, const PriceAxis& axis, std::size_t columns, const Frame& f)
{
    const auto y = [&](double price) { return std::clamp(axis.Y(price, f.top, f.plotHeight), f.top + 9, f.bottom - 9); };
    const CBarRecord& bar = input.bars[lastBar];
    double closeY = y(std::clamp(bar.m_close, bar.m_low, bar.m_high));
    out << "<g class=\"edge-tags\">\n";
    if (!tags.stop.empty()) {
        const bool longSide = StopSideOf(input, stops, lastBar) > 0;
        const char* colour = longSide ? kLongColour : kShortColour;
        const double stop = stops->values[lastBar];
        double stopY = y(stop);
        if (!tags.close.empty() && std::fabs(stopY - closeY) < 16.0) {
            // Keep the two tags apart, each on its own side of the other.
            const double mid = std::clamp((stopY + closeY) / 2, f.top + 17, f.bottom - 17);
            stopY = mid + (longSide ? 8.0 : -8.0);
            closeY = mid + (longSide ? -8.0 : 8.0);
        }
        out << "<line x1=\"" << Px(f.X(columns - 1)) << "\" x2=\"" << Px(f.right) << "\" y1=\"" << Px(y(stop))
            << "\" y2=\"" << Px(y(stop)) << "\" stroke=\"" << colour << "\" stroke-dasharray=\"3 2\"/>\n"
            << "<rect x=\"" << Px(f.right + 4) << "\" y=\"" << Px(stopY - 9) << "\" width=\"" << Px(f.margin - 8)
            << "\" height=\"18\" rx=\"3\" fill=\"" << colour << "\"/>\n"
            << "<text x=\"" << Px(f.right + 9) << "\" y=\"" << Px(stopY + 4) << "\" fill=\"white\">"
            << MarkupEscaped(tags.stop) << "</text>\n";
    }
    if (!tags.close.empty())
        out << "<text x=\"" << Px(f.right + 9) << "\" y=\"" << Px(closeY + 4) << "\">" << MarkupEscaped(tags.close)
            << "</text>\n";
    out << "</g>\n";
}

} // namespace

void WriteSvgChart(std::ostream& out, const ChartInput& input, const ChartView& view)
{
    const std::vector<CBarRecord>& bars = input.bars;
    const std::size_t end = std::min(view.end, bars.size());
    const std::size_t begin = std::min(view.begin, end);
    const std::size_t n = end - begin;
    const PlotSeries* stops = study::StopSeries(input.plots);

    Frame f;
    f.width = std::clamp(view.width, ChartView::kMinWidth, ChartView::kMaxSide);
    f.height = std::clamp(view.height, ChartView::kMinHeight, ChartView::kMaxSide);
    // Each bar its dot and candle where it has kMinSlot pixels; else columns
    // of about a pixel, as many bars each as it takes.
    const double nominal = f.width - kLeft - kMinRight;
    f.dots = static_cast<double>(n) * kMinSlot <= nominal;
    const std::size_t perColumn =
        f.dots || n == 0 ? 1 : std::max<std::size_t>(1, (n + static_cast<std::size_t>(nominal) - 1) / static_cast<std::size_t>(nominal));
    const GatheredColumns g = GatherColumns(input, stops, begin, end, perColumn);
    const std::vector<ChartColumn>& columns = g.columns;

    EdgeTags tags;
    std::optional<PricePrecision> precision;
    if (n > 0) {
        precision.emplace(input);
        tags = TagsOf(input, stops, end - 1, *precision);
    }
    f.margin = std::max(kMinRight, tags.Width() + 24.0);
    f.plotWidth = f.width - kLeft - f.margin;
    f.right = f.left + f.plotWidth;
    f.slot = f.plotWidth / static_cast<double>(std::max<std::size_t>(columns.size(), 1));
    const std::vector<std::size_t> marked = MarkedTurns(columns, f);

    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << f.width << "\" height=\"" << f.height
        << "\" viewBox=\"0 0 " << f.width << ' ' << f.height << "\" font-family=\"sans-serif\" font-size=\"12\" fill=\""
        << kTextColour << "\">\n";
    out << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    out << "<text x=\"" << kLeft << "\" y=\"26\" font-size=\"16\">"
        << MarkupEscaped(FittedTitle(input.title, f.width - kLeft - kTitleEnd)) << "</text>\n";
    f.top = WriteLegend(out, input, f, !marked.empty(), perColumn);
    f.bottom = f.height - kBottom;
    f.plotHeight = f.bottom - f.top;
    const PriceAxis axis = AxisOf(columns, f.plotHeight);

    WritePriceGrid(out, axis, f);
    const auto columnTimes = [&](std::size_t column, std::vector<long long>& times) {
        // The column's bars, the one before it first, their times as the
        // pass took them.
        times.clear();
        const std::size_t first = begin + column * perColumn;
        const std::size_t last = std::min(end, first + perColumn);
        ChartClock clock;
        if (column > 0) {
            clock = ChartClock(g.times.Before(column));
            times.push_back(g.times.Before(column));
        }
        for (std::size_t b = first; b < last; ++b)
            times.push_back(clock.Next(bars[b].m_dateTime));
    };
    WriteTimeAxis(out, input.timed ? TimeAxisTicks(g.times, f.slot, columnTimes) : BarTicks(begin, n, perColumn, f.plotWidth),
                  input.timed, perColumn, f);
    if (f.dots) {
        WriteBars(out, columns, input, axis, f);
        WriteDots(out, columns, axis, f);
    } else {
        WriteTrails(out, columns, axis, f);
        WriteBand(out, columns, axis, f);
    }
    WriteTurns(out, columns, marked, f);
    WriteFrame(out, f);
    if (n > 0)
        WriteEdgeTags(out, input, stops, end - 1, tags, axis, columns.size(), f);
    out << "</svg>\n";
}
