#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

// Equality of doubles bit for bit: NaNs alike, 0.0 and -0.0 told apart.
inline bool SameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::bit_cast<std::uint64_t>(a[i]) != std::bit_cast<std::uint64_t>(b[i]))
            return false;
    return true;
}

inline bool SameBits(const std::vector<std::vector<double>>& a, const std::vector<std::vector<double>>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!SameBits(a[i], b[i]))
            return false;
    return true;
}

// A digest of the doubles' bits (FNV-1a), to pin a long series exactly.
inline std::uint64_t Digest(const std::vector<double>& values)
{
    std::uint64_t h = 14695981039346656037ULL;
    for (double v : values) {
        const auto bits = std::bit_cast<std::uint64_t>(v);
        for (int i = 0; i < 8; ++i) {
            h ^= (bits >> (8 * i)) & 0xFFU;
            h *= 1099511628211ULL;
        }
    }
    return h;
}
