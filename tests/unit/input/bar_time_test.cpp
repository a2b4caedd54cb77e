// The time rules in-process, a table of cases each: which form reads which
// text, and what the reader says of a text it will not read.

#include "runner/input/time/BarTime.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// A serial day as "YYYY-MM-DD HH:MM:SS.ffffff" (UTC as read).
std::string Shown(BarTimeReader& r, const std::string& text)
{
    // FormatInstant gives nine decimals; 26 characters keep the date, the clock and six of them.
    // The reader comes by reference, so what it remembers from one read carries over to the next,
    // which the repeated-hour cases depend on.
    return r.Read(text) ? FormatInstant(r.Instant()).substr(0, 26) : "-";
}

std::optional<TimeZone> Zone(const char* name)
{
    // Find's account of a failure is dropped here, so a test should check HaveZoneData() before it
    // asks for a zone.
    std::string problem;
    return TimeZone::Find(name, problem);
}

// Digits are split from the right: 930 is 9 and 30, 93000 is 9, 30 and 00. One reader takes all
// the rows, so the refused 2460 must leave nothing behind that spoils the dates after it.
TEST(BarTimeTest, TimesOfDayWithoutLeadingZeroOrColons)
{
    BarTimeReader r;
    struct Case {
        const char* text;
        const char* read;
    };
    for (const Case& c : {
             Case{"01/02/2024 930", "2024-01-02 09:30:00.000000"},
             Case{"01/02/2024 0930", "2024-01-02 09:30:00.000000"},
             Case{"01/02/2024 1600", "2024-01-02 16:00:00.000000"},
             Case{"20240102 93000", "2024-01-02 09:30:00.000000"},
             Case{"20240102 093005", "2024-01-02 09:30:05.000000"},
             Case{"20240102 2460", "-"}, // no such time of day
             Case{"Jan 2, 2024", "2024-01-02 00:00:00.000000"},
             Case{"2 Jan 2024", "2024-01-02 00:00:00.000000"},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Shown(r, c.text), c.read);
    }
}

// The order decides only dates that begin with two numbers and end in the year; a leading year or
// a month's name reads the same under DayFirst. A stated order is binding: 13/02/2024 under
// MonthFirst is refused, not swapped, while Either takes the one reading that is possible.
TEST(BarTimeTest, DayAndMonthAsTheReaderIsTold)
{
    struct Case {
        const char* text;
        DayMonth order;
        const char* read;
    };
    for (const Case& c : {
             Case{"01/02/2024", DayMonth::MonthFirst, "2024-01-02 00:00:00.000000"},
             Case{"01/02/2024", DayMonth::DayFirst, "2024-02-01 00:00:00.000000"},
             Case{"13/02/2024", DayMonth::MonthFirst, "-"},
             Case{"13/02/2024", DayMonth::Either, "2024-02-13 00:00:00.000000"},
             Case{"02.01.2024 09:30", DayMonth::DayFirst, "2024-01-02 09:30:00.000000"},
             Case{"01-02-2024", DayMonth::DayFirst, "2024-02-01 00:00:00.000000"},
             Case{"2024.01.02", DayMonth::DayFirst, "2024-01-02 00:00:00.000000"},
             Case{"2024-01-02", DayMonth::DayFirst, "2024-01-02 00:00:00.000000"},
             Case{"02-Jan-2024", DayMonth::DayFirst, "2024-01-02 00:00:00.000000"},
         }) {
        SCOPED_TRACE(c.text);
        // The order is fixed at construction, so each row needs its own reader.
        BarTimeReader r({}, c.order);
        EXPECT_EQ(Shown(r, c.text), c.read);
    }
    BarTimeReader dayFirst({}, DayMonth::DayFirst);
    EXPECT_FALSE(dayFirst.Read("01/02/24"));
    // The read is refused, yet the suggested format still follows the reader's day-first order
    // and, below, includes the clock.
    EXPECT_EQ(dayFirst.TwoDigitYearFormat(), "%d/%m/%y");
    EXPECT_FALSE(dayFirst.Read("01/02/24 09:30"));
    EXPECT_EQ(dayFirst.TwoDigitYearFormat(), "%d/%m/%y %H:%M");
    ASSERT_TRUE(dayFirst.Read("13/02/2024 9:30"));
    // LastFormat names the form that matched, so the one-digit hour of 9:30 still shows as %H.
    EXPECT_EQ(dayFirst.LastFormat(), "%d/%m/%Y %H:%M");
}

// The two numbers come back in the order written, with no decision on which is the month.
// Two-digit years are accepted here although Read refuses them; a leading year, a month's name,
// trailing text or a three-digit year gives no result.
TEST(BarTimeTest, TwoWayFieldsOfADate)
{
    const auto f = TwoWayFields("13/02/2024 09:30");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->first, 13u);
    EXPECT_EQ(f->second, 2u);
    EXPECT_EQ(f->separator, '/');
    EXPECT_TRUE(TwoWayFields("1.2.2024"));
    EXPECT_TRUE(TwoWayFields("01-02-24"));
    for (const char* other : {"2024-01-02", "2024.01.02", "02-Jan-2024", "20240102", "1/2/2024x", "1/2", "1/2/123"})
        EXPECT_FALSE(TwoWayFields(other)) << other;
    // Only %m and %d change places; the minutes' %M differs by case alone and must stay.
    EXPECT_EQ(SwappedDayMonth("%m/%d/%Y %H:%M"), "%d/%m/%Y %H:%M");
}

// A text that fits a form but names a missing day gets a problem quoting the whole text, clock
// included, and the month's length in that year: 29 for February 2024, 28 for 2023. A text that
// fits no form, such as 2024-01-02x, leaves the problem empty.
TEST(BarTimeTest, ImpossibleDatesAreNamedSo)
{
    struct Case {
        const char* text;
        DayMonth order;
        const char* problem;
    };
    for (const Case& c : {
             Case{"2024-02-30", DayMonth::MonthFirst, "the date '2024-02-30' does not exist: February 2024 has 29 days"},
             Case{"2023-02-29 09:30", DayMonth::MonthFirst,
                  "the date '2023-02-29 09:30' does not exist: February 2023 has 28 days"},
             Case{"04/31/2024", DayMonth::MonthFirst, "the date '04/31/2024' does not exist: April 2024 has 30 days"},
             Case{"31.04.2024", DayMonth::DayFirst, "the date '31.04.2024' does not exist: April 2024 has 30 days"},
             Case{"2024-01-02x", DayMonth::MonthFirst, ""},
         }) {
        SCOPED_TRACE(c.text);
        BarTimeReader r({}, c.order);
        EXPECT_FALSE(r.Read(c.text));
        EXPECT_EQ(r.Problem(), c.problem);
    }
    // A given format reports a missing day in the same words as the built-in forms.
    BarTimeReader given("%d.%m.%Y");
    EXPECT_FALSE(given.Read("30.02.2024"));
    EXPECT_EQ(given.Problem(), "the date '30.02.2024' does not exist: February 2024 has 29 days");
}

TEST(BarTimeTest, ALeapSecondIsTheLastInstantOfItsMinute)
{
    BarTimeReader r;
    ASSERT_TRUE(r.Read("2016-12-31 23:59:60"));
    EXPECT_EQ(FormatInstant(r.Instant()), "2016-12-31 23:59:59.999999999");
    EXPECT_EQ(r.LastEvent(), BarTimeReader::Event::LeapSecond);
    ASSERT_TRUE(r.Read("2017-01-01 00:00:00"));
    // The event belongs to the last read alone, so an ordinary time clears it.
    EXPECT_EQ(r.LastEvent(), BarTimeReader::Event::None);
    ASSERT_TRUE(r.Read("2016-12-31T23:59:60.5Z"));
    // The fraction is dropped: 60.5 gives the same instant as 60, still before the next midnight.
    EXPECT_EQ(FormatInstant(r.Instant()), "2016-12-31 23:59:59.999999999");
    // Second 60 is refused in other minutes, here 23:58.
    EXPECT_FALSE(r.Read("2016-12-31 23:58:60"));
}

TEST(BarTimeTest, ZoneNamesInTheText)
{
    BarTimeReader r;
    struct Case {
        const char* text;
        const char* read; // UTC
    };
    std::vector<Case> cases = {
        {"20240102 09:30:00 EST", "2024-01-02 14:30:00.000000"},
        {"2024-01-02 09:30 UTC", "2024-01-02 09:30:00.000000"},
        {"1/2/2024 9:30:00 AM EST", "2024-01-02 14:30:00.000000"},
        {"2024-01-02 09:30:00+01:00", "2024-01-02 08:30:00.000000"},
    };
    // EST and UTC are expected to read in any build, but region names need the zone data. New York
    // is five hours behind UTC in January and four in July, hence 14:30 and 13:30 for the same
    // 09:30.
    if (HaveZoneData()) {
        cases.push_back({"20240102 09:30:00 US/Eastern", "2024-01-02 14:30:00.000000"});
        cases.push_back({"2024-07-02 09:30:00 America/New_York", "2024-07-02 13:30:00.000000"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Shown(r, c.text), c.read);
    }
    EXPECT_FALSE(r.Read("2024-01-02 09:30 CST"));
    // Refused either way: as several zones' abbreviation, or as a name a build without zone data cannot read.
    const char* refusal = HaveZoneData() ? "the time zone 'CST' is not known"
                                         : "the time zone 'CST' cannot be read: this plugin-host was built without "
                                           "time zone data";
    // A search, not an equality, because the problem may say more than the part checked here.
    EXPECT_NE(r.Problem().find(refusal), std::string::npos) << r.Problem();
}

TEST(BarTimeTest, LocalTimesOfAZone)
{
    if (!HaveZoneData())
        GTEST_SKIP() << "built without zone data";
    // The reader's zone applies only where the text has none: 09:30 becomes 14:30 UTC, but a
    // trailing Z keeps 09:30.
    BarTimeReader r({}, DayMonth::MonthFirst, Zone("America/New_York"));
    EXPECT_EQ(Shown(r, "2024-01-02 09:30"), "2024-01-02 14:30:00.000000");
    EXPECT_EQ(Shown(r, "2024-01-02 09:30Z"), "2024-01-02 09:30:00.000000");
    EXPECT_EQ(Shown(r, "1704205800"), "2024-01-02 14:30:00.000000"); // epoch seconds are UTC
    // The spring gap.
    EXPECT_FALSE(r.Read("2024-03-10 02:30"));
    EXPECT_EQ(r.Problem(), "the time '2024-03-10 02:30' does not exist in America/New_York: the clocks went forward "
                           "from 02:00 EST to 03:00 EDT on 2024-03-10");

    // The autumn hour, twice, oldest first: the second pass is the later.
    BarTimeReader autumn({}, DayMonth::MonthFirst, Zone("America/New_York"));
    using E = BarTimeReader::Event;
    struct Step {
        const char* text;
        const char* utc;
        E event;
    };
    // The order of the steps is the test. 01:00 and 01:30 first read at four hours behind UTC, as
    // 05:00 and 05:30; when 01:00 comes after 01:30 the time has gone back, so the reader moves to
    // five hours behind and gives 06:00. 02:00 occurs once and is no second pass.
    for (const Step& s : {Step{"2024-11-03 00:30", "2024-11-03 04:30:00.000000", E::None},
                          Step{"2024-11-03 01:00", "2024-11-03 05:00:00.000000", E::None},
                          Step{"2024-11-03 01:30", "2024-11-03 05:30:00.000000", E::None},
                          Step{"2024-11-03 01:00", "2024-11-03 06:00:00.000000", E::SecondPass},
                          Step{"2024-11-03 01:30", "2024-11-03 06:30:00.000000", E::SecondPass},
                          Step{"2024-11-03 02:00", "2024-11-03 07:00:00.000000", E::None}}) {
        SCOPED_TRACE(s.text);
        EXPECT_EQ(Shown(autumn, s.text), s.utc);
        EXPECT_EQ(autumn.LastEvent(), s.event);
    }
    // Unlike LastEvent, this stays true after the ordinary 02:00 read.
    EXPECT_TRUE(autumn.MetRepeatedHour());
    // Newest first: the first pass met is the later hour.
    BarTimeReader back({}, DayMonth::MonthFirst, Zone("America/New_York"));
    // Starting from 02:00, the falling times put 01:30 at 06:30 UTC, the later pass. The step up
    // from 01:00 to 01:30 then marks the change to the earlier pass, 05:30 UTC, so the instants
    // keep falling.
    for (const Step& s : {Step{"2024-11-03 02:00", "2024-11-03 07:00:00.000000", E::None},
                          Step{"2024-11-03 01:30", "2024-11-03 06:30:00.000000", E::None},
                          Step{"2024-11-03 01:00", "2024-11-03 06:00:00.000000", E::None},
                          Step{"2024-11-03 01:30", "2024-11-03 05:30:00.000000", E::None},
                          Step{"2024-11-03 01:00", "2024-11-03 05:00:00.000000", E::None}}) {
        SCOPED_TRACE(s.text);
        EXPECT_EQ(Shown(back, s.text), s.utc);
    }
}

} // namespace
