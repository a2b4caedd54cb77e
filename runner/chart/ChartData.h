#pragma once

#include "runner/session/HostSession.h"
#include "runner/session/Study.h"
#include "runner/input/rows/fields/PriceDigits.h"
#include "runner/input/table/PriceTable.h"
#include "host/ZelBaseData.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Each bar's Open, High, Low and Close as the input wrote them (an empty
// text where the file has no such column), kept in one buffer, and the
// decimal mark they are written with (the other of '.' and ',' groups
// thousands).
class PriceTexts {
public:
    enum Price { Open, High, Low, Close };

    // The next bar's prices, from its row's fields.
    void Add(const PriceLayout& layout, const std::vector<std::string_view>& fields);
    // A live update of the last bar.
    void ReplaceLast(const PriceLayout& layout, const std::vector<std::string_view>& fields);
    // Room for `bars` bars' prices, `characters` in all.
    void Reserve(std::size_t bars, std::size_t characters)
    {
        m_ends.reserve(4 * bars);
        m_text.reserve(characters);
    }
    std::size_t Size() const { return m_ends.size() / 4; }
    std::string_view Text(std::size_t bar, Price price) const;
    char DecimalMark() const { return m_decimalMark; }

private:
    char m_decimalMark = '.';
    std::string m_text;
    std::vector<std::size_t> m_ends; // four a bar
};

// A chart's title in its parts: the study, the input's name (the one part a
// title too long for its chart may shorten), then the symbol and the inputs.
struct ChartTitle {
    std::string lead; // "ParabolicSAR on "
    std::string name; // "prices.csv", "standard input"
    std::string rest; // ", AAPL (inputs 0.02, 0.2)"
    std::string Whole() const { return lead + name + rest; }
};

class PricePrecision;

// Everything a chart is drawn from.
struct ChartInput {
    const std::vector<CBarRecord>& bars;
    const std::vector<PlotSeries>& plots;
    ChartTitle title;
    bool timed = false;    // the bars carry their times; else the axis counts bars
    bool hasOpen = true;   // the input had an Open column (else m_open is made up)
    bool hasClose = true;  // and a Close column
    const PriceTexts* texts = nullptr; // the prices as written, where known
    // How the prices are written, where already known (else found from the
    // texts or the values).
    const PricePrecision* precision = nullptr;
    // The study's state in the record, where it holds it: the side of each
    // bar's stop is then the study's own position.
    std::optional<study::State> state = std::nullopt;
};

// The study's state in the session's record, where the record holds it
// (another plug-in's keeps other series, or none).
std::optional<study::State> ChartState(const HostSession& session);

// The side of bar b's stop, as both charts draw it: +1 long (below the
// price), -1 short (above it), 0 where nothing (or nothing finite) was
// plotted. The study's own position after the bar where the input carries
// its state (so that the charts and --state never disagree, a stop inside
// its bar too); else by where the stop lies in its bar (study::StopSide).
int StopSideOf(const ChartInput& input, const PlotSeries* stops, std::size_t b);

// Both charts' bar times: microseconds since 1970-01-01 (UTC as read).
std::vector<long long> ChartTimes(const std::vector<CBarRecord>& bars);

// The same times one bar after another, as a chart takes them without
// keeping them: each from the bar's serial day and the time before it.
class ChartClock {
public:
    ChartClock() = default;
    // Going on after a bar whose time was `previous`.
    explicit ChartClock(long long previous) : m_started(true), m_previous(previous) {}
    long long Next(double serialDay);

private:
    bool m_started = false;
    long long m_previous = 0;
};

// Intraday bars: the typical (median) step from bar to bar is under half a
// day. The charts then show times of day.
bool IsIntraday(const std::vector<long long>& times);

// How the input writes its prices: the most decimals any price has, or, for
// prices so small that would take more than kMaxDecimals, the most
// significant digits any has. Taken from the texts where known, else from
// the shortest form of each value.
class PricePrecision {
public:
    static constexpr int kMaxDecimals = 8;

    explicit PricePrecision(const ChartInput& input);
    // From the digits gathered as the input was read.
    explicit PricePrecision(const PriceDigits& digits);
    PricePrecision(int decimals, int significant) : m_decimals(decimals), m_significant(significant) {}

    // Fixed decimals (m_significant 0), or significant digits.
    int Decimals() const { return m_decimals; }
    int Significant() const { return m_significant; }
    std::string Format(double v) const;

private:
    int m_decimals = 2;
    int m_significant = 0;
};
