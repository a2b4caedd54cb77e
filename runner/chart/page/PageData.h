#pragma once

#include "runner/chart/ChartData.h"
#include "host/ZelBaseData.h"

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// The rules of the page's data: how its times read, its points (single
// bars, or older bars joined), its prices' step, its strings.

// Text as a JavaScript string inside a script element.
std::string JsString(std::string_view text);
void WriteJsString(std::ostream& out, std::string_view text);

// How the bars' times read: the date; the time of day where any bar has
// one; seconds and their fraction as far as any bar needs.
struct TimeForm {
    bool timeOfDay = false;
    int secondDigits = -1; // -1: minutes only; 0, 3 or 6 decimals of a second otherwise
};

// The form of `times` (microseconds since 1970).
TimeForm TimeFormOf(const std::vector<long long>& times);
// A time in that form: "2024-01-02", "2024-01-02 09:30", "... 09:30:15.250".
std::string TimeText(long long microseconds, const TimeForm& form);

// Past this many bars the page joins older bars: it stays about 21 MB and
// draws in about 6 s in headless Chromium however long the history is
// (100,000 points: 11 MB, 4.4 s; 400,000: 41 MB, 17 s; see
// docs/performance.md).
inline constexpr std::size_t kMaxPoints = 200000;
// The latest bars, one by one, on a page that joins older ones: a quarter
// of the width as it opens.
inline constexpr std::size_t kFullBars = 50000;

// The page's points: the latest bars one by one, and before them, on a
// page of more than kMaxPoints bars, the older bars joined a number at a
// time into points of their own, the first point taking what is left over.
struct PagePoints {
    std::size_t bars = 0;
    std::size_t coarse = 0;      // the points that join bars
    std::size_t joined = 1;      // the bars each holds, but the first
    std::size_t firstJoined = 1; // the first's
    std::size_t old = 0;         // the bars they hold

    explicit PagePoints(std::size_t n) : bars(n)
    {
        if (n <= kMaxPoints)
            return;
        old = n - kFullBars;
        joined = (old + (kMaxPoints - kFullBars) - 1) / (kMaxPoints - kFullBars);
        coarse = (old + joined - 1) / joined;
        firstJoined = old - (coarse - 1) * joined;
    }
    std::size_t Count() const { return coarse + (bars - old); }
    // The bars of point p: [Begin, End).
    std::size_t Begin(std::size_t p) const
    {
        return p < coarse ? (p == 0 ? 0 : firstJoined + (p - 1) * joined) : old + (p - coarse);
    }
    std::size_t End(std::size_t p) const { return p < coarse ? firstJoined + p * joined : Begin(p) + 1; }
};

// A point's prices: a single bar's as they are; a joined point's its first
// bar's open, the highest high, the lowest low and its last bar's close.
struct PointPrices {
    double open = 0.0, high = 0.0, low = 0.0, close = 0.0;
};
// Those of the bars [begin, end), end above begin.
PointPrices PointPricesOf(const std::vector<CBarRecord>& bars, std::size_t begin, std::size_t end);

// A count with its thousands grouped by commas: 1,234,567.
std::string Grouped(std::size_t n);

// The library's time of a bar: Unix seconds, with the fraction a
// sub-second bar needs; or, without times, the bar's number.
std::string LibraryTime(const std::vector<long long>& micros, bool timed, std::size_t i);

// How many digits the integer part of the largest price has (at least 1).
int IntegerDigits(const std::vector<CBarRecord>& bars);

// The smallest step of the page's price axis: the data's last decimal (of
// the largest high, where the prices are written in significant digits).
double PriceStep(const std::vector<CBarRecord>& bars, const PricePrecision& precision);
