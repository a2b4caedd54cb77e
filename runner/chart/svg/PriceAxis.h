#pragma once

#include <string>
#include <vector>

// The static chart's price range shown and its labels: finite for any
// prices, a flat or one-ulp range widened about its middle, every label
// distinct.
class PriceAxis {
public:
    // About one label per 65 pixels of `height`.
    PriceAxis(double lo, double hi, double height);

    // Where `price` lies on a plot `height` pixels high from `top`.
    double Y(double price, double top, double height) const
    {
        return top + (m_hi / 2 - price / 2) / m_halfSpan * height;
    }
    const std::vector<double>& Ticks() const { return m_ticks; }
    std::string Label(double v) const;

private:
    double m_lo = 0.0;
    double m_hi = 1.0;
    double m_halfSpan = 0.5;
    double m_step = 0.1;
    std::vector<double> m_ticks;
};
