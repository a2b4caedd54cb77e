#include "runner/SvgChart.h"

#include "runner/BarTime.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double kWidth = 1200.0;
constexpr double kHeight = 600.0;
constexpr double kLeft = 80.0;
constexpr double kRight = 20.0;
constexpr double kTop = 50.0;
constexpr double kBottom = 60.0;
constexpr double kPlotWidth = kWidth - kLeft - kRight;
constexpr double kPlotHeight = kHeight - kTop - kBottom;
constexpr double kMinColumn = 2.0; // pixels

constexpr const char* kGridColour = "#e4e4e4";
constexpr const char* kBarColour = "#4a5a70";
constexpr const char* kLongColour = "#1a9641";  // a stop below the price
constexpr const char* kShortColour = "#d7191c"; // a stop above the price

// The legend's entries, from its left edge: the price bar, the long stop,
// the short stop; a symbol and, beside it, its text.
constexpr double kLegendWidth = 300.0;
constexpr double kLegendBar = 0.0;
constexpr double kLegendLong = 90.0;
constexpr double kLegendShort = 190.0;
constexpr double kLegendText = 8.0; // from a symbol to its text

std::string Escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            // Control characters are not allowed in XML 1.0 text.
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t')
                out += c;
        }
    }
    return out;
}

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

struct ColumnBar {
    std::size_t firstBar;
    std::size_t lastBar;
    double open, high, low, close;
};

} // namespace

void WriteSvgChart(std::ostream& out, const std::vector<CBarRecord>& bars, const std::vector<PlotSeries>& plots,
                   bool timed, const std::string& title)
{
    const std::size_t n = bars.size();
    const auto maxColumns = static_cast<std::size_t>(kPlotWidth / kMinColumn);
    const std::size_t perColumn = n <= maxColumns ? 1 : (n + maxColumns - 1) / maxColumns;

    std::vector<ColumnBar> columns;
    for (std::size_t first = 0; first < n; first += perColumn) {
        const std::size_t last = std::min(n, first + perColumn) - 1;
        ColumnBar c{first, last, bars[first].m_open, bars[first].m_high, bars[first].m_low, bars[last].m_close};
        for (std::size_t b = first; b <= last; ++b) {
            c.high = std::max(c.high, bars[b].m_high);
            c.low = std::min(c.low, bars[b].m_low);
        }
        columns.push_back(c);
    }

    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (const ColumnBar& c : columns) {
        lo = std::min(lo, c.low);
        hi = std::max(hi, c.high);
    }
    for (const PlotSeries& p : plots)
        for (const ColumnBar& c : columns)
            if (p.plotted[c.lastBar] && std::isfinite(p.values[c.lastBar])) {
                lo = std::min(lo, p.values[c.lastBar]);
                hi = std::max(hi, p.values[c.lastBar]);
            }
    const PriceAxis axis(lo, hi);

    const double slot = kPlotWidth / static_cast<double>(columns.size());
    const auto x = [&](std::size_t column) { return kLeft + slot * (static_cast<double>(column) + 0.5); };
    const auto y = [&](double price) { return axis.Y(price, kTop, kPlotHeight); };

    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\"" << kHeight
        << "\" viewBox=\"0 0 " << kWidth << ' ' << kHeight << "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    out << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    out << "<text x=\"" << kLeft << "\" y=\"28\" font-size=\"16\">" << Escape(title) << "</text>\n";

    // Price axis and grid.
    out << "<g stroke=\"" << kGridColour << "\" stroke-width=\"1\">\n";
    for (double v : axis.Ticks())
        out << "<line x1=\"" << kLeft << "\" x2=\"" << kLeft + kPlotWidth << "\" y1=\"" << Px(y(v)) << "\" y2=\""
            << Px(y(v)) << "\"/>\n";
    out << "</g>\n<g text-anchor=\"end\" fill=\"#333\">\n";
    for (double v : axis.Ticks())
        out << "<text x=\"" << kLeft - 6 << "\" y=\"" << Px(y(v) + 4) << "\">" << axis.Label(v) << "</text>\n";
    out << "</g>\n";

    // Time axis: dates where the input has them, else bar numbers.
    const bool dated = timed;
    // Days alone when every bar falls on midnight, else the time of day too.
    bool daily = true;
    for (const CBarRecord& b : bars)
        daily = daily && b.m_dateTime == std::floor(b.m_dateTime);
    const std::size_t labels = std::min<std::size_t>(columns.size(), 7);
    out << "<g text-anchor=\"middle\" fill=\"#333\">\n";
    for (std::size_t i = 0; i < labels; ++i) {
        const std::size_t column = labels == 1 ? 0 : i * (columns.size() - 1) / (labels - 1);
        const std::size_t bar = columns[column].firstBar;
        const std::string label = dated ? FormatBarTime(bars[bar].m_dateTime, daily ? "%Y-%m-%d" : "%Y-%m-%d %H:%M") : std::to_string(bar);
        out << "<line x1=\"" << Px(x(column)) << "\" x2=\"" << Px(x(column)) << "\" y1=\"" << kTop + kPlotHeight
            << "\" y2=\"" << kTop + kPlotHeight + 5 << "\" stroke=\"#333\"/>\n";
        // The end labels keep inside the chart.
        const char* anchor = labels > 1 && i == 0 ? "start" : (labels > 1 && i + 1 == labels ? "end" : "middle");
        const double lx = i == 0 ? std::min(x(column), kLeft) : (i + 1 == labels ? std::max(x(column), kLeft + kPlotWidth) : x(column));
        out << "<text x=\"" << Px(lx) << "\" y=\"" << kTop + kPlotHeight + 20 << "\" text-anchor=\"" << anchor
            << "\">" << Escape(label) << "</text>\n";
    }
    out << "<text x=\"" << kLeft + kPlotWidth / 2 << "\" y=\"" << kHeight - 12 << "\">"
        << (dated ? "date" : "bar") << (perColumn > 1 ? " (" + std::to_string(perColumn) + " bars per column)" : "")
        << "</text>\n</g>\n";
    out << "<rect x=\"" << kLeft << "\" y=\"" << kTop << "\" width=\"" << kPlotWidth << "\" height=\"" << kPlotHeight
        << "\" fill=\"none\" stroke=\"#999\"/>\n";

    // Bars: one path of high-low lines with open (left) and close (right) ticks.
    const double tick = std::min(6.0, slot * 0.4);
    out << "<path fill=\"none\" stroke=\"" << kBarColour << "\" stroke-width=\"" << Px(std::clamp(slot * 0.25, 0.6, 2.0))
        << "\" d=\"";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const ColumnBar& c = columns[i];
        const double cx = x(i);
        out << 'M' << Px(cx) << ' ' << Px(y(c.high)) << 'V' << Px(y(c.low));
        if (tick >= 1.0)
            out << 'M' << Px(cx - tick) << ' ' << Px(y(c.open)) << 'H' << Px(cx) << 'M' << Px(cx) << ' '
                << Px(y(c.close)) << 'H' << Px(cx + tick);
    }
    out << "\"/>\n";

    // Each plotted series as dots, by the side of the price it lies on.
    const double radius = std::clamp(slot * 0.3, 1.0, 3.0);
    for (const PlotSeries& p : plots) {
        for (const bool below : {true, false}) {
            out << "<g fill=\"" << (below ? kLongColour : kShortColour) << "\">\n";
            for (std::size_t i = 0; i < columns.size(); ++i) {
                const std::size_t b = columns[i].lastBar;
                const double v = p.values[b];
                if (!p.plotted[b] || !std::isfinite(v))
                    continue;
                if ((v <= std::midpoint(bars[b].m_low, bars[b].m_high)) != below)
                    continue;
                out << "<circle cx=\"" << Px(x(i)) << "\" cy=\"" << Px(y(v)) << "\" r=\"" << Px(radius) << "\"/>\n";
            }
            out << "</g>\n";
        }
    }

    // Legend.
    const double lx = kLeft + kPlotWidth - kLegendWidth;
    const double bx = lx + kLegendBar;
    out << "<g font-size=\"12\" fill=\"#333\">\n"
        << "<path d=\"M" << bx << " 22V34M" << bx - 4 << " 30H" << bx << "M" << bx << " 25H" << bx + 4
        << "\" stroke=\"" << kBarColour << "\" fill=\"none\"/><text x=\"" << bx + kLegendText + 2
        << "\" y=\"32\">price bar</text>\n";
    for (const PlotSeries& p : plots) {
        out << "<circle cx=\"" << lx + kLegendLong << "\" cy=\"28\" r=\"3\" fill=\"" << kLongColour
            << "\"/><text x=\"" << lx + kLegendLong + kLegendText
            << "\" y=\"32\">" << Escape(p.name) << " long</text>\n"
            << "<circle cx=\"" << lx + kLegendShort << "\" cy=\"28\" r=\"3\" fill=\"" << kShortColour
            << "\"/><text x=\"" << lx + kLegendShort + kLegendText
            << "\" y=\"32\">" << Escape(p.name) << " short</text>\n";
        break; // one legend entry; every series uses the same colours
    }
    out << "</g>\n</svg>\n";
}
