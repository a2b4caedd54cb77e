/*
 * Estimates a title's pixel width by classes of characters, and where the whole title is too wide,
 * drops characters from the middle of the file name until the estimate fits.
 */
#include "runner/chart/svg/SvgTitle.h"

#include <cstddef>
#include <vector>

double TitleWidth(std::string_view text)
{
    constexpr double kEm = 16.0;
    double width = 0.0;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            const char ch = static_cast<char>(c);
            double em = 0.62;
            if (std::string_view(" .,:;'!|()[]ijlft").find(ch) != std::string_view::npos)
                em = 0.42;
            else if (ch == 'm' || ch == 'w' || ch == 'M' || ch == 'W' || ch == '@' || ch == '%')
                em = 1.0;
            else if (ch >= 'A' && ch <= 'Z')
                em = 0.8;
            else if (ch == 'r' || ch == '-' || ch == '"')
                em = 0.5;
            width += em * kEm;
            ++i;
            continue;
        }
        // One code point of several bytes: East Asian scripts and the like
        // (U+1100 on, three bytes or more) a whole em, the rest a wide
        // letter's width.
        std::size_t length = 1;
        while (i + length < text.size() && (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80)
            ++length;
        // The ellipsis (E2 80 A6) counts 16 pixels, an é (C3 A9) 12.8.
        width += (length >= 3 && c >= 0xE1 ? 1.0 : 0.8) * kEm;
        i += length;
    }
    return width;
}

std::string FittedTitle(const ChartTitle& title, double room)
{
    const std::string whole = title.Whole();
    if (TitleWidth(whole) <= room)
        return whole;
    // The name's code points, by their first bytes.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < title.name.size(); ++i)
        if ((static_cast<unsigned char>(title.name[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    // The end offset as a last entry lets a tail of no characters index starts[points] and come
    // out empty.
    starts.push_back(title.name.size());
    const std::size_t points = starts.size() - 1;
    const auto shortened = [&](std::size_t keep) {
        // The odd character goes to the start: keeping 5 of 9 gives the first 3 and the last 2,
        // from starts[7]. `keep` must not exceed `points`.
        const std::size_t head = (keep + 1) / 2;
        const std::size_t tail = keep - head;
        return title.lead + title.name.substr(0, starts[head]) + "\u2026" + title.name.substr(starts[points - tail]) +
               title.rest;
    };
    std::size_t keep = points > 0 ? points - 1 : 0;
    // Widths differ by character, so each length is measured anew, ellipsis included. At two
    // characters it stops, and the result may then still be wider than `room`.
    while (keep > 2 && TitleWidth(shortened(keep)) > room)
        --keep;
    return shortened(keep);
}
