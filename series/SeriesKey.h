#pragma once

#include <cstring>
#include <string>
#include <string_view>

// `key` followed by `suffix`. Keys that fit the string's small buffer (every
// key of the study does) are put together on the stack and made in one step,
// without the general append path.
inline std::string SeriesKey(const std::string& key, std::string_view suffix)
{
    constexpr std::size_t kSmall = 15; // what every std::string holds in place
    const std::size_t size = key.size() + suffix.size();
    if (size > kSmall) {
        std::string out(key);
        out.append(suffix);
        return out;
    }
    char buffer[kSmall];
    std::memcpy(buffer, key.data(), key.size());
    std::memcpy(buffer + key.size(), suffix.data(), suffix.size());
    return std::string(buffer, size);
}
