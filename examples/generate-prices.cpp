// Writes a synthetic series of price bars as CSV: a seeded random walk with
// drifting trends, kept between a floor and a ceiling, on weekdays from
// 2024-01-02 (daily bars, or one-minute bars for series longer than 10,000).
// The same seed always gives the same file, byte for byte.
//
// Usage: generate-prices [BARS [SEED]] > prices.csv

#include "examples/PriceWalk.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(_WIN32)
#  include <fcntl.h>
#  include <io.h>
#endif

namespace {

struct Date {
    int year, month, day;
};

int DaysIn(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

void NextDay(Date& d)
{
    if (++d.day > DaysIn(d.year, d.month)) {
        d.day = 1;
        if (++d.month > 12) {
            d.month = 1;
            ++d.year;
        }
    }
}

// The price stays between a floor and a ceiling: a step past one is
// reflected back in proportion and the trend turns, so that a long series
// neither sinks to the tick size nor soars away.
constexpr double kFloor = 20.0;
constexpr double kCeiling = 1000.0;

double Reflected(double price, double& trend)
{
    if (price < kFloor) {
        trend = -trend;
        return kFloor * kFloor / price;
    }
    if (price > kCeiling) {
        trend = -trend;
        return kCeiling * kCeiling / price;
    }
    return price;
}

// Longer series than this are one-minute bars of a 09:30-16:00 session, so
// that their dates stay within a few decades.
constexpr long kMaxDailyBars = 10000;
constexpr int kSessionMinutes = 390;

// Rounds to cents, as exchanges quote.
double Cents(double v)
{
    return static_cast<double>(static_cast<long long>(v * 100.0 + 0.5)) / 100.0;
}

} // namespace

int main(int argc, char** argv)
{
    const long bars = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 300;
    const auto seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 20240102ULL;
    if (bars <= 0) {
        std::fprintf(stderr, "usage: generate-prices [BARS [SEED]]\n");
        return 2;
    }
#if defined(_WIN32)
    _setmode(_fileno(stdout), _O_BINARY); // the same bytes on every system
#endif
    SeededRandom random{seed};
    Date date{2024, 1, 2};
    int weekday = 2; // 2024-01-02 was a Tuesday (0 = Sunday)
    double close = 100.0;
    double trend = 0.0;

    std::printf("Date,Open,High,Low,Close,Volume\n");
    for (long i = 0; i < bars; ++i) {
        if (random.Next() < 0.06)
            trend = (random.Next() - 0.5) * 0.012;
        const double open = Cents(close * (1.0 + (random.Next() - 0.5) * 0.01));
        const double next = Cents(Reflected(open * (1.0 + trend + (random.Next() - 0.5) * 0.03), trend));
        const double high = Cents((open > next ? open : next) * (1.0 + random.Next() * 0.012));
        const double low = Cents((open < next ? open : next) * (1.0 - random.Next() * 0.012));
        const auto volume = static_cast<long long>(800000 + random.Next() * 1200000);
        if (bars <= kMaxDailyBars) {
            std::printf("%04d-%02d-%02d,%.2f,%.2f,%.2f,%.2f,%lld\n", date.year, date.month, date.day, open, high, low,
                        next, volume);
        } else {
            const int minute = static_cast<int>(i % kSessionMinutes) + 9 * 60 + 30;
            std::printf("%04d-%02d-%02d %02d:%02d,%.2f,%.2f,%.2f,%.2f,%lld\n", date.year, date.month, date.day,
                        minute / 60, minute % 60, open, high, low, next, volume / kSessionMinutes);
        }
        close = next;
        if (bars > kMaxDailyBars && (i + 1) % kSessionMinutes != 0)
            continue;
        do {
            NextDay(date);
            weekday = (weekday + 1) % 7;
        } while (weekday == 0 || weekday == 6);
    }
    return 0;
}
