#pragma once

#include "host/ZelBaseData.h"

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <vector>

// What a static chart (the SVG, and the PNG drawn from it) shows and at
// what size: its pixels, and the bars [begin, end) of the session.
struct ChartView {
    static constexpr double kDefaultWidth = 1200.0;
    static constexpr double kDefaultHeight = 640.0;
    static constexpr double kMinWidth = 480.0;
    static constexpr double kMinHeight = 240.0;
    static constexpr double kMaxSide = 8192.0;

    double width = kDefaultWidth;
    double height = kDefaultHeight;
    std::size_t begin = 0;
    std::size_t end = std::numeric_limits<std::size_t>::max();
};

// The bars asked for: the last `last` of them, or those from `from` to `to`
// (serial days, each end included; either may be left open).
struct ChartWindow {
    std::optional<std::size_t> last;
    std::optional<double> from;
    std::optional<double> to;
    // The options as typed, for messages.
    std::string fromText;
    std::string toText;

    bool Whole() const { return !last && !from && !to; }
};

// The bars [begin, end) of `bars` the window holds, into `view`; false when
// it holds none.
bool ApplyWindow(const std::vector<CBarRecord>& bars, const ChartWindow& window, ChartView& view);

// The usage error of a window that holds no bar, naming the option.
[[noreturn]] void ThrowEmptyWindow(const std::vector<CBarRecord>& bars, const ChartWindow& window);
