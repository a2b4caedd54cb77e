/*
 * Prepares what a chart needs beyond the raw bars: the prices as written in the input, times in
 * microseconds, the number of decimals and the side of each stop. Price texts are stored as bars
 * are read and later tell PricePrecision how many digits to show. ChartClock turns serial days
 * into strictly rising times, which IsIntraday expects in order. A study state, where one can be
 * read, settles whether a stop is long or short.
 */
#include "runner/chart/ChartData.h"

#include "runner/input/time/BarTime.h"
#include "runner/text/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

// Adds exactly four ends per bar, in the order open, high, low, close, even where a column is
// absent or the row too short; such a price gets an empty text. Text and ReplaceLast rely on that
// count.
void PriceTexts::Add(const PriceLayout& layout, const std::vector<std::string_view>& fields)
{
    m_decimalMark = layout.decimalComma ? ',' : '.';
    for (Column c : {Column::Open, Column::High, Column::Low, Column::Close}) {
        if (const auto& col = layout.columns[static_cast<std::size_t>(c)]; col && *col < fields.size())
            m_text += Trim(fields[*col]);
        m_ends.push_back(m_text.size());
    }
}

void PriceTexts::ReplaceLast(const PriceLayout& layout, const std::vector<std::string_view>& fields)
{
    // Cuts the last bar's four ends and the characters after the end before them. With no bar
    // stored this is a plain Add.
    if (m_ends.size() >= 4) {
        m_ends.resize(m_ends.size() - 4);
        m_text.resize(m_ends.empty() ? 0 : m_ends.back());
    }
    Add(layout, fields);
}

std::string_view PriceTexts::Text(std::size_t bar, Price price) const
{
    // The low of bar 1 is k = 6, running from m_ends[5] to m_ends[6]. The bar must be below
    // Size(), and the view lasts only until the texts change.
    const std::size_t k = bar * 4 + static_cast<std::size_t>(price);
    const std::size_t begin = k == 0 ? 0 : m_ends[k - 1];
    return std::string_view(m_text).substr(begin, m_ends[k] - begin);
}

std::vector<long long> ChartTimes(const std::vector<CBarRecord>& bars)
{
    std::vector<long long> times;
    times.reserve(bars.size());
    ChartClock clock;
    for (const CBarRecord& b : bars)
        times.push_back(clock.Next(b.m_dateTime));
    return times;
}

long long ChartClock::Next(double serialDay)
{
    long long t = UnixMicroseconds(serialDay);
    // A serial day holds today's times to about half a microsecond: a time
    // a microsecond or two off a whole millisecond was that millisecond when
    // read.
    const long long off = ((t % 1000) + 1000) % 1000;
    // The remainder was made non-negative, so times before 1970 work too: 999 moves up by 1, 1
    // moves down by 1, and 500 stays.
    if (off <= 2 || off >= 998)
        t += off <= 2 ? -off : 1000 - off;
    // The input's times rise strictly; a microsecond's rounding must not
    // make two bars one.
    if (m_started && t <= m_previous)
        t = m_previous + 1;
    m_started = true;
    m_previous = t;
    return t;
}

bool IsIntraday(const std::vector<long long>& times)
{
    if (times.size() < 2)
        return false;
    std::vector<long long> gaps;
    gaps.reserve(times.size() - 1);
    for (std::size_t i = 1; i < times.size(); ++i)
        gaps.push_back(times[i] - times[i - 1]);
    // Only the middle gap has to be in place, so a partial ordering is enough; the median keeps
    // nights and weekends from counting.
    auto middle = gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2);
    std::nth_element(gaps.begin(), middle, gaps.end());
    return *middle < 12LL * 3600 * 1000000;
}

PricePrecision::PricePrecision(const ChartInput& input)
{
    // A precision already worked out is copied, which spares the pass over all bars.
    if (input.precision != nullptr) {
        *this = *input.precision;
        return;
    }
    PriceDigits digits;
    ShortestBuffer buffer;
    for (std::size_t b = 0; b < input.bars.size(); ++b) {
        const CBarRecord& bar = input.bars[b];
        const double prices[4] = {bar.m_open, bar.m_high, bar.m_low, bar.m_close};
        const bool present[4] = {input.hasOpen, true, true, input.hasClose};
        for (int k = 0; k < 4; ++k) {
            if (!present[k])
                continue;
            // The texts may cover fewer bars than the chart; later bars use the shortest form of
            // the number, with a point as decimal mark.
            if (input.texts != nullptr && b < input.texts->Size())
                digits.Take(input.texts->Text(b, static_cast<PriceTexts::Price>(k)), input.texts->DecimalMark(), prices[k],
                            true);
            else
                digits.Take(Shortest(prices[k], buffer), '.', prices[k]);
        }
    }
    *this = PricePrecision(digits);
}

PricePrecision::PricePrecision(const PriceDigits& digits)
{
    // Past a few digits, shortest forms of computed values are noise.
    const int significant = std::min(digits.significant, 15);
    // Tiny prices would lose their digits at the decimal limit, so they use significant digits. A
    // zero m_significant is what tells Format to use fixed decimals.
    if (digits.decimals > kMaxDecimals && digits.magnitude < 1.0) {
        m_decimals = 0;
        m_significant = significant;
    } else {
        m_decimals = std::min(digits.decimals, kMaxDecimals);
        m_significant = 0;
    }
}

std::string PricePrecision::Format(double v) const
{
    // The largest double has 309 digits before the point, so a small buffer would cut it.
    char buffer[400];
    if (m_significant > 0)
        std::snprintf(buffer, sizeof buffer, "%.*g", m_significant, v);
    else
        std::snprintf(buffer, sizeof buffer, "%.*f", m_decimals, v);
    return buffer;
}

std::optional<study::State> ChartState(const HostSession& session)
{
    try {
        return study::ReadState(session);
    } catch (const Error&) {
        // An empty result makes StopSideOf keep the side found from the prices; exceptions other
        // than Error pass through.
        return std::nullopt;
    }
}

int StopSideOf(const ChartInput& input, const PlotSeries* stops, std::size_t b)
{
    const int side = study::StopSide(input.bars[b], stops, b);
    // A bar without a stop stays at 0 whatever the position says.
    if (side == 0 || !input.state || b >= input.state->Bars())
        return side;
    study::BarState state;
    state.position = input.state->Position(b);
    return state.Long() ? 1 : -1;
}
