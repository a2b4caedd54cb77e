/*
 * Turns bars and one stop series into a standalone SVG image, written to a stream in a single
 * pass. Bars are first gathered into columns; the columns' extremes give the price axis, which
 * turns prices into heights, while a column's index gives its horizontal place. Ticks are chosen
 * from the bars' times or numbers and placed by column too. The drawing order matters, because SVG
 * paints later elements over earlier ones: background, grid, frame, candles, stops, turn marks,
 * then the tags at the right edge.
 */
#include "runner/SvgChart.h"

#include "runner/BarTime.h"
#include "runner/ChartData.h"
#include "runner/Text.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double kWidth = 1200.0;
constexpr double kHeight = 640.0;
constexpr double kLeft = 76.0;
constexpr double kRight = 150.0; // room for the latest stop and close
constexpr double kTop = 64.0;
constexpr double kBottom = 56.0;
// 1200 - 76 - 150 leaves 974 pixels of plot width, and 640 - 64 - 56 leaves 520 of height;
// changing a margin changes how many columns fit.
constexpr double kPlotWidth = kWidth - kLeft - kRight;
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

// Coordinates are rounded to a tenth of a pixel. The buffer suits values near the canvas size; a
// longer text would be cut by snprintf, not overflow.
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
    // An empty chart arrives as +infinity to -infinity and falls back to 0..1, so the rest of the
    // constructor works on finite, ordered ends.
    PriceAxis(double lo, double hi)
    {
        constexpr double kMax = std::numeric_limits<double>::max();
        if (!std::isfinite(lo) || !std::isfinite(hi) || lo > hi) {
            lo = 0.0;
            hi = 1.0;
        }
        // Halves throughout, so that no difference overflows.
        const double magnitude = std::max(std::fabs(lo), std::fabs(hi));
        // A flat range would make Y divide by zero. Prices all at 100 become 99.9999 to 100.0001;
        // all at 0, where a relative widening gives nothing, become -1 to 1.
        if (hi / 2 - lo / 2 <= magnitude * 1e-9) {
            const double mid = lo / 2 + hi / 2;
            const double half = mid == 0.0 ? 1.0 : std::fabs(mid) * 1e-6;
            lo = mid - half;
            hi = mid + half;
        }
        // 0.08 of half the range is 4% of the whole on each side: 100 to 110 gives a pad of 0.4,
        // so 99.6 to 110.4. The clamps below keep the padded ends finite.
        const double pad = (hi / 2 - lo / 2) * 0.08;
        m_lo = std::max(lo - pad, -kMax);
        m_hi = std::min(hi + pad, kMax);
        m_halfSpan = m_hi / 2 - m_lo / 2;

        // A step of 1, 2 or 5 times a power of ten, about eight to the range.
        const double raw = m_halfSpan / 4;
        // The largest power of ten not above the raw step. For 99.6 to 110.4 the half span is 5.4,
        // the raw step 1.35 and the power 1.
        const double power = std::pow(10.0, std::floor(std::log10(raw)));
        // Stands when the raw step is over 5 times the power, as 7 is, which then gives 10.
        // Otherwise the loop goes downwards, so the smallest multiple that still covers the raw
        // step wins: 1.35 fits 5, then 2, but not 1, and the step is 2.
        m_step = 10.0 * power;
        for (double m : {5.0, 2.0, 1.0})
            if (raw <= m * power)
                m_step = m * power;
        // The power can underflow to zero for a minute range; the negated test also catches a NaN.
        if (!(m_step > 0.0) || !std::isfinite(m_step))
            m_step = m_halfSpan;
        const double first = std::ceil(m_lo / m_step);
        // The step is never below an eighth of the range, so about nine ticks are the most
        // expected and 20 is only a bound. Multiplying instead of adding up steps keeps rounding
        // errors from growing. With a step of 2 from 99.6, the ticks are 100, 102 and so on to
        // 110.
        for (int k = 0; k < 20; ++k) {
            const double v = (first + k) * m_step;
            if (!(v <= m_hi) || !std::isfinite(v))
                break;
            m_ticks.push_back(v);
        }
    }

    double Y(double price, double top, double height) const
    {
        // The highest price maps to the top because SVG's y grows downwards. On 99.6 to 110.4, a
        // price of 105 is (55.2 - 52.5) / 5.4 = 0.5 of the way down. Both differences are halves,
        // so the factor cancels.
        return top + (m_hi / 2 - price / 2) / m_halfSpan * height;
    }
    const std::vector<double>& Ticks() const { return m_ticks; }

    std::string Label(double v) const
    {
        char buffer[64];
        const double magnitude = std::max(std::fabs(m_lo), std::fabs(m_hi));
        if (m_step >= 1e-6 && magnitude < 1e15) {
            // A step of 0.5 needs one decimal, 0.01 two and 2 none. The 1e-9 keeps a rounding
            // error in log10 from adding a decimal to an exact power of ten.
            const int decimals = std::max(0, static_cast<int>(std::ceil(-std::log10(m_step) - 1e-9)));
            std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
        } else {
            // Enough significant digits to tell one step from the next.
            const int digits = std::clamp(static_cast<int>(std::ceil(std::log10(magnitude / m_step))) + 2, 1, 17);
            // With a magnitude of 1e20 and a step of 1e18 this gives 4 digits. 17 is the cap, as
            // that many tell any two doubles apart.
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
    // Both ends are inclusive bar indexes. The stop ranges below mean something only when the
    // matching has-flag is set.
    std::size_t first = 0;
    std::size_t last = 0;
    double open = 0.0, high = 0.0, low = 0.0, close = 0.0;
    bool hasLong = false, hasShort = false;
    double longLo = 0.0, longHi = 0.0, shortLo = 0.0, shortHi = 0.0;
    int turned = 0; // +1 a turn to long inside, -1 to short (the last one)
};

enum class Unit { Year, Month, Day, Hour };

struct TimeTick {
    // A column index, not a bar index, so that a tick lines up with the candle its bar was
    // gathered into. An empty label still gets its line.
    std::size_t column;
    std::string label;
    bool major; // a day's start on an intraday chart
};

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The day flag matters for hours alone: it turns "09:30" into "Mar 5 09:30". Months count from 1
// here, hence the - 1 into the name table.
std::string TickLabel(const CalendarTime& t, Unit unit, bool withDay)
{
    char buffer[32];
    switch (unit) {
    case Unit::Year:
        std::snprintf(buffer, sizeof buffer, "%d", t.year);
        break;
    case Unit::Month:
        std::snprintf(buffer, sizeof buffer, "%s %d", kMonths[t.month - 1], t.year);
        break;
    case Unit::Day:
        std::snprintf(buffer, sizeof buffer, "%s %u", kMonths[t.month - 1], t.day);
        break;
    case Unit::Hour:
        if (withDay)
            std::snprintf(buffer, sizeof buffer, "%s %u %02d:%02d", kMonths[t.month - 1], t.day, t.hour, t.minute);
        else
            std::snprintf(buffer, sizeof buffer, "%02d:%02d", t.hour, t.minute);
        break;
    }
    return buffer;
}

// The calendar ticks that suit the span: years, months, days, or hours with
// each day's start marked; thinned to a step of the unit that leaves room
// for each label.
std::vector<TimeTick> TimeTicks(const std::vector<CBarRecord>& bars, std::size_t perColumn, double slot)
{
    // Ticks are found in three passes: collect the bars that open a new unit, choose the finest
    // step that leaves room, then emit ticks while checking the pixel distance between them.
    const std::size_t n = bars.size();
    std::vector<CalendarTime> when;
    when.reserve(n);
    for (const CBarRecord& b : bars)
        when.push_back(CalendarOf(b.m_dateTime));
    std::vector<double> gaps;
    for (std::size_t i = 1; i < n; ++i)
        gaps.push_back(bars[i].m_dateTime - bars[i - 1].m_dateTime);
    std::sort(gaps.begin(), gaps.end());
    // The median gap decides, in days, so that nights and weekends between sessions do not hide
    // minute or hour bars. Fewer than two bars have no gap and count as not intraday.
    const bool intraday = !gaps.empty() && gaps[gaps.size() / 2] < 0.5;
    const double span = n > 1 ? bars.back().m_dateTime - bars.front().m_dateTime : 0.0;
    const Unit unit = intraday ? Unit::Hour : span > 3.5 * 365 ? Unit::Year : span > 60 ? Unit::Month : Unit::Day;

    // Packs the larger units into the smaller one, so that the same month or day number in another
    // year compares as different. 32 exceeds any day of the month: Jan 31 2024 gives 24289 * 32 +
    // 31 = 777279 and Feb 1 gives 777281.
    const auto key = [&](const CalendarTime& t, Unit u) -> long long {
        const long long year = t.year;
        const long long month = year * 12 + static_cast<long long>(t.month);
        const long long day = month * 32 + static_cast<long long>(t.day);
        switch (u) {
        case Unit::Year: return year;
        case Unit::Month: return month;
        case Unit::Day: return day;
        case Unit::Hour: return day * 24 + t.hour;
        }
        return 0;
    };
    // The number a step has to divide. Months and days are counted from zero so that a step lands
    // on the first: a month step of 3 keeps Jan, Apr, Jul and Oct, and a day step of 7 keeps the
    // 1st, 8th, 15th, 22nd and 29th.
    const auto value = [&](const CalendarTime& t, Unit u) -> long long {
        switch (u) {
        case Unit::Year: return t.year;
        case Unit::Month: return static_cast<long long>(t.month) - 1;
        case Unit::Day: return static_cast<long long>(t.day) - 1;
        case Unit::Hour: return t.hour;
        }
        return 0;
    };
    // Boundaries: the first bar of each unit.
    std::vector<std::size_t> starts;
    // Runs parallel to starts: both must be pushed together, since one index reads both.
    std::vector<bool> dayStarts;
    if (unit == Unit::Hour && n > 0) {
        // An intraday chart names the day it starts with.
        starts.push_back(0);
        dayStarts.push_back(true);
    }
    // Starts at the second bar: outside intraday charts the first bar gets no tick, as it may lie
    // in the middle of its unit.
    for (std::size_t i = 1; i < n; ++i)
        if (key(when[i], unit) != key(when[i - 1], unit)) {
            starts.push_back(i);
            dayStarts.push_back(unit == Unit::Hour && key(when[i], Unit::Day) != key(when[i - 1], Unit::Day));
        }
    // About one label per 90 pixels.
    const double width = slot * static_cast<double>((n + perColumn - 1) / perColumn);
    // A full plot of 974 pixels gives room for 10 labels; the floor of 2 applies to narrow or
    // empty charts.
    const auto room = static_cast<std::size_t>(std::max(2.0, width / 90.0));
    static const std::vector<long long> yearSteps = {1, 2, 5, 10, 20, 50, 100};
    static const std::vector<long long> monthSteps = {1, 2, 3, 6, 12};
    static const std::vector<long long> daySteps = {1, 2, 7, 14};
    static const std::vector<long long> hourSteps = {1, 2, 3, 6, 12};
    const std::vector<long long>& steps =
        unit == Unit::Year ? yearSteps : unit == Unit::Month ? monthSteps : unit == Unit::Day ? daySteps : hourSteps;
    // The coarsest step stands if none fits. That can happen on long intraday charts, because day
    // starts are counted whatever the step is.
    long long step = steps.back();
    for (long long s : steps) {
        std::size_t kept = 0;
        for (std::size_t k = 0; k < starts.size(); ++k)
            kept += value(when[starts[k]], unit) % s == 0 || dayStarts[k] ? 1u : 0u;
        if (kept <= room) {
            step = s;
            break;
        }
    }
    std::vector<TimeTick> ticks;
    // Far enough to the left that the first tick passes the distance test.
    double lastX = -1e9;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const std::size_t i = starts[k];
        const bool major = dayStarts[k];
        if (!major && value(when[i], unit) % step != 0)
            continue;
        const double x = slot * static_cast<double>(i / perColumn);
        // Steps alone do not ensure spacing, since bars can be missing and a day start can fall
        // just before an hour tick. Day starts skip this test and so keep their lines.
        if (!major && x - lastX < 80.0)
            continue;
        ticks.push_back({i / perColumn, TickLabel(when[i], unit, major), major});
        lastX = x;
    }
    // A day's start that crowds the labels keeps its line and drops its text.
    for (std::size_t k = 1; k < ticks.size(); ++k)
        if (slot * static_cast<double>(ticks[k].column - ticks[k - 1].column) < 80.0 && !ticks[k - 1].label.empty())
            ticks[k].label.clear();
    return ticks;
}

// Bar-number ticks: a step of 1, 2 or 5 times a power of ten, eight or fewer.
std::vector<TimeTick> BarTicks(std::size_t n, std::size_t perColumn)
{
    // For 100 bars the steps tried are 1, 2, 5, 10 and 20; 100 / 20 = 5 ends the search, giving
    // ticks at 0, 20, 40, 60 and 80. The inner break leaves only the factor loop; the outer
    // condition then sees the same step and stops.
    std::size_t step = 1;
    for (std::size_t power = 1; n / step > 8; power *= 10)
        for (std::size_t f : {1u, 2u, 5u})
            if (n / (step = f * power) <= 8)
                break;
    std::vector<TimeTick> ticks;
    for (std::size_t b = 0; b < n; b += step)
        ticks.push_back({b / perColumn, std::to_string(b), false});
    return ticks;
}

std::string Number(double v)
{
    // Six significant digits, so 1234.567 is shown as 1234.57; the tags have a fixed width and
    // cannot grow with the text.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6g", v);
    return buffer;
}

} // namespace

// Of the plots, only the series picked by StopSeries is drawn. The columns must be complete before
// the axis is built, and the axis before anything with a price is written.
void WriteSvgChart(std::ostream& out, const std::vector<CBarRecord>& bars, const std::vector<PlotSeries>& plots,
                   bool timed, const std::string& title)
{
    const std::size_t n = bars.size();
    const auto maxColumns = static_cast<std::size_t>(kPlotWidth / kMinSlot);
    // Rounded up so that the columns never exceed the limit: 974 / 3 allows 324, so 1000 bars go 4
    // to a column and make 250 columns.
    const std::size_t perColumn = n <= maxColumns ? 1 : (n + maxColumns - 1) / maxColumns;
    const PlotSeries* stops = StopSeries(plots);
    const std::vector<signed char> sides = StopSides(bars, stops);
    // The side is tested before stops is dereferenced, so a missing series is harmless as long as
    // StopSides gives 0 for its bars.
    const auto stopOf = [&](std::size_t b) -> const double* { return sides[b] != 0 ? &stops->values[b] : nullptr; };

    std::vector<ChartColumn> columns;
    // Carried across columns, so a turn between the last bar of one column and the first of the
    // next is still seen. Bars without a stop leave it alone, and the first stop of all is no
    // turn.
    int lastSide = 0;
    for (std::size_t first = 0; first < n; first += perColumn) {
        ChartColumn c;
        c.first = first;
        // The last column may hold fewer bars than the others.
        c.last = std::min(n, first + perColumn) - 1;
        c.open = bars[first].m_open;
        c.close = bars[c.last].m_close;
        c.high = bars[first].m_high;
        c.low = bars[first].m_low;
        for (std::size_t b = first; b <= c.last; ++b) {
            c.high = std::max(c.high, bars[b].m_high);
            c.low = std::min(c.low, bars[b].m_low);
            const double* stop = stopOf(b);
            if (stop == nullptr)
                continue;
            const bool isLongStop = sides[b] > 0;
            double& lo = isLongStop ? c.longLo : c.shortLo;
            double& hi = isLongStop ? c.longHi : c.shortHi;
            bool& has = isLongStop ? c.hasLong : c.hasShort;
            // The first stop of a side sets both ends; without the flag, the initial 0.0 would be
            // taken for a stop and stretch the range.
            lo = has ? std::min(lo, *stop) : *stop;
            hi = has ? std::max(hi, *stop) : *stop;
            has = true;
            const int side = isLongStop ? 1 : -1;
            if (lastSide != 0 && side != lastSide)
                c.turned = side;
            lastSide = side;
        }
        columns.push_back(c);
    }

    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (const ChartColumn& c : columns) {
        // A side without stops contributes the column's own low or high, which changes nothing.
        // Stops count towards the range because they can lie outside the bars' prices.
        lo = std::min({lo, c.low, c.hasLong ? c.longLo : c.low, c.hasShort ? c.shortLo : c.low});
        hi = std::max({hi, c.high, c.hasLong ? c.longHi : c.high, c.hasShort ? c.shortHi : c.high});
    }
    const PriceAxis axis(lo, hi);
    // With no bars the divisor is 1, so the slot stays finite and an empty frame can still be
    // drawn.
    const double slot = kPlotWidth / static_cast<double>(std::max<std::size_t>(columns.size(), 1));
    // The centre of a column: with 100 columns the slot is 9.74 and the first centre lies at 76 +
    // 4.87 = 80.87.
    const auto x = [&](std::size_t column) { return kLeft + slot * (static_cast<double>(column) + 0.5); };
    const auto y = [&](double price) { return axis.Y(price, kTop, kPlotHeight); };
    const double right = kLeft + kPlotWidth;
    const double bottom = kTop + kPlotHeight;

    // The viewBox equals the pixel size, so every coordinate below is in pixels at the natural
    // size and scales with the image.
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\"" << kHeight
        << "\" viewBox=\"0 0 " << kWidth << ' ' << kHeight << "\" font-family=\"sans-serif\" font-size=\"12\" fill=\""
        << kTextColour << "\">\n";
    out << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    // The title comes from the caller; an unescaped & or < would make the whole document malformed
    // XML.
    out << "<text x=\"" << kLeft << "\" y=\"26\" font-size=\"16\">" << MarkupEscaped(title) << "</text>\n";

    // Legend, in words.
    const double ly = 48.0;
    // Advanced by fixed widths after each entry, since text cannot be measured here; a longer
    // legend text needs a larger advance.
    double lx = kLeft;
    out << "<g font-size=\"12\">\n"
        << "<rect x=\"" << lx << "\" y=\"" << ly - 9 << "\" width=\"5\" height=\"10\" fill=\"white\" stroke=\"" << kBarColour
        << "\"/><rect x=\"" << lx + 8 << "\" y=\"" << ly - 9 << "\" width=\"5\" height=\"10\" fill=\"" << kBarColour
        << "\"/><text x=\"" << lx + 18 << "\" y=\"" << ly << "\">price bars: hollow up, filled down</text>\n";
    lx += 235;
    out << "<circle cx=\"" << lx + 4 << "\" cy=\"" << ly - 4 << "\" r=\"3.5\" fill=\"" << kLongColour
        << "\"/><text x=\"" << lx + 12 << "\" y=\"" << ly << "\">stop, long: below the price</text>\n";
    lx += 195;
    out << "<path d=\"M" << lx + 4 << ' ' << ly - 8.5 << "l4 4.5l-4 4.5l-4-4.5z\" fill=\"white\" stroke=\"" << kShortColour
        << "\" stroke-width=\"1.5\"/><text x=\"" << lx + 12 << "\" y=\"" << ly << "\">stop, short: above the price</text>\n";
    lx += 200;
    out << "<path d=\"M" << lx << ' ' << ly << "l4-8l4 8z\" fill=\"" << kLongColour << "\"/><path d=\"M" << lx + 10 << ' '
        << ly - 8 << "l4 8l4-8z\" fill=\"" << kShortColour << "\"/><text x=\"" << lx + 22 << "\" y=\"" << ly
        << "\">turned long, short</text>\n</g>\n";

    // Price grid and labels.
    out << "<g stroke=\"" << kGridColour << "\">\n";
    for (double v : axis.Ticks())
        out << "<line x1=\"" << kLeft << "\" x2=\"" << right << "\" y1=\"" << Px(y(v)) << "\" y2=\"" << Px(y(v))
            << "\"/>\n";
    out << "</g>\n<g text-anchor=\"end\">\n";
    // The 4 pixels move the baseline down so that the 12-pixel text is centred on its grid line.
    for (double v : axis.Ticks())
        out << "<text x=\"" << kLeft - 6 << "\" y=\"" << Px(y(v) + 4) << "\">" << axis.Label(v) << "</text>\n";
    out << "</g>\n";

    // Time axis: calendar ticks from the bars' times, else bar numbers.
    const std::vector<TimeTick> ticks = timed ? TimeTicks(bars, perColumn, slot) : BarTicks(n, perColumn);
    out << "<g text-anchor=\"middle\">\n";
    for (const TimeTick& t : ticks) {
        const double tx = x(t.column);
        out << "<line x1=\"" << Px(tx) << "\" x2=\"" << Px(tx) << "\" y1=\"" << kTop << "\" y2=\"" << bottom
            << "\" stroke=\"" << (t.major ? kDayColour : kGridColour) << "\"/>\n"
            << "<line x1=\"" << Px(tx) << "\" x2=\"" << Px(tx) << "\" y1=\"" << bottom << "\" y2=\"" << bottom + 5
            << "\" stroke=\"" << kTextColour << "\"/>\n";
        if (!t.label.empty())
            out << "<text x=\"" << Px(tx) << "\" y=\"" << bottom + 19 << "\"" << (t.major ? " font-weight=\"bold\"" : "")
                << ">" << MarkupEscaped(t.label) << "</text>\n";
    }
    if (!timed)
        out << "<text x=\"" << kLeft + kPlotWidth / 2 << "\" y=\"" << kHeight - 10 << "\">bar</text>\n";
    // The note overrides the group's middle anchor, so it ends at the plot's right edge instead of
    // running past it.
    if (perColumn > 1)
        out << "<text x=\"" << right << "\" y=\"" << kHeight - 10 << "\" text-anchor=\"end\" fill=\"#777\">"
            << perColumn << " bars a column</text>\n";
    out << "</g>\n";
    out << "<rect x=\"" << kLeft << "\" y=\"" << kTop << "\" width=\"" << kPlotWidth << "\" height=\"" << kPlotHeight
        << "\" fill=\"none\" stroke=\"#999\"/>\n";

    // Price bars: candles, never thinner than a line; hollow up, filled down.
    const double body = std::max(1.0, slot * 0.6);
    // A body reaches 5 pixels with up to 116 columns. Narrower ones would be mostly outline, so up
    // bars turn light grey and lose their stroke.
    const bool hollow = body >= 5.0;
    out << "<g stroke=\"" << kBarColour << "\" stroke-width=\"1\">\n";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const ChartColumn& c = columns[i];
        const double cx = x(i);
        const bool up = c.close >= c.open;
        const double top = y(std::max(c.open, c.close));
        // The higher price has the smaller y, hence the order of the difference. A bar that closes
        // at its open counts as up and still shows a body one pixel high.
        const double height = std::max(1.0, y(std::min(c.open, c.close)) - top);
        out << "<line x1=\"" << Px(cx) << "\" x2=\"" << Px(cx) << "\" y1=\"" << Px(y(c.high)) << "\" y2=\""
            << Px(y(c.low)) << "\"/>";
        out << "<rect x=\"" << Px(cx - body / 2) << "\" y=\"" << Px(top) << "\" width=\"" << Px(body) << "\" height=\""
            << Px(height) << "\" fill=\"" << (up ? (hollow ? "white" : "#a6a6a6") : kBarColour) << "\""
            << (hollow ? "" : " stroke=\"none\"") << "/>\n";
    }
    out << "</g>\n";

    // Stops: a dot below (long) or a diamond above (short) on each bar; a
    // gathered column shows the span of each side's stops in it, so a turn
    // inside a column still shows.
    const double r = std::clamp(slot * 0.35, 1.8, 4.0);
    out << "<g>\n";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const ChartColumn& c = columns[i];
        const double cx = x(i);
        if (c.hasLong) {
            // A column of one bar has equal ends and needs no span line. The dot sits on the
            // highest long stop, the diamond below on the lowest short one.
            if (c.longHi > c.longLo)
                out << "<line x1=\"" << Px(cx) << "\" x2=\"" << Px(cx) << "\" y1=\"" << Px(y(c.longHi)) << "\" y2=\""
                    << Px(y(c.longLo)) << "\" stroke=\"" << kLongColour << "\" stroke-width=\"" << Px(2 * r * 0.6)
                    << "\" stroke-linecap=\"round\"/>";
            out << "<circle cx=\"" << Px(cx) << "\" cy=\"" << Px(y(c.longHi)) << "\" r=\"" << Px(r) << "\" fill=\""
                << kLongColour << "\"/>\n";
        }
        if (c.hasShort) {
            if (c.shortHi > c.shortLo)
                out << "<line x1=\"" << Px(cx) << "\" x2=\"" << Px(cx) << "\" y1=\"" << Px(y(c.shortHi)) << "\" y2=\""
                    << Px(y(c.shortLo)) << "\" stroke=\"" << kShortColour << "\" stroke-width=\"" << Px(2 * r * 0.6)
                    << "\" stroke-linecap=\"round\"/>";
            // Drawn from the top corner clockwise with relative moves. The minus signs are literal
            // text before the sizes, which works because the clamped radius is positive.
            out << "<path d=\"M" << Px(cx) << ' ' << Px(y(c.shortLo) - r * 1.2) << "l" << Px(r) << ' ' << Px(r * 1.2)
                << "l-" << Px(r) << ' ' << Px(r * 1.2) << "l-" << Px(r) << "-" << Px(r * 1.2) << "z\" fill=\"white\" stroke=\""
                << kShortColour << "\" stroke-width=\"1.5\"/>\n";
        }
    }
    out << "</g>\n";

    // Turns, along the bottom edge: up in blue to long, down in vermilion to short.
    out << "<g>\n";
    // Both triangles fill the same band, 2 to 9 pixels above the bottom edge, whatever the price;
    // a column with several turns shows just the last.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].turned == 0)
            continue;
        const double cx = x(i);
        if (columns[i].turned > 0)
            out << "<path d=\"M" << Px(cx - 3.5) << ' ' << bottom - 2 << "l3.5-7l3.5 7z\" fill=\"" << kLongColour << "\"/>\n";
        else
            out << "<path d=\"M" << Px(cx - 3.5) << ' ' << bottom - 9 << "l3.5 7l3.5-7z\" fill=\"" << kShortColour
                << "\"/>\n";
    }
    out << "</g>\n";

    // The latest bar: its stop, its side and its close, at the right edge.
    if (n > 0) {
        const std::size_t lastBar = n - 1;
        const double close = bars[lastBar].m_close;
        double closeY = y(close);
        if (const double* stop = stopOf(lastBar)) {
            const bool longSide = sides[lastBar] > 0;
            const char* colour = longSide ? kLongColour : kShortColour;
            double stopY = y(*stop);
            // For a long side with the stop at 300 and the close at 294, the middle is 297: the
            // stop tag moves to 305 and the close to 289, 16 pixels apart.
            if (std::fabs(stopY - closeY) < 16.0) {
                // Keep the two tags apart, each on its own side of the other.
                const double mid = (stopY + closeY) / 2;
                const bool stopBelow = longSide;
                stopY = mid + (stopBelow ? 8.0 : -8.0);
                closeY = mid + (stopBelow ? -8.0 : 8.0);
            }
            // The dashed line keeps the stop's true height even when its tag was moved.
            out << "<line x1=\"" << Px(x(columns.size() - 1)) << "\" x2=\"" << right << "\" y1=\"" << Px(y(*stop))
                << "\" y2=\"" << Px(y(*stop)) << "\" stroke=\"" << colour << "\" stroke-dasharray=\"3 2\"/>\n"
                << "<rect x=\"" << right + 4 << "\" y=\"" << Px(stopY - 9) << "\" width=\"" << kRight - 8
                << "\" height=\"18\" rx=\"3\" fill=\"" << colour << "\"/>\n"
                << "<text x=\"" << right + 9 << "\" y=\"" << Px(stopY + 4) << "\" fill=\"white\">stop " << Number(*stop)
                << (longSide ? ", long" : ", short") << "</text>\n";
        }
        // Written with or without a stop on the last bar; closeY has been shifted only if a stop
        // tag was too near.
        out << "<text x=\"" << right + 9 << "\" y=\"" << Px(closeY + 4) << "\">close " << Number(close) << "</text>\n";
    }
    out << "</svg>\n";
}
