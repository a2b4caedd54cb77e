#pragma once

#include "runner/text/Text.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Price fields read as people write numbers. Inline: each row's prices
// go through here.

// A price not there, as exports write it: empty, or the words and marks
// that spreadsheets, pandas and R write for a missing value (a dash, as
// sites write on a day without trades).
inline bool IsMissing(std::string_view field)
{
    field = Trim(field);
    if (field.empty())
        return true;
    for (std::string_view word : {"null", "na", "n/a", "#n/a", "#na", "<na>", "nan", "none", "-", "--", "\xE2\x80\x94"})
        if (SameIgnoringCase(field, word))
            return true;
    return false;
}

inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A number written with thousands separators, "-1,234,567.89" (`group` ',',
// `point` '.'): its plain text ("-1234567.89") in `out`. False unless the
// first group has one to three digits and every later one exactly three, or
// the groups are India's lakh and crore ("1,23,45,678.50": one or two digits
// first, then pairs, the last group three). `groups` counts the separators,
// `fraction` tells whether a point follows.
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
    const bool pairsMayFollow = run <= 2;
    std::size_t pairs = 0;
    bool three = false;
    while (i < s.size() && s[i] == group) {
        ++i;
        run = 0;
        for (; i < s.size() && IsDigit(s[i]); ++i, ++run)
            out += s[i];
        if (run == 2 && pairsMayFollow && !three)
            ++pairs;
        else if (run != 3 || (pairs > 0 && three))
            return false;
        else
            three = true;
        ++groups;
    }
    if (groups == 0 || !three)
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

// Which mark a number's text shows to be its decimal mark: none (no '.' or
// ',', or nothing to tell by), a point, a comma, or either ("1,234" and
// "1.234": one separator, one to three digits before it, not a lone 0, and
// three after it, a thousands group or three decimals). Of a point and a
// comma, the last is the decimal mark ("1,234.5", "1.234,5"); a separator
// written more than once groups ("1,234,567"); a single one is the mark
// where it cannot group ("1,5", "1234.567", "0.125").
enum class Mark { None, Point, Comma, Either };

inline Mark MarkOf(std::string_view s)
{
    const std::size_t point = s.rfind('.');
    const std::size_t comma = s.rfind(',');
    if (point == std::string_view::npos && comma == std::string_view::npos)
        return Mark::None;
    if (point != std::string_view::npos && comma != std::string_view::npos)
        return point > comma ? Mark::Point : Mark::Comma;
    const char sep = point != std::string_view::npos ? '.' : ',';
    const std::size_t at = point != std::string_view::npos ? point : comma;
    const Mark mark = sep == '.' ? Mark::Point : Mark::Comma;
    const Mark other = sep == '.' ? Mark::Comma : Mark::Point;
    if (s.find(sep) != at)
        return other;
    std::size_t before = 0;
    while (before < at && IsDigit(s[at - 1 - before]))
        ++before;
    std::size_t after = 0;
    while (at + 1 + after < s.size() && IsDigit(s[at + 1 + after]))
        ++after;
    const bool loneZero = before == 1 && s[at - 1] == '0';
    return before >= 1 && before <= 3 && !loneZero && after == 3 ? Mark::Either : mark;
}

// What a price field holds, as people write numbers: "1234.5"; with
// thousands separators "1,234.5" or, with a decimal comma, "1.234,5" and
// "1234,5". The decimal mark is the one given (--decimal-comma, or
// --decimal-point: a comma only groups), or the one the prices before have
// shown (Mark::Point, once a price showed its point); until then
// (Mark::None), each field tells, and whatever reads two ways is taken as
// the delimiter makes likely or refused: "1,234" in a comma-delimited file
// (where a comma in a price must be quoted) is taken as a grouped thousand
// and "1.234" as three decimals, each a guess told by Guessed(); "1,234" in a
// ';' or tab file, where a decimal comma is as likely, is refused.
enum class Reading { Finite, NotANumber, NotFinite, Ambiguous, WantsDecimalComma, WantsDecimalPoint, MixedMarks };

class NumberReader {
public:
    // `mark`: Mark::Comma, Mark::Point, or Mark::None while no mark is known.
    NumberReader(Mark mark, char delimiter, std::string& scratch)
        : m_mark(mark), m_commaDelimited(delimiter == ','), m_scratch(scratch)
    {
    }
    NumberReader(bool decimalComma, char delimiter, std::string& scratch)
        : NumberReader(decimalComma ? Mark::Comma : Mark::None, delimiter, scratch)
    {
    }

    Reading Read(std::string_view field, double& value)
    {
        field = Trim(field);
        m_guessed = false;
        if (field.size() > 1 && field[0] == '+' && IsDigit(field[1]))
            field.remove_prefix(1); // "+100.5", as a sign some exports write
        if (const auto spaced = SpaceGrouped(field))
            return *spaced == Reading::Finite ? Plain(m_scratch, value) : *spaced;
        if (m_mark == Mark::Comma) {
            const Reading r = WithComma(field, value);
            if (r == Reading::NotANumber && MarkOf(field) == Mark::Point && WithPoint(field, value) == Reading::Finite)
                return Reading::WantsDecimalPoint;
            return r;
        }
        if (field.find(',') == std::string_view::npos) {
            // The common case, a plain number: the mark need not be told.
            if (m_mark == Mark::None && MarkOf(field) == Mark::Either)
                m_guessed = true;
            const Reading r = Plain(field, value);
            double v = 0.0;
            if (r == Reading::NotANumber && MarkOf(field) == Mark::Comma && WithComma(field, v) == Reading::Finite)
                return m_mark == Mark::Point ? Reading::MixedMarks : Reading::WantsDecimalComma;
            return r;
        }
        const Mark shown = MarkOf(field);
        if (shown == Mark::Comma) {
            double v = 0.0;
            if (WithComma(field, v) != Reading::Finite)
                return Reading::NotANumber;
            return m_mark == Mark::Point ? Reading::MixedMarks : Reading::WantsDecimalComma;
        }
        // "1,234": a grouped thousand, or one and a fraction? Taken as
        // grouped in a comma-delimited file, else refused.
        if (shown == Mark::Either && m_mark == Mark::None) {
            if (!m_commaDelimited)
                return Reading::Ambiguous;
            m_guessed = true;
        }
        return WithPoint(field, value);
    }

    // Whether the last Read took a field that reads two ways one of them.
    bool Guessed() const { return m_guessed; }

private:
    // Thousands grouped by a space (a no-break or thin one too, as French
    // and Nordic spreadsheets write "7 450,00") or an apostrophe (Swiss
    // "7'450.00"): no delimiter is either, so the other separator in the
    // field is the decimal mark. Nothing when the field holds no such
    // separator; else whether it reads (its plain text in the scratch).
    std::optional<Reading> SpaceGrouped(std::string_view field)
    {
        if (field.find_first_of(" '\xC2\xE2") == std::string_view::npos)
            return std::nullopt;
        std::string text(field);
        for (std::string_view mark : {"\xC2\xA0", "\xE2\x80\xAF", "\xE2\x80\x89", "\xE2\x80\x99"})
            for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1))
                text.replace(at, mark.size(), mark == "\xE2\x80\x99" ? "'" : " ");
        const char group = text.find('\'') != std::string::npos ? '\'' : ' ';
        if (text.find(group) == std::string::npos)
            return std::nullopt;
        const bool comma = text.find(',') != std::string::npos;
        std::size_t groups = 0;
        bool fraction = false;
        if (!Ungrouped(text, group, comma ? ',' : '.', m_scratch, groups, fraction))
            return Reading::NotANumber;
        if (comma && m_mark != Mark::Comma)
            return m_mark == Mark::Point ? Reading::MixedMarks : Reading::WantsDecimalComma;
        if (!comma && fraction && m_mark == Mark::Comma)
            return Reading::WantsDecimalPoint;
        return Reading::Finite;
    }

    // A point the decimal mark, a comma grouping.
    Reading WithPoint(std::string_view field, double& value)
    {
        if (field.find(',') == std::string_view::npos)
            return Plain(field, value);
        std::size_t groups = 0;
        bool fraction = false;
        return Ungrouped(field, ',', '.', m_scratch, groups, fraction) ? Plain(m_scratch, value) : Reading::NotANumber;
    }

    // A comma the decimal mark, a point grouping.
    Reading WithComma(std::string_view field, double& value)
    {
        if (field.find('.') == std::string_view::npos) {
            m_scratch.assign(field);
            std::replace(m_scratch.begin(), m_scratch.end(), ',', '.');
            return Plain(m_scratch, value);
        }
        std::size_t groups = 0;
        bool fraction = false;
        return Ungrouped(field, '.', ',', m_scratch, groups, fraction) ? Plain(m_scratch, value) : Reading::NotANumber;
    }

    static Reading Plain(std::string_view text, double& value)
    {
        switch (ParseFinite(text, value)) {
        case NumberText::Finite: return Reading::Finite;
        case NumberText::NotFinite: return Reading::NotFinite;
        case NumberText::NotANumber: break;
        }
        return Reading::NotANumber;
    }

    Mark m_mark;
    bool m_commaDelimited;
    std::string& m_scratch;
    bool m_guessed = false;
};
