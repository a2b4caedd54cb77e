#include "runner/chart/SvgChart.h"

#include "runner/input/time/BarTime.h"
#include "runner/chart/ChartData.h"
#include "runner/session/Study.h"
#include "runner/text/Text.h"
#include "runner/chart/TimeAxis.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr double kWidth = 1200.0;
constexpr double kHeight = 640.0;
constexpr double kLeft = 76.0;
constexpr double kMinRight = 150.0; // room for the latest stop and close, at least
constexpr double kTop = 64.0;
constexpr double kTitleEnd = 12.0; // room right of the title
constexpr double kBottom = 56.0;
constexpr double kPlotHeight = kHeight - kTop - kBottom;
// Below this many pixels a bar, candles give way to columns of bars.
constexpr double kMinSlot = 3.0;

// Okabe-Ito colours, told apart by colour-blind readers; the two sides also
// differ in shape (a dot below, a diamond above) and position.
constexpr const char* kLongColour = "#0072B2";  // blue: a stop below the price
constexpr const char* kShortColour = "#D55E00"; // vermilion: a stop above it
constexpr const char* kBarColour = "#333333";   // candles: hollow up, filled down
constexpr const char* kGridColour = "#e6e6e6";
constexpr const char* kDayColour = "#b8b8b8"; // a day's start on intraday charts
constexpr const char* kTextColour = "#333333";

std::string Px(double v)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", v);
    return buffer;
}

// The price range shown and its labels: finite for any prices, a flat or
// one-ulp range widened about its middle, every label distinct.
class PriceAxis {
public:
    PriceAxis(double lo, double hi)
    {
        constexpr double kMax = std::numeric_limits<double>::max();
        if (!std::isfinite(lo) || !std::isfinite(hi) || lo > hi) {
            lo = 0.0;
            hi = 1.0;
        }
        // Halves throughout, so that no difference overflows.
        const double magnitude = std::max(std::fabs(lo), std::fabs(hi));
        if (hi / 2 - lo / 2 <= magnitude * 1e-9) {
            const double mid = lo / 2 + hi / 2;
            const double half = mid == 0.0 ? 1.0 : std::fabs(mid) * 1e-6;
            lo = mid - half;
            hi = mid + half;
        }
        const double pad = (hi / 2 - lo / 2) * 0.08;
        m_lo = std::max(lo - pad, -kMax);
        m_hi = std::min(hi + pad, kMax);
        m_halfSpan = m_hi / 2 - m_lo / 2;

        // A step of 1, 2 or 5 times a power of ten, about eight to the range.
        const double raw = m_halfSpan / 4;
        const double power = std::pow(10.0, std::floor(std::log10(raw)));
        m_step = 10.0 * power;
        for (double m : {5.0, 2.0, 1.0})
            if (raw <= m * power)
                m_step = m * power;
        if (!(m_step > 0.0) || !std::isfinite(m_step))
            m_step = m_halfSpan;
        const double first = std::ceil(m_lo / m_step);
        for (int k = 0; k < 20; ++k) {
            const double v = (first + k) * m_step;
            if (!(v <= m_hi) || !std::isfinite(v))
                break;
            m_ticks.push_back(v);
        }
    }

    double Y(double price, double top, double height) const
    {
        return top + (m_hi / 2 - price / 2) / m_halfSpan * height;
    }
    const std::vector<double>& Ticks() const { return m_ticks; }

    std::string Label(double v) const
    {
        char buffer[64];
        const double magnitude = std::max(std::fabs(m_lo), std::fabs(m_hi));
        if (m_step >= 1e-6 && magnitude < 1e15) {
            const int decimals = std::max(0, static_cast<int>(std::ceil(-std::log10(m_step) - 1e-9)));
            std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
        } else {
            // Enough significant digits to tell one step from the next.
            const int digits = std::clamp(static_cast<int>(std::ceil(std::log10(magnitude / m_step))) + 2, 1, 17);
            std::snprintf(buffer, sizeof buffer, "%.*g", digits, v);
        }
        return buffer;
    }

private:
    double m_lo = 0.0;
    double m_hi = 1.0;
    double m_halfSpan = 0.5;
    double m_step = 0.1;
    std::vector<double> m_ticks;
};


// One column of the chart: one bar, or several gathered where the bars
// would be too narrow, with the range of their prices and of their stops.
struct ChartColumn {
    std::size_t first = 0;
    std::size_t last = 0;
    double open = 0.0, high = 0.0, low = 0.0, close = 0.0;
    bool hasLong = false, hasShort = false;
    double longLo = 0.0, longHi = 0.0, shortLo = 0.0, shortHi = 0.0;
    int turned = 0; // +1 a turn to long inside, -1 to short (the last one)
};

// The stops' sides, a bar's stop by number.
struct Stops {
    const PlotSeries* series;
    std::vector<signed char> sides;

    const double* Of(std::size_t b) const { return sides[b] != 0 ? &series->values[b] : nullptr; }
};

// The latest bar's tags at the right edge: its stop and side, its close.
struct EdgeTags {
    std::string stop;  // empty: no stop on the latest bar
    std::string close; // empty: the input has no close
    double Width() const { return AxisLabelWidth(stop.size() > close.size() ? stop : close); }
};

// Where everything goes: the plot area between the price labels (left) and
// the latest bar's tags (right), as wide as the tags need.
struct Frame {
    double left = kLeft;
    double right = 0.0; // the plot's right edge
    double top = kTop;
    double bottom = kTop + kPlotHeight;
    double plotWidth = 0.0;
    double margin = kMinRight; // right of the plot, for the latest bar's tags
};

std::vector<ChartColumn> Columns(const std::vector<CBarRecord>& bars, std::size_t perColumn, const Stops& stops)
{
    const std::size_t n = bars.size();
    std::vector<ChartColumn> columns;
    int lastSide = 0;
    for (std::size_t first = 0; first < n; first += perColumn) {
        ChartColumn c;
        c.first = first;
        c.last = std::min(n, first + perColumn) - 1;
        c.open = bars[first].m_open;
        c.close = bars[c.last].m_close;
        c.high = bars[first].m_high;
        c.low = bars[first].m_low;
        for (std::size_t b = first; b <= c.last; ++b) {
            c.high = std::max(c.high, bars[b].m_high);
            c.low = std::min(c.low, bars[b].m_low);
            const double* stop = stops.Of(b);
            if (stop == nullptr)
                continue;
            const bool isLongStop = stops.sides[b] > 0;
            double& lo = isLongStop ? c.longLo : c.shortLo;
            double& hi = isLongStop ? c.longHi : c.shortHi;
            bool& has = isLongStop ? c.hasLong : c.hasShort;
            lo = has ? std::min(lo, *stop) : *stop;
            hi = has ? std::max(hi, *stop) : *stop;
            has = true;
            const int side = isLongStop ? 1 : -1;
            if (lastSide != 0 && side != lastSide)
                c.turned = side;
            lastSide = side;
        }
        // An Open or Close outside High-Low (warned about when read) is
        // drawn at the range's edge, inside the plot.
        c.open = std::clamp(c.open, c.low, c.high);
        c.close = std::clamp(c.close, c.low, c.high);
        columns.push_back(c);
    }
    return columns;
}

PriceAxis AxisOf(const std::vector<ChartColumn>& columns)
{
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (const ChartColumn& c : columns) {
        lo = std::min({lo, c.low, c.hasLong ? c.longLo : c.low, c.hasShort ? c.shortLo : c.low});
        hi = std::max({hi, c.high, c.hasLong ? c.longHi : c.high, c.hasShort ? c.shortHi : c.high});
    }
    return PriceAxis(lo, hi);
}

// Bar-number ticks: a step of 1, 2 or 5 times a power of ten, eight or fewer.
std::vector<AxisTick> BarTicks(std::size_t n, std::size_t perColumn)
{
    std::size_t step = 1;
    for (std::size_t power = 1; n / step > 8; power *= 10)
        for (std::size_t f : {1u, 2u, 5u})
            if (n / (step = f * power) <= 8)
                break;
    std::vector<AxisTick> ticks;
    for (std::size_t b = 0; b < n; b += step)
        ticks.push_back({b / perColumn, std::to_string(b), TimeUnit::Millisecond, false});
    return ticks;
}

// The width of a text at the title's 16-pixel sans-serif, generous: wider
// than the common sans-serif faces draw it, letter by letter, so that what
// is measured to fit does.
double TitleWidth(std::string_view text)
{
    constexpr double kEm = 16.0;
    double width = 0.0;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            const char ch = static_cast<char>(c);
            double em = 0.62;
            if (std::string_view(" .,:;'!|()[]ijlft").find(ch) != std::string_view::npos)
                em = 0.42;
            else if (ch == 'm' || ch == 'w' || ch == 'M' || ch == 'W' || ch == '@' || ch == '%')
                em = 1.0;
            else if (ch >= 'A' && ch <= 'Z')
                em = 0.8;
            else if (ch == 'r' || ch == '-' || ch == '"')
                em = 0.5;
            width += em * kEm;
            ++i;
            continue;
        }
        // One code point of several bytes: East Asian scripts and the like
        // (U+1100 on, three bytes or more) a whole em, the rest a wide
        // letter's width.
        std::size_t length = 1;
        while (i + length < text.size() && (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80)
            ++length;
        width += (length >= 3 && c >= 0xE1 ? 1.0 : 0.8) * kEm;
        i += length;
    }
    return width;
}

// The title, whole where it fits the chart's width; else its file name is
// shortened in the middle (an ellipsis for what is left out, its start and
// its end kept, `.csv` too), so that the study, the symbol and the inputs
// always show whole.
std::string FittedTitle(const ChartTitle& title, double room)
{
    const std::string whole = title.Whole();
    if (TitleWidth(whole) <= room)
        return whole;
    // The name's code points, by their first bytes.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < title.name.size(); ++i)
        if ((static_cast<unsigned char>(title.name[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    starts.push_back(title.name.size());
    const std::size_t points = starts.size() - 1;
    const auto shortened = [&](std::size_t keep) {
        const std::size_t head = (keep + 1) / 2;
        const std::size_t tail = keep - head;
        return title.lead + title.name.substr(0, starts[head]) + "\u2026" + title.name.substr(starts[points - tail]) +
               title.rest;
    };
    std::size_t keep = points > 0 ? points - 1 : 0;
    while (keep > 2 && TitleWidth(shortened(keep)) > room)
        --keep;
    return shortened(keep);
}

void WriteHeader(std::ostream& out, const ChartTitle& title, bool candles, bool closes)
{
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\"" << kHeight
        << "\" viewBox=\"0 0 " << kWidth << ' ' << kHeight << "\" font-family=\"sans-serif\" font-size=\"12\" fill=\""
        << kTextColour << "\">\n";
    out << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    out << "<text x=\"" << kLeft << "\" y=\"26\" font-size=\"16\">"
        << MarkupEscaped(FittedTitle(title, kWidth - kLeft - kTitleEnd)) << "</text>\n";

    // Legend, in words.
    const double ly = 48.0;
    double lx = kLeft;
    out << "<g font-size=\"12\">\n";
    if (candles)
        out << "<rect x=\"" << lx << "\" y=\"" << ly - 9 << "\" width=\"5\" height=\"10\" fill=\"white\" stroke=\""
            << kBarColour << "\"/><rect x=\"" << lx + 8 << "\" y=\"" << ly - 9 << "\" width=\"5\" height=\"10\" fill=\""
            << kBarColour << "\"/><text x=\"" << lx + 18 << "\" y=\"" << ly << "\">price bars: hollow up, filled down</text>\n";
    else
        out << "<path d=\"M" << lx + 4 << ' ' << ly - 10 << "v11\" stroke=\"" << kBarColour
            << "\"/><text x=\"" << lx + 18 << "\" y=\"" << ly << "\">price bars: high to low"
            << (closes ? ", close right" : "") << "</text>\n";
    lx += 235;
    out << "<circle cx=\"" << lx + 4 << "\" cy=\"" << ly - 4 << "\" r=\"3.5\" fill=\"" << kLongColour
        << "\"/><text x=\"" << lx + 12 << "\" y=\"" << ly << "\">" << study::kLongLegend << "</text>\n";
    lx += 195;
    out << "<path d=\"M" << lx + 4 << ' ' << ly - 8.5 << "l4 4.5l-4 4.5l-4-4.5z\" fill=\"white\" stroke=\"" << kShortColour
        << "\" stroke-width=\"1.5\"/><text x=\"" << lx + 12 << "\" y=\"" << ly << "\">" << study::kShortLegend << "</text>\n";
    lx += 200;
    out << "<path d=\"M" << lx << ' ' << ly << "l4-8l4 8z\" fill=\"" << kLongColour << "\"/><path d=\"M" << lx + 10 << ' '
        << ly - 8 << "l4 8l4-8z\" fill=\"" << kShortColour << "\"/><text x=\"" << lx + 22 << "\" y=\"" << ly
        << "\">" << study::kTurnsLegend << "</text>\n</g>\n";
}

void WritePriceGrid(std::ostream& out, const PriceAxis& axis, const Frame& f)
{
    const auto y = [&](double price) { return axis.Y(price, f.top, kPlotHeight); };
    out << "<g stroke=\"" << kGridColour << "\">\n";
    for (double v : axis.Ticks())
        out << "<line x1=\"" << f.left << "\" x2=\"" << Px(f.right) << "\" y1=\"" << Px(y(v)) << "\" y2=\"" << Px(y(v))
            << "\"/>\n";
    out << "</g>\n<g text-anchor=\"end\">\n";
    for (double v : axis.Ticks())
        out << "<text x=\"" << f.left - 6 << "\" y=\"" << Px(y(v) + 4) << "\">" << axis.Label(v) << "</text>\n";
    out << "</g>\n";
}

// Calendar ticks from the bars' times, else bar numbers; the start of a
// larger unit than the axis counts in (a day's on an axis of hours, a
// year's on one of months) drawn darker, its label bold.
void WriteTimeAxis(std::ostream& out, const std::vector<AxisTick>& ticks, bool timed, std::size_t perColumn,
                   double slot, const Frame& f)
{
    TimeUnit smallest = TimeUnit::Year;
    for (const AxisTick& t : ticks)
        if (!t.first)
            smallest = std::min(smallest, t.rank);
    out << "<g class=\"time-axis\" text-anchor=\"middle\">\n";
    for (const AxisTick& t : ticks) {
        const double tx = f.left + slot * (static_cast<double>(t.column) + 0.5);
        const bool major = timed && !t.first && t.rank > smallest && t.rank >= TimeUnit::Day;
        out << "<line x1=\"" << Px(tx) << "\" x2=\"" << Px(tx) << "\" y1=\"" << f.top << "\" y2=\"" << f.bottom
            << "\" stroke=\"" << (major ? kDayColour : kGridColour) << "\"/>\n"
            << "<line x1=\"" << Px(tx) << "\" x2=\"" << Px(tx) << "\" y1=\"" << f.bottom << "\" y2=\"" << f.bottom + 5
            << "\" stroke=\"" << kTextColour << "\"/>\n";
        out << "<text x=\"" << Px(tx) << "\" y=\"" << f.bottom + 19 << "\"" << (t.first ? " text-anchor=\"start\"" : "")
            << (major ? " font-weight=\"bold\"" : "") << ">" << MarkupEscaped(t.label) << "</text>\n";
    }
    out << "</g>\n<g text-anchor=\"middle\">\n";
    if (!timed)
        out << "<text x=\"" << f.left + f.plotWidth / 2 << "\" y=\"" << kHeight - 10 << "\">bar</text>\n";
    if (perColumn > 1)
        out << "<text x=\"" << Px(f.right) << "\" y=\"" << kHeight - 10 << "\" text-anchor=\"end\" fill=\"#777\">"
            << perColumn << " bars a column</text>\n";
    out << "</g>\n";
    out << "<rect x=\"" << f.left << "\" y=\"" << f.top << "\" width=\"" << Px(f.plotWidth) << "\" height=\""
        << kPlotHeight << "\" fill=\"none\" stroke=\"#999\"/>\n";
}

// Candles where the input has Open and Close: never thinner than a line,
// hollow up, filled down. Without them, a line from high to low, with a
// tick left for the open or right for the close where the input has one.
void WriteBars(std::ostream& out, const std::vector<ChartColumn>& columns, const ChartInput& input,
               const PriceAxis& axis, double slot, const Frame& f)
{
    const auto y = [&](double price) { return axis.Y(price, f.top, kPlotHeight); };
    // A gathered column is a third of its slot wide: the stops' spans lie
    // beside it.
    const double body = std::max(1.0, slot * (input.bars.size() > columns.size() ? 1.0 / 3 : 0.6));
    const bool hollow = body >= 5.0;
    const bool candles = input.hasOpen && input.hasClose;
    out << "<g stroke=\"" << kBarColour << "\" stroke-width=\"1\">\n";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const ChartColumn& c = columns[i];
        const double cx = f.left + slot * (static_cast<double>(i) + 0.5);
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

// Stops, one a bar: a dot below (long) or a diamond above (short), over
// the bars.
void WriteStops(std::ostream& out, const std::vector<ChartColumn>& columns, const PriceAxis& axis, double slot,
                const Frame& f)
{
    const auto y = [&](double price) { return axis.Y(price, f.top, kPlotHeight); };
    const double r = std::clamp(slot * 0.35, 1.8, 4.0);
    out << "<g>\n";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const ChartColumn& c = columns[i];
        const double cx = f.left + slot * (static_cast<double>(i) + 0.5);
        if (c.hasLong)
            out << "<circle cx=\"" << Px(cx) << "\" cy=\"" << Px(y(c.longHi)) << "\" r=\"" << Px(r) << "\" fill=\""
                << kLongColour << "\"/>\n";
        if (c.hasShort)
            out << "<path d=\"M" << Px(cx) << ' ' << Px(y(c.shortLo) - r * 1.2) << "l" << Px(r) << ' ' << Px(r * 1.2)
                << "l-" << Px(r) << ' ' << Px(r * 1.2) << "l-" << Px(r) << "-" << Px(r * 1.2) << "z\" fill=\"white\" stroke=\""
                << kShortColour << "\" stroke-width=\"1.5\"/>\n";
    }
    out << "</g>\n";
}

// Stops of gathered columns: each side's span in the column as a thin bar
// of its colour beside the price bar, long left and short right, beneath
// it. Marks on top, one a bar, would cover the prices and each other; here
// the prices, the long stops (mostly below them) and the short ones (above)
// all show.
void WriteStopSpans(std::ostream& out, const std::vector<ChartColumn>& columns, const PriceAxis& axis, double slot,
                    const Frame& f)
{
    const auto y = [&](double price) { return axis.Y(price, f.top, kPlotHeight); };
    const double width = slot * 0.45;
    // A span of one stop, or of stops a pixel apart, still shows.
    constexpr double kMinHeight = 1.5;
    out << "<g class=\"stop-spans\" stroke=\"none\">\n";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const ChartColumn& c = columns[i];
        const double cx = f.left + slot * (static_cast<double>(i) + 0.5);
        const auto span = [&](double lo, double hi, double x, const char* colour) {
            const double top = y(hi);
            const double height = std::max(kMinHeight, y(lo) - top);
            out << "<rect x=\"" << Px(x) << "\" y=\"" << Px(std::min(top, f.bottom - height)) << "\" width=\""
                << Px(width) << "\" height=\"" << Px(height) << "\" fill=\"" << colour << "\"/>";
        };
        if (c.hasLong)
            span(c.longLo, c.longHi, cx - slot / 2, kLongColour);
        if (c.hasShort)
            span(c.shortLo, c.shortHi, cx + slot / 2 - width, kShortColour);
        if (c.hasLong || c.hasShort)
            out << '\n';
    }
    out << "</g>\n";
}

// Turns, along the bottom edge: up in blue to long, down in vermilion to short.
void WriteTurns(std::ostream& out, const std::vector<ChartColumn>& columns, double slot, const Frame& f)
{
    out << "<g>\n";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].turned == 0)
            continue;
        const double cx = f.left + slot * (static_cast<double>(i) + 0.5);
        if (columns[i].turned > 0)
            out << "<path d=\"M" << Px(cx - 3.5) << ' ' << f.bottom - 2 << "l3.5-7l3.5 7z\" fill=\"" << kLongColour
                << "\"/>\n";
        else
            out << "<path d=\"M" << Px(cx - 3.5) << ' ' << f.bottom - 9 << "l3.5 7l3.5-7z\" fill=\"" << kShortColour
                << "\"/>\n";
    }
    out << "</g>\n";
}

EdgeTags TagsOf(const ChartInput& input, const Stops& stops, const PricePrecision& precision)
{
    EdgeTags tags;
    if (input.bars.empty())
        return tags;
    const std::size_t last = input.bars.size() - 1;
    if (const double* stop = stops.Of(last))
        tags.stop = "stop " + precision.Format(*stop) + std::string(stops.sides[last] > 0 ? study::kLongTag : study::kShortTag);
    if (input.hasClose)
        tags.close = "close " + precision.Format(input.bars[last].m_close);
    return tags;
}

// The latest bar: its stop, its side and its close, at the right edge, each
// tag in the plot's range and apart from the other.
void WriteEdgeTags(std::ostream& out, const ChartInput& input, const Stops& stops, const EdgeTags& tags,
                   const PriceAxis& axis, std::size_t columns, double slot, const Frame& f)
{
    if (input.bars.empty())
        return;
    const auto y = [&](double price) { return std::clamp(axis.Y(price, f.top, kPlotHeight), f.top + 9, f.bottom - 9); };
    const std::size_t lastBar = input.bars.size() - 1;
    double closeY = y(std::clamp(input.bars[lastBar].m_close, input.bars[lastBar].m_low, input.bars[lastBar].m_high));
    if (const double* stop = stops.Of(lastBar)) {
        const bool longSide = stops.sides[lastBar] > 0;
        const char* colour = longSide ? kLongColour : kShortColour;
        double stopY = y(*stop);
        if (!tags.close.empty() && std::fabs(stopY - closeY) < 16.0) {
            // Keep the two tags apart, each on its own side of the other.
            const double mid = std::clamp((stopY + closeY) / 2, f.top + 17, f.bottom - 17);
            stopY = mid + (longSide ? 8.0 : -8.0);
            closeY = mid + (longSide ? -8.0 : 8.0);
        }
        const double lastX = f.left + slot * (static_cast<double>(columns - 1) + 0.5);
        out << "<line x1=\"" << Px(lastX) << "\" x2=\"" << Px(f.right) << "\" y1=\"" << Px(y(*stop)) << "\" y2=\""
            << Px(y(*stop)) << "\" stroke=\"" << colour << "\" stroke-dasharray=\"3 2\"/>\n"
            << "<rect x=\"" << Px(f.right + 4) << "\" y=\"" << Px(stopY - 9) << "\" width=\"" << Px(f.margin - 8)
            << "\" height=\"18\" rx=\"3\" fill=\"" << colour << "\"/>\n"
            << "<text x=\"" << Px(f.right + 9) << "\" y=\"" << Px(stopY + 4) << "\" fill=\"white\">"
            << MarkupEscaped(tags.stop) << "</text>\n";
    }
    if (!tags.close.empty())
        out << "<text x=\"" << Px(f.right + 9) << "\" y=\"" << Px(closeY + 4) << "\">" << MarkupEscaped(tags.close)
            << "</text>\n";
}

} // namespace

void WriteSvgChart(std::ostream& out, const ChartInput& input)
{
    const std::vector<CBarRecord>& bars = input.bars;
    const std::size_t n = bars.size();
    const PricePrecision precision(input);
    const Stops stops{study::StopSeries(input.plots), study::StopSides(bars, study::StopSeries(input.plots))};
    const EdgeTags tags = TagsOf(input, stops, precision);

    Frame f;
    f.margin = std::max(kMinRight, tags.Width() + 24.0);
    f.plotWidth = kWidth - kLeft - f.margin;
    f.right = f.left + f.plotWidth;

    const auto maxColumns = static_cast<std::size_t>(f.plotWidth / kMinSlot);
    const std::size_t perColumn = n <= maxColumns ? 1 : (n + maxColumns - 1) / maxColumns;
    const std::vector<ChartColumn> columns = Columns(bars, perColumn, stops);
    const PriceAxis axis = AxisOf(columns);
    const double slot = f.plotWidth / static_cast<double>(std::max<std::size_t>(columns.size(), 1));

    WriteHeader(out, input.title, input.hasOpen && input.hasClose, input.hasClose);
    WritePriceGrid(out, axis, f);
    WriteTimeAxis(out, input.timed ? TimeAxisTicks(ChartTimes(bars), perColumn, slot) : BarTicks(n, perColumn),
                  input.timed, perColumn, slot, f);
    if (perColumn > 1)
        WriteStopSpans(out, columns, axis, slot, f);
    WriteBars(out, columns, input, axis, slot, f);
    if (perColumn == 1)
        WriteStops(out, columns, axis, slot, f);
    WriteTurns(out, columns, slot, f);
    WriteEdgeTags(out, input, stops, tags, axis, columns.size(), slot, f);
    out << "</svg>\n";
}
