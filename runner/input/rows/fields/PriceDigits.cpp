/*
 * Measures how finely prices are written, from their texts, as running maxima of decimals,
 * significant digits and magnitude. TakeDigits picks the price fields out of a row and hands each
 * to Take with the value read from it. Merge joins two such counts.
 */
#include "runner/input/rows/fields/PriceDigits.h"

#include "runner/text/Text.h"

#include <algorithm>
#include <cmath>
#include <string>

void PriceDigits::Take(std::string_view text, char point, double value, bool fromText)
{
    magnitude = std::max(magnitude, std::fabs(value));
    int exponent = 0;
    // The exponent's own digits must not be counted, so it is cut off the text; the clamp keeps
    // the cast to int in range.
    if (const std::size_t e = text.find_first_of("eE"); e != std::string_view::npos) {
        std::string_view rest = text.substr(e + 1);
        if (!rest.empty() && rest.front() == '+')
            rest.remove_prefix(1);
        double power = 0.0;
        if (ParseFinite(rest, power) == NumberText::Finite)
            exponent = static_cast<int>(std::clamp(power, -400.0, 400.0));
        text = text.substr(0, e);
    }
    int after = 0;
    int digits = 0;
    bool pointSeen = false;
    bool leading = true;
    for (char ch : text) {
        if (ch == point) {
            pointSeen = true;
        } else if (ch >= '0' && ch <= '9') {
            after += pointSeen ? 1 : 0;
            if (ch != '0' || !leading) {
                leading = false;
                ++digits;
            }
        }
    }
    // The exponent shifts the point: "1.5e3" has 1 - 3 decimals, held at 0. "0.00" counts no digit
    // but still one significant.
    int d = std::max(0, after - exponent);
    int s = std::max(1, digits);
    // Nothing more than what is already counted: most prices of a file.
    if (d <= decimals && s <= significant)
        return;
    // The checks below only ever lower d and s, so returning early above loses nothing.
    if (fromText && exponent == 0 && s >= 8) {
        std::string number;
        for (char ch : text)
            if (ch == point)
                number += '.';
            else if (ch != '.' && ch != ',')
                number += ch;
        if (ParseFinite(Trim(number), value) != NumberText::Finite)
            value = 1e300; // no count to go back to
    }
    // Only a text that is a single-precision number written out to its
    // decimals: 1.000000023 is no float's (the nearest is 1), and keeps its 9.
    if (const auto single = static_cast<float>(value);
        exponent == 0 && s >= 8 && std::fabs(value) <= 1e7 &&
        std::fabs(value - static_cast<double>(single)) <= 0.5000001 * std::pow(10.0, -d)) {
        // Tries ever more decimals: 268.549988 (d 6, s 9) fails at 269 and 268.5, then matches at
        // 268.55, leaving d 2 and s 5.
        double scale = 1.0;
        for (int k = 0; k < d; ++k, scale *= 10.0)
            if (static_cast<float>(std::round(value * scale) / scale) == single) {
                s -= d - k;
                d = k;
                break;
            }
    }
    decimals = std::max(decimals, d);
    significant = std::max(significant, s);
}

void PriceDigits::Merge(const PriceDigits& other)
{
    decimals = std::max(decimals, other.decimals);
    significant = std::max(significant, other.significant);
    magnitude = std::max(magnitude, other.magnitude);
}

// Absent columns and fields beyond a short record are skipped; `values` and `columns` must keep
// the same order.
void TakeDigits(PriceDigits& digits, const PriceLayout& layout, const CsvRecord& record, const CBarRecord& bar)
{
    const char point = layout.decimalComma ? ',' : '.';
    const double values[] = {bar.m_open, bar.m_high, bar.m_low, bar.m_close};
    const Column columns[] = {Column::Open, Column::High, Column::Low, Column::Close};
    for (int k = 0; k < 4; ++k)
        if (const auto& col = layout.columns[static_cast<std::size_t>(columns[k])]; col && *col < record.fields.size())
            digits.Take(Trim(record.fields[*col]), point, values[k]);
}
