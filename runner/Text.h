#pragma once

#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <system_error>

// Small text helpers the runner's reading and writing share.

inline std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// ASCII lower case; other bytes (UTF-8 included) as they are.
inline std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

inline bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// Text for XML or HTML (an element's text or an attribute): markup and
// quotes as entities; control characters, which XML 1.0 does not allow in
// text, left out (a tab kept).
inline std::string MarkupEscaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default:
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t')
                out += c;
        }
    }
    return out;
}

enum class NumberText { Finite, NotANumber, NotFinite };

// The whole of `text` as a double: a number, finite and within range.
inline NumberText ParseFinite(std::string_view text, double& value)
{
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec == std::errc::invalid_argument || ptr != end)
        return NumberText::NotANumber;
    if (ec == std::errc::result_out_of_range || !std::isfinite(value))
        return NumberText::NotFinite;
    return NumberText::Finite;
}

// The shortest text that reads back as exactly `v`, written into `buffer`.
using ShortestBuffer = std::array<char, 32>;
inline std::string_view Shortest(double v, ShortestBuffer& buffer)
{
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), v).ptr;
    return std::string_view(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
}
