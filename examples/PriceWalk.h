#pragma once

// Seeded pseudo-random numbers and a random walk of price bars. The example
// generator, the tests and the benchmarks all make their prices with these,
// so a seed gives the same numbers on every system and in every program.

#include <cstddef>
#include <cstdint>
#include <vector>

// 64-bit linear congruential generator, top 53 bits as a double in [0, 1).
struct SeededRandom {
    std::uint64_t state;

    double Next()
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    }
};

struct HighLow {
    double high;
    double low;
};

// A walk of high/low bars, trending and reversing often enough to take
// every path of the study.
inline std::vector<HighLow> PriceWalk(std::size_t count, std::uint64_t seed = 12345)
{
    SeededRandom random{seed};
    std::vector<HighLow> bars;
    bars.reserve(count);
    double mid = 100.0;
    double drift = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        if (random.Next() < 0.05)
            drift = (random.Next() - 0.5) * 0.8;
        mid += drift + (random.Next() - 0.5) * 2.0;
        if (mid < 5.0)
            mid = 5.0 + random.Next();
        const double range = 0.2 + random.Next() * 2.0;
        const double low = mid - range * random.Next();
        bars.push_back({low + range, low});
    }
    return bars;
}
