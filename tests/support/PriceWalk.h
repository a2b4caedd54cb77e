#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/TestRecord.h"

// A deterministic random walk of high/low bars, trending and reversing often
// enough to take every path of the study.
inline std::vector<TestRecord::HighLow> PriceWalk(std::size_t count, std::uint64_t seed = 12345)
{
    std::uint64_t state = seed;
    const auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) / 9007199254740992.0; // [0, 1)
    };
    std::vector<TestRecord::HighLow> bars;
    bars.reserve(count);
    double mid = 100.0;
    double drift = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        if (next() < 0.05)
            drift = (next() - 0.5) * 0.8;
        mid += drift + (next() - 0.5) * 2.0;
        if (mid < 5.0)
            mid = 5.0 + next();
        const double range = 0.2 + next() * 2.0;
        const double low = mid - range * next();
        bars.push_back({low + range, low});
    }
    return bars;
}
