/*
 * Turns bar times, prices and text into the strings and numbers that a chart page's script reads.
 * Times are microseconds since 1970: one pass over them settles the finest form a bar needs, and
 * that form then writes them so that the labels match. The largest price gives the count of
 * integer digits and, for prices in significant digits, the axis step. The functions keep no state
 * between calls.
 */
#include "runner/chart/page/PageData.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include <date/date.h>

std::string JsString(std::string_view text)
{
    std::string js = "\"";
    for (char ch : text) {
        const auto u = static_cast<unsigned char>(ch);
        // Angle brackets and the ampersand are escaped so that no text can end the script element
        // it stands in. The unsigned copy lets UTF-8 bytes from 0x80 up through; as negative chars
        // they would count as below 0x20.
        if (ch == '"' || ch == '\\' || ch == '<' || ch == '>' || ch == '&' || u < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", u);
            js += buffer;
        } else {
            js += ch;
        }
    }
    return js += '"';
}

void WriteJsString(std::ostream& out, std::string_view text)
{
    out << JsString(text);
}

TimeForm TimeFormOf(const std::vector<long long>& times)
{
    TimeForm form;
    for (long long t : times) {
        // The remainder of a time before 1970 is negative, so a day is added: -1 becomes
        // 86399999999, the last microsecond of the day.
        const long long us = ((t % 86400000000LL) + 86400000000LL) % 86400000000LL;
        form.timeOfDay = form.timeOfDay || us != 0;
        // Whole minutes give -1, 09:30:15 gives 0, 09:30:15.250 gives 3 and anything finer 6. The
        // largest wins, so one fine bar lengthens every label.
        const int digits = us % 60000000 == 0 ? -1 : us % 1000000 == 0 ? 0 : us % 1000 == 0 ? 3 : 6;
        form.secondDigits = std::max(form.secondDigits, digits);
    }
    return form;
}

std::string TimeText(long long microseconds, const TimeForm& form)
{
    const auto t = date::sys_time<std::chrono::microseconds>(std::chrono::microseconds(microseconds));
    // Rounding down, not towards zero, keeps the time of day from going negative before 1970.
    const auto day = std::chrono::floor<date::days>(t);
    const date::year_month_day ymd{day};
    const long long us = (t - day).count();
    char buffer[64];
    int length = std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                               static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    if (form.timeOfDay) {
        const long long s = us / 1000000;
        length += std::snprintf(buffer + length, sizeof buffer - static_cast<std::size_t>(length), " %02lld:%02lld",
                                s / 3600, s / 60 % 60);
        if (form.secondDigits >= 0)
            length += std::snprintf(buffer + length, sizeof buffer - static_cast<std::size_t>(length), ":%02lld", s % 60);
        if (form.secondDigits > 0) {
            const long long fraction = form.secondDigits == 3 ? us % 1000000 / 1000 : us % 1000000;
            if (form.secondDigits == 3)
                std::snprintf(buffer + length, sizeof buffer - static_cast<std::size_t>(length), ".%03lld", fraction);
            else
                std::snprintf(buffer + length, sizeof buffer - static_cast<std::size_t>(length), ".%06lld", fraction);
        }
    }
    return buffer;
}

PointPrices PointPricesOf(const std::vector<CBarRecord>& bars, std::size_t begin, std::size_t end)
{
    PointPrices p{bars[begin].m_open, bars[begin].m_high, bars[begin].m_low, bars[end - 1].m_close};
    for (std::size_t i = begin + 1; i < end; ++i) {
        p.high = std::max(p.high, bars[i].m_high);
        p.low = std::min(p.low, bars[i].m_low);
    }
    return p;
}

std::string Grouped(std::size_t n)
{
    const std::string digits = std::to_string(n);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where a multiple of three digits is left: in 1234567, before the 2 and the
        // 5.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

std::string LibraryTime(const std::vector<long long>& micros, bool timed, std::size_t i)
{
    if (!timed)
        return std::to_string(i);
    const long long us = micros[i];
    if (us % 1000000 == 0)
        return std::to_string(us / 1000000);
    // The sign, then the seconds and their fraction of the distance from
    // 1970: half a second before it is -0.5, not the -1 it is in.
    const unsigned long long from1970 = us < 0 ? 0ULL - static_cast<unsigned long long>(us) : static_cast<unsigned long long>(us);
    char text[40];
    std::snprintf(text, sizeof text, "%s%llu.%06llu", us < 0 ? "-" : "", from1970 / 1000000, from1970 % 1000000);
    std::string t = text;
    // Whole seconds have already returned, so a nonzero digit stops this within the fraction:
    // 1.250000 becomes 1.25.
    t.erase(t.find_last_not_of('0') + 1);
    return t;
}

int IntegerDigits(const std::vector<CBarRecord>& bars)
{
    double magnitude = 0.0;
    for (const CBarRecord& b : bars)
        magnitude = std::max(magnitude, std::max(std::fabs(b.m_high), std::fabs(b.m_low)));
    // For 1234.5 the logarithm is 3.09, so 3 + 1 digits; for 0.5 the formula would give 0, hence
    // the floor of 1.
    return magnitude >= 10.0 ? static_cast<int>(std::floor(std::log10(magnitude))) + 1 : 1;
}

double PriceStep(const std::vector<CBarRecord>& bars, const PricePrecision& precision)
{
    double minMove = 1.0;
    if (precision.Significant() > 0) {
        double magnitude = 0.0;
        for (const CBarRecord& b : bars)
            magnitude = std::max(magnitude, std::fabs(b.m_high));
        // A largest high of 123.45 in 5 significant digits gives 10 to the power 2 - 4, or 0.01.
        // Zero has no logarithm, hence the fixed step.
        minMove = magnitude > 0.0 ? std::pow(10.0, std::floor(std::log10(magnitude)) - (precision.Significant() - 1)) : 1e-12;
    } else {
        minMove = std::pow(10.0, -precision.Decimals());
    }
    return minMove;
}
