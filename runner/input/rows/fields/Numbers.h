#pragma once

#include "runner/text/Text.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

// Price fields read as people write numbers. Inline: each row's prices
// go through here.

inline bool IsMissing(std::string_view field)
{
    field = Trim(field);
    return field.empty() || SameIgnoringCase(field, "null");
}

inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A number written with thousands separators, "-1,234,567.89" (`group` ',',
// `point` '.'): its plain text ("-1234567.89") in `out`. False unless the
// first group has one to three digits and every later one exactly three.
// `groups` counts the separators, `fraction` tells whether a point follows.
inline bool Ungrouped(std::string_view s, char group, char point, std::string& out, std::size_t& groups, bool& fraction)
{
    out.clear();
    groups = 0;
    fraction = false;
    std::size_t i = 0;
    if (i < s.size() && s[i] == '-')
        out += s[i++];
    std::size_t run = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i, ++run)
        out += s[i];
    if (run == 0 || run > 3)
        return false;
    while (i < s.size() && s[i] == group) {
        ++i;
        run = 0;
        for (; i < s.size() && IsDigit(s[i]); ++i, ++run)
            out += s[i];
        if (run != 3)
            return false;
        ++groups;
    }
    if (groups == 0)
        return false;
    if (i < s.size() && s[i] == point) {
        out += '.';
        ++i;
        run = 0;
        for (; i < s.size() && IsDigit(s[i]); ++i, ++run)
            out += s[i];
        if (run == 0)
            return false;
        fraction = true;
    }
    return i == s.size();
}

// What a price field holds, as people write numbers: "1234.5"; with
// thousands separators "1,234.5" (a comma can only group digits in a
// comma-delimited file, where plugin-host takes no decimal comma) or, with
// --decimal-comma, "1.234,5" and "1234,5". Whatever reads two ways is
// refused: "1,234" in a ';' or tab file may be 1234 or 1.234.
enum class Reading { Finite, NotANumber, NotFinite, Ambiguous, WantsDecimalComma };

class NumberReader {
public:
    NumberReader(bool decimalComma, char delimiter, std::string& scratch)
        : m_decimalComma(decimalComma), m_commaDelimited(delimiter == ','), m_scratch(scratch)
    {
    }

    Reading Read(std::string_view field, double& value)
    {
        field = Trim(field);
        const char group = m_decimalComma ? '.' : ',';
        const char point = m_decimalComma ? ',' : '.';
        if (field.find(group) == std::string_view::npos) {
            if (!m_decimalComma)
                return Plain(field, value);
            m_scratch.assign(field);
            std::replace(m_scratch.begin(), m_scratch.end(), ',', '.');
            return Plain(m_scratch, value);
        }
        std::size_t groups = 0;
        bool fraction = false;
        if (Ungrouped(field, group, point, m_scratch, groups, fraction)) {
            // "1,234" alone: a grouped thousand, or one and a fraction with
            // a decimal comma? Settled by --decimal-comma or by a comma
            // delimiter; otherwise refused.
            if (!m_decimalComma && groups == 1 && !fraction && !m_commaDelimited)
                return Reading::Ambiguous;
            return Plain(m_scratch, value);
        }
        // "1,10000" in a ';' file: a decimal comma the user did not give.
        if (!m_decimalComma && !m_commaDelimited) {
            std::size_t pointGroups = 0;
            bool commaFraction = false;
            double v = 0.0;
            m_scratch.assign(field);
            const bool oneComma = std::count(field.begin(), field.end(), ',') == 1;
            if (field.find('.') == std::string_view::npos && oneComma) {
                std::replace(m_scratch.begin(), m_scratch.end(), ',', '.');
                if (ParseFinite(m_scratch, v) == NumberText::Finite)
                    return Reading::WantsDecimalComma;
            } else if (std::string grouped; Ungrouped(field, '.', ',', grouped, pointGroups, commaFraction) && commaFraction) {
                return Reading::WantsDecimalComma;
            }
        }
        return Reading::NotANumber;
    }

private:
    static Reading Plain(std::string_view text, double& value)
    {
        switch (ParseFinite(text, value)) {
        case NumberText::Finite: return Reading::Finite;
        case NumberText::NotFinite: return Reading::NotFinite;
        case NumberText::NotANumber: break;
        }
        return Reading::NotANumber;
    }

    bool m_decimalComma;
    bool m_commaDelimited;
    std::string& m_scratch;
};
