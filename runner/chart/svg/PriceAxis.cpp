/*
 * Chooses a padded price range and round tick values for a plot of a given height, then formats
 * prices finely enough for that step. The constructor settles range, step and ticks in that order,
 * each resting on the one before; Label reads the range and step it left.
 */
#include "runner/chart/svg/PriceAxis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

PriceAxis::PriceAxis(double lo, double hi, double height)
{
    constexpr double kMax = std::numeric_limits<double>::max();
    // No columns arrive as +infinity to -infinity and get the range 0 to 1.
    if (!std::isfinite(lo) || !std::isfinite(hi) || lo > hi) {
        lo = 0.0;
        hi = 1.0;
    }
    // Halves throughout, so that no difference overflows.
    const double magnitude = std::max(std::fabs(lo), std::fabs(hi));
    if (hi / 2 - lo / 2 <= magnitude * 1e-9) {
        const double mid = lo / 2 + hi / 2;
        // A flat 100 becomes 99.9999 to 100.0001; a flat 0 becomes -1 to 1.
        const double half = mid == 0.0 ? 1.0 : std::fabs(mid) * 1e-6;
        lo = mid - half;
        hi = mid + half;
    }
    const double pad = (hi / 2 - lo / 2) * 0.08;
    m_lo = std::max(lo - pad, -kMax);
    m_hi = std::min(hi + pad, kMax);
    m_halfSpan = m_hi / 2 - m_lo / 2;

    // A step of 1, 2 or 5 times a power of ten, one to about 65 pixels.
    const double raw = m_halfSpan * 2 / std::max(3.0, height / 65.0);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    m_step = 10.0 * power;
    for (double m : {5.0, 2.0, 1.0})
        if (raw <= m * power)
            m_step = m * power;
    // Doubling the half span can overflow to an infinite step.
    if (!(m_step > 0.0) || !std::isfinite(m_step))
        m_step = m_halfSpan;
    const double first = std::ceil(m_lo / m_step);
    for (int k = 0; k < 400; ++k) {
        const double v = (first + k) * m_step;
        if (!(v <= m_hi) || !std::isfinite(v))
            break;
        m_ticks.push_back(v);
    }
}

std::string PriceAxis::Label(double v) const
{
    char buffer[64];
    const double magnitude = std::max(std::fabs(m_lo), std::fabs(m_hi));
    if (m_step >= 1e-6 && magnitude < 1e15) {
        // A step of 0.05 gives 2 decimals; the 1e-9 keeps rounding in log10 from adding one.
        const int decimals = std::max(0, static_cast<int>(std::ceil(-std::log10(m_step) - 1e-9)));
        std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
    } else {
        // Enough significant digits to tell one step from the next.
        const int digits = std::clamp(static_cast<int>(std::ceil(std::log10(magnitude / m_step))) + 2, 1, 17);
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, v);
    }
    return buffer;
}
