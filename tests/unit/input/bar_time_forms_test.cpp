// The time of a bar as BarTimeReader reads it, called directly: each form it
// takes, the edges of the clock (hour 24, a 12-hour clock's 12 and 0), UTC
// offsets, epoch units told by their digits, a given --date-format with
// %p and %z, two-digit years; and the serial day turned back into a
// calendar time before and after 1970.

#include "runner/input/time/BarTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

struct TimeCase {
    const char* text;
    const char* read; // FormatInstant of what was read; nullptr: no time
    const char* format = "";
};

void Check(const std::vector<TimeCase>& cases)
{
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (*c.format != '\0' ? std::string(" as ") + c.format : std::string()));
        BarTimeReader reader(c.format);
        const std::optional<double> serial = reader.Read(c.text);
        if (c.read == nullptr) {
            EXPECT_FALSE(serial.has_value()) << FormatInstant(reader.Instant());
            continue;
        }
        ASSERT_TRUE(serial.has_value());
        EXPECT_EQ(FormatInstant(reader.Instant()), c.read);
        // The serial day is the instant's: days since 1899-12-30.
        const double expected = 25569.0 + static_cast<double>(reader.Instant().microseconds) / 86400e6;
        EXPECT_NEAR(*serial, expected, 1e-9);
    }
}

TEST(BarTimeReader, BuiltInForms)
{
    Check({
        {"2024-01-02", "2024-01-02 00:00:00.000000000"},
        {" 2024-01-02 ", "2024-01-02 00:00:00.000000000"},
        {"2024-01-02T09:30", "2024-01-02 09:30:00.000000000"},
        {"2024-01-02 09:30:05", "2024-01-02 09:30:05.000000000"},
        {"2024-01-02 09:30:05.25", "2024-01-02 09:30:05.250000000"},
        {"2024-01-02 09:30:05.123456789", "2024-01-02 09:30:05.123456789"},
        {"2024-01-02 09:30:05.1234567891", nullptr},
        {"2024-01-02 23:59:59", "2024-01-02 23:59:59.000000000"},
        {"2024-01-02 24:00", nullptr},
        {"2024-01-02 24:00:00", nullptr},
        {"2024-01-02 23:60", nullptr},
        {"2024-01-02 23:59:60", "2024-01-02 23:59:59.999999999"}, // a leap second: its minute's last instant
        {"2024-02-29", "2024-02-29 00:00:00.000000000"},
        {"2023-02-29", nullptr},
        {"2024-13-01", nullptr},
        {"2024-00-10", nullptr},
        {"2024-01-00", nullptr},
        {"1/2/2024", "2024-01-02 00:00:00.000000000"},
        {"1/2/2024 9:30", "2024-01-02 09:30:00.000000000"},
        {"2024.01.02", "2024-01-02 00:00:00.000000000"},
        {"20240102", "2024-01-02 00:00:00.000000000"},
        {"20240102 093005", "2024-01-02 09:30:05.000000000"},
        // A clock of digits alone after the date: 930, 1600, 93005.
        {"2024-01-02 930", "2024-01-02 09:30:00.000000000"},
        {"2024-01-02 1600", "2024-01-02 16:00:00.000000000"},
        {"2024-01-02 2359", "2024-01-02 23:59:00.000000000"},
        {"2024-01-02 93005", "2024-01-02 09:30:05.000000000"},
        {"2024-01-02 1260", nullptr},
        {"2024-01-02 2400", nullptr},
        {"2024-01-02 93060", nullptr},
        {"Jan 2, 2024", "2024-01-02 00:00:00.000000000"},
        {"2 Jan 2024", "2024-01-02 00:00:00.000000000"},
        {"02-Jan-2024", "2024-01-02 00:00:00.000000000"},
        {"2024/01/02", "2024-01-02 00:00:00.000000000"},
        {"2024/01/02 09:30:05", "2024-01-02 09:30:05.000000000"},
        {"24/01/02", nullptr}, // a two-digit year
        {"Tue Jan 02 2024", "2024-01-02 00:00:00.000000000"},
        {"45293", nullptr}, // a serial day only where asked for (SerialDaysWhereAsked)
        {"", nullptr},
        {"yesterday", nullptr},
    });
}

// A 12-hour clock: 12 AM is midnight, 12 PM noon; an hour of 0 or 13 is
// no such clock's; AM or PM with no time of day is no time.
TEST(BarTimeReader, TwelveHourClock)
{
    Check({
        {"1/2/2024 9:30:00 AM", "2024-01-02 09:30:00.000000000"},
        {"1/2/2024 9:30:00 PM", "2024-01-02 21:30:00.000000000"},
        {"1/2/2024 9:30 pm", "2024-01-02 21:30:00.000000000"},
        {"1/2/2024 12:00:00 AM", "2024-01-02 00:00:00.000000000"},
        {"1/2/2024 12:30:00 PM", "2024-01-02 12:30:00.000000000"},
        {"1/2/2024 11:59:59 PM", "2024-01-02 23:59:59.000000000"},
        {"1/2/2024 1:00:00 AM", "2024-01-02 01:00:00.000000000"},
        {"1/2/2024 0:30:00 AM", nullptr},
        {"1/2/2024 0:30:00 PM", nullptr},
        {"1/2/2024 13:00:00 PM", nullptr},
        {"1/2/2024 9:30:00PM", nullptr},
        {"1/2/2024 AM", nullptr},
        {"1/2/2024 9:30:00 XM", nullptr},
    });
}

// "Z" or an offset after a time of day: the time is UTC; an offset-like
// end of a date is the date's.
TEST(BarTimeReader, UtcOffsets)
{
    Check({
        {"2024-01-02T09:30:00Z", "2024-01-02 09:30:00.000000000"},
        {"2024-01-02T09:30:00+01:00", "2024-01-02 08:30:00.000000000"},
        {"2024-01-02T09:30:00-0500", "2024-01-02 14:30:00.000000000"},
        {"2024-01-02 09:30 +05", "2024-01-02 04:30:00.000000000"},
        {"2024-01-02T00:30:00+01:00", "2024-01-01 23:30:00.000000000"},
        {"2024-01-02T09:30:00+05:30", "2024-01-02 04:00:00.000000000"},
        {"2024-01-02T09:30:00+18:00", "2024-01-01 15:30:00.000000000"},
        {"2024-01-02T09:30:00+19:00", nullptr},
        {"2024-01-02T09:30:00+01:60", nullptr},
        {"2024-01-02T09:30:05.5-01:00", "2024-01-02 10:30:05.500000000"},
        {"2024-01-02 09:30:00.000 GMT+0100", "2024-01-02 08:30:00.000000000"},
        {"2024-01-02 09:30 UTC-05:00", "2024-01-02 14:30:00.000000000"},
        {"2024-01-02 GMT+0100", nullptr},
    });
}

// Unix epoch time, its unit told by its digits: 9 to 11 seconds, 12 to 14
// milliseconds, 15 to 17 microseconds, 18 on nanoseconds; 8 digits are a
// date.
TEST(BarTimeReader, EpochUnitsByDigits)
{
    Check({
        {"100000000", "1973-03-03 09:46:40.000000000"},
        {"1704187800", "2024-01-02 09:30:00.000000000"},
        {"1704187800.5", "2024-01-02 09:30:00.500000000"},
        {"99999999999", "5138-11-16 09:46:39.000000000"},
        {"100000000000", "1973-03-03 09:46:40.000000000"},
        {"1704187800123", "2024-01-02 09:30:00.123000000"},
        {"99999999999999", "5138-11-16 09:46:39.999000000"},
        {"100000000000000", "1973-03-03 09:46:40.000000000"},
        {"1704187800123456", "2024-01-02 09:30:00.123456000"},
        {"100000000000000000", "1973-03-03 09:46:40.000000000"},
        {"1704187800123456789", "2024-01-02 09:30:00.123456789"},
        {"19700101", "1970-01-01 00:00:00.000000000"},
        {"1704187800.1234567891", nullptr},
        {"1704187800.", nullptr},
        {"-1704187800", nullptr},
    });
}

// --date-format: its own form only; %p and %z read at its end, the same on
// every system; a time without AM or PM is not of a %p format; %s alone is
// epoch seconds of any number of digits.
TEST(BarTimeReader, GivenFormats)
{
    Check({
        {"02.01.2024 09:30", "2024-01-02 09:30:00.000000000", "%d.%m.%Y %H:%M"},
        {"2024-01-02", nullptr, "%d.%m.%Y"},
        {"1/2/2024 9:30 PM", "2024-01-02 21:30:00.000000000", "%m/%d/%Y %I:%M %p"},
        {"1/2/2024 9:30PM", "2024-01-02 21:30:00.000000000", "%m/%d/%Y %I:%M%p"},
        {"1/2/2024 12:15 AM", "2024-01-02 00:15:00.000000000", "%m/%d/%Y %I:%M %p"},
        {"1/2/2024 12:15 PM", "2024-01-02 12:15:00.000000000", "%m/%d/%Y %I:%M %p"},
        {"1/2/2024 9:30", nullptr, "%m/%d/%Y %I:%M %p"},
        {"1/2/2024 21:30", nullptr, "%m/%d/%Y %I:%M %p"},
        {"1/2/2024 0:30 AM", nullptr, "%m/%d/%Y %I:%M %p"},
        {"1/2/2024 13:30 PM", nullptr, "%m/%d/%Y %I:%M %p"},
        {"02.01.2024 09:30 +0100", "2024-01-02 08:30:00.000000000", "%d.%m.%Y %H:%M %z"},
        {"02.01.2024 09:30", nullptr, "%d.%m.%Y %H:%M %z"},
        {"02.01.2024 09:30:00.000 GMT+0100", "2024-01-02 08:30:00.000000000", "%d.%m.%Y %H:%M:%S %z"},
        {"02.01.2024 09:30:05.123456789", "2024-01-02 09:30:05.123456789", "%d.%m.%Y %H:%M:%S"},
        {"1704187800", "2024-01-02 09:30:00.000000000", "%s"},
        {"86400", "1970-01-02 00:00:00.000000000", "%s"},
        {"0.25", "1970-01-01 00:00:00.250000000", "%s"},
        {"20240102", "1970-08-23 06:15:02.000000000", "%s"},
        {"x", nullptr, "%s"},
    });
}

// A spreadsheet's serial day, where the reader is asked to read them: five
// digits, days since 1899-12-30, a fraction the time to the nearest second.
TEST(BarTimeReader, SerialDaysWhereAsked)
{
    struct Case {
        const char* text;
        const char* read; // nullptr: no time
    };
    for (const Case& c : {Case{"45293", "2024-01-02 00:00:00.000000000"},
                          Case{"45293.395833", "2024-01-02 09:30:00.000000000"},
                          Case{"45293.5", "2024-01-02 12:00:00.000000000"},
                          Case{"10000", "1927-05-18 00:00:00.000000000"},
                          Case{"9999", nullptr}, Case{"452930", nullptr}, Case{"45293.", nullptr},
                          Case{"45293.3x", nullptr}, Case{"-45293", nullptr}}) {
        SCOPED_TRACE(c.text);
        BarTimeReader reader;
        reader.ReadSerialDays();
        const std::optional<double> serial = reader.Read(c.text);
        if (c.read == nullptr) {
            EXPECT_FALSE(serial.has_value());
            continue;
        }
        ASSERT_TRUE(serial.has_value());
        EXPECT_EQ(FormatInstant(reader.Instant()), c.read);
        EXPECT_EQ(reader.LastEvent(), BarTimeReader::Event::SerialDay);
    }
}

// A two-digit year is no time: its century would be a guess. The reader
// names the format that reads it with %y.
TEST(BarTimeReader, TwoDigitYears)
{
    struct Case {
        const char* text;
        const char* format;
        const char* suggested;
    };
    for (const Case& c : {Case{"1/2/24", "", "%m/%d/%y"}, Case{"02-Jan-24", "", "%d-%b-%y"},
                          Case{"1/2/24 9:30:00 PM", "", "%m/%d/%y %I:%M:%S %p"}, Case{"240102", "", "%y%m%d"},
                          Case{"02.01.24", "%d.%m.%Y", "%d.%m.%y"}, Case{"2024-01-02", "", ""},
                          Case{"1/2/0024", "", ""}}) {
        SCOPED_TRACE(c.text);
        BarTimeReader reader(c.format);
        const bool read = reader.Read(c.text).has_value();
        EXPECT_EQ(reader.TwoDigitYearFormat(), c.suggested);
        EXPECT_EQ(read, *c.suggested == '\0');
    }
    // What a later read finds is its own.
    BarTimeReader reader;
    EXPECT_FALSE(reader.Read("1/2/24"));
    EXPECT_TRUE(reader.Read("1/2/2024"));
    EXPECT_EQ(reader.TwoDigitYearFormat(), "");
}

// The serial day back to a calendar time and to Unix microseconds: days
// counted down before 1970 and before 1899-12-30, never truncated toward
// zero.
TEST(BarTimeReader, SerialDaysBackToCalendarTimes)
{
    struct Case {
        double serial;
        int year;
        unsigned month, day;
        int hour, minute;
        long long unixMicroseconds;
    };
    for (const Case& c : {
             Case{45293.0, 2024, 1, 2, 0, 0, 1704153600000000},
             Case{45293.75, 2024, 1, 2, 18, 0, 1704218400000000},
             Case{25569.0, 1970, 1, 1, 0, 0, 0},
             Case{25568.75, 1969, 12, 31, 18, 0, -21600000000},
             Case{25568.5 + 1.0 / 1440, 1969, 12, 31, 12, 1, -43140000000},
             Case{25568.0, 1969, 12, 31, 0, 0, -86400000000},
             Case{0.0, 1899, 12, 30, 0, 0, -2209161600000000},
             Case{-0.25, 1899, 12, 29, 18, 0, -2209183200000000},
             Case{-1.5, 1899, 12, 28, 12, 0, -2209291200000000},
         }) {
        SCOPED_TRACE(c.serial);
        const CalendarTime t = CalendarOf(c.serial);
        EXPECT_EQ(t.year, c.year);
        EXPECT_EQ(t.month, c.month);
        EXPECT_EQ(t.day, c.day);
        EXPECT_EQ(t.hour, c.hour);
        EXPECT_EQ(t.minute, c.minute);
        EXPECT_EQ(UnixMicroseconds(c.serial), c.unixMicroseconds);
    }
    // A time read before 1970 comes back as it was written.
    BarTimeReader reader;
    const auto serial = reader.Read("1969-07-20 20:17");
    ASSERT_TRUE(serial);
    EXPECT_EQ(FormatInstant(reader.Instant()), "1969-07-20 20:17:00.000000000");
    const CalendarTime t = CalendarOf(*serial);
    EXPECT_EQ(t.year, 1969);
    EXPECT_EQ(t.day, 20u);
    EXPECT_EQ(t.hour, 20);
    EXPECT_EQ(t.minute, 17);
}

TEST(BarTimeReader, FormatInstantBeforeAndAfter1970)
{
    EXPECT_EQ(FormatInstant({0, 0}), "1970-01-01 00:00:00.000000000");
    EXPECT_EQ(FormatInstant({1, 999}), "1970-01-01 00:00:00.000001999");
    EXPECT_EQ(FormatInstant({-1, 0}), "1969-12-31 23:59:59.999999000");
    EXPECT_EQ(FormatInstant({-1'500'000, 0}), "1969-12-31 23:59:58.500000000");
}

TEST(DateFormatIsReadable, AnOffsetOnlyAtTheEnd)
{
    EXPECT_TRUE(DateFormatIsReadable("%d.%m.%Y %H:%M"));
    EXPECT_TRUE(DateFormatIsReadable("%d.%m.%Y %H:%M %z"));
    EXPECT_TRUE(DateFormatIsReadable("%Y-%m-%dT%H:%M%Ez"));
    EXPECT_FALSE(DateFormatIsReadable("%z %d.%m.%Y"));
    EXPECT_FALSE(DateFormatIsReadable("%d.%m.%Y %z %H:%M"));
    EXPECT_FALSE(DateFormatIsReadable("%z%z"));
}

} // namespace
