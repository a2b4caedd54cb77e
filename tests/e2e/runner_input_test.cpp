// plugin-host on the files people really have: the time of each bar and the
// order of the rows, the shapes data sites and platforms export, and the
// warnings where the study's own rules would mislead.

#include "tests/support/HostRun.h"
#include "examples/PriceWalk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace host_run;

namespace {

// Runs plugin-host on small files written for the purpose and checks its exit code, its output and
// the words of its messages. InputTest first plots twenty bars from a plain two-column file and
// keeps that column as text; later tests wrap the same price strings in other dates, delimiters
// and encodings and expect the same column back. Tests of refused input look for exit code 2 and a
// message that names the file's line. Tests that need special prices write their own rows instead.
// The last test, for Linux, goes past that fixture and compares a run on several cores with a run
// on one.
struct Bar {
    std::string high, low;
};

// Twenty bars of a walk, prices to two decimals.
std::vector<Bar> SomeBars()
{
    // The prices become text once, here, so each file built from these bars holds the same digits
    // and the plotted values can be compared as strings, with no tolerance.
    std::vector<Bar> bars;
    for (const auto& b : PriceWalk(20, 7)) {
        // Two decimals are fixed by the format, so 101.5 becomes "101.50". The study then works
        // from the rounded price in the file, not from the walk's own double.
        const auto text = [](double v) {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%.2f", v);
            return std::string(buffer);
        };
        bars.push_back({text(b.high), text(b.low)});
    }
    return bars;
}

// The last field of each data row of `csv`, as written.
std::vector<std::string> Plotted(const std::string& csv, char delimiter = ',')
{
    // Works on text alone: the first line is dropped as the header, then whatever follows the last
    // delimiter of a line is its value. A line without the delimiter comes back whole, since rfind
    // gives npos and npos + 1 is 0. Quotes are not understood, so the last field must not hold the
    // delimiter.
    std::vector<std::string> values;
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        // getline splits at LF and leaves the CR of a CRLF ending in place. Left there it would
        // become part of the value, and "1\r" would not equal "1".
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        values.push_back(line.substr(line.rfind(delimiter) + 1));
    }
    return values;
}

// Puts a byte order mark in front, then two bytes for each character, the second value being zero.
// 'H' becomes 48 00 in little endian and 00 48 in big endian. That holds for ASCII input only; a
// character with a real high byte needs the loop in Utf16OutsideTheBasicPlane.
std::string Utf16(const std::string& ascii, bool little)
{
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    for (char c : ascii) {
        out += little ? c : '\0';
        out += little ? '\0' : c;
    }
    return out;
}

// Fixture whose SetUp runs before each test and leaves the bars and their reference column behind.
// A test changes how the bars are written, not their prices, so a difference from the reference
// comes from the reading of the file.
class InputTest : public RunnerTest {
protected:
    // The base fixture is set up before the first Write and Host here. A failed ASSERT in SetUp
    // makes the test framework leave out the test's body, so no test compares against a reference
    // that could not be made.
    void SetUp() override
    {
        RunnerTest::SetUp();
        m_bars = SomeBars();
        // The reference file has no time column, so its result depends on no date form.
        std::string plain = "High,Low\n";
        for (const Bar& b : m_bars)
            plain += b.high + "," + b.low + "\n";
        const Outcome r = Host(Quoted(Write("plain.csv", plain)));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The host adds its plot as the last column, which is the one Plotted takes.
        m_expected = Plotted(r.out);
        // One value for each bar, or later comparisons would be made against a column of the wrong
        // length.
        ASSERT_EQ(m_expected.size(), m_bars.size());
    }

    // The bars as rows: `row(i, high, low)` gives row i's text.
    template <class Row>
    std::string Rows(const std::string& header, Row row) const
    {
        // The callback writes a whole row, delimiters included but without its line end, which is
        // added here. Row is a template parameter, so lambdas with captures pass as well as those
        // without. The last row ends in a line feed too.
        std::string text = header + "\n";
        for (std::size_t i = 0; i < m_bars.size(); ++i)
            text += row(i, m_bars[i].high, m_bars[i].low) + "\n";
        return text;
    }

    // Prices as strings, oldest bar first; the index of a bar is the `i` that row callbacks get.
    std::vector<Bar> m_bars;
    // The plotted column of the plain file, one string for each entry of m_bars and in the same
    // order.
    std::vector<std::string> m_expected;
};

// Pads to at least two digits and cuts nothing: 7 gives "07", 12 gives "12" and 100 would give
// "100". Callers keep clock and day parts below 100.
std::string Two(std::size_t v)
{
    // Room for the twenty digits of the largest 64-bit value and the closing zero.
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%02zu", v);
    return buffer;
}

// Every form of time gives the study the same bars; none is taken for a
// step back in time.
TEST_F(InputTest, TimeForms)
{
    using S = const std::string&;
    // `args` has a default, so a case that needs no option can leave it out.
    struct Case {
        const char* what;
        std::string text;
        std::string args = {};
    };
    // Built inside the test because Rows reads m_bars, which SetUp fills. The index runs from 0 to
    // 19, so it can serve directly as a minute or a second.
    const std::vector<Case> cases = {
        {"ISO date", Rows("Date,High,Low", [](std::size_t i, S h, S l) { return IsoDay(i) + "," + h + "," + l; })},
        {"ISO date-time with T and Z",
         Rows("Datetime,High,Low", [](std::size_t i, S h, S l) { return IsoDay(0) + "T10:" + Two(i) + ":00Z," + h + "," + l; })},
        {"date-time with fractions",
         Rows("Date,High,Low", [](std::size_t i, S h, S l) { return IsoDay(0) + " 10:00:" + Two(i) + ".25," + h + "," + l; })},
        {"minutes only", Rows("Date,High,Low", [](std::size_t i, S h, S l) { return IsoDay(0) + " 10:" + Two(i) + "," + h + "," + l; })},
        // Even rows in UTC+2, odd rows in UTC: the offsets, not the clock
        // times, put these in order.
        {"UTC offsets", Rows("Date,High,Low", [](std::size_t i, S h, S l) {
             // Both numbers are minutes of the day. Row 0 has utc 480 and clock 600, written
             // 10:00+02:00; row 1 has utc 490, written 08:10Z. By the clock that is nearly two
             // hours back, by the offsets ten minutes forward.
             const std::size_t utc = 8 * 60 + 10 * i;
             const std::size_t clock = utc + (i % 2 == 0 ? 120 : 0);
             return IsoDay(0) + "T" + Two(clock / 60) + ":" + Two(clock % 60) + (i % 2 == 0 ? "+02:00," : "Z,") + h + "," + l;
         })},
        {"US dates and times", Rows("Date,High,Low", [](std::size_t i, S h, S l) {
             // Ten rows fall on each of two days: row 9 is 11/5/2019 9:39 and row 10 is 11/6/2019
             // 9:30. Read day first, these are 11 May and 11 June, which also run forward, so the
             // order of the rows cannot settle the reading.
             return "11/" + std::to_string(5 + i / 10) + "/2019 9:" + Two(30 + i % 10) + "," + h + "," + l;
         })},
        {"US with AM/PM", Rows("Date,High,Low", [](std::size_t i, S h, S l) {
             // Row 9 is 11:09:00 AM and row 10 is 1:10:00 PM. If the PM were dropped, 1:10 would
             // come before 11:09 and the file would be refused as a step back.
             return "1/2/2024 " + std::to_string(i < 10 ? 11 : 1) + ":" + Two(i) + ":00 " + (i < 10 ? "AM," : "PM,") + h + "," + l;
         })},
        {"MetaTrader: dotted date, time column, tabs", Rows("<DATE>\t<TIME>\t<HIGH>\t<LOW>", [](std::size_t i, S h, S l) {
             // The bar's time is split over two columns, and the date alone is the same in all
             // twenty rows. Unless the two are joined, the second row would repeat the first.
             return "2024.01.02\t09:" + Two(i) + "\t" + h + "\t" + l;
         })},
        {"stooq: YYYYMMDD and HHMMSS", Rows("Date,Time,High,Low", [](std::size_t i, S h, S l) {
             // Neither field has separators: row 5 is 20240102 and 090500, read as five past nine.
             return "20240102,09" + Two(i) + "00," + h + "," + l;
         })},
        {"epoch seconds", Rows("time,high,low", [](std::size_t i, S h, S l) {
             // One minute apart from 2024-01-02 09:00 UTC, which is 1704186000 in seconds.
             return std::to_string(1704186000 + 60 * i) + "," + h + "," + l;
         })},
        {"epoch milliseconds", Rows("timestamp,high,low", [](std::size_t i, S h, S l) {
             // The same instants as the case in seconds, a thousand times larger: a minute is
             // 60000 here, and the thirteen digits tell the unit.
             return std::to_string(1704186000000 + 60000 * i) + "," + h + "," + l;
         })},
        {"--date-format", Rows("Date,High,Low", [](std::size_t i, S h, S l) { return Two(i + 1) + ".01.2024," + h + "," + l; }),
         "--date-format %d.%m.%Y"},
        // As above: the offsets, not the clock times, put these in order.
        {"--date-format with an offset", Rows("Date,High,Low", [](std::size_t i, S h, S l) {
             // The same minutes as in the ISO case with offsets, now read through %z from an
             // offset without a colon: row 0 is 10:00 +0200 and row 1 is 08:10 +0000.
             const std::size_t utc = 8 * 60 + 10 * i;
             const std::size_t clock = utc + (i % 2 == 0 ? 120 : 0);
             return "02.01.2024 " + Two(clock / 60) + ":" + Two(clock % 60) + (i % 2 == 0 ? " +0200," : " +0000,") + h + "," + l;
         }), "--date-format \"%d.%m.%Y %H:%M %z\""},
        {"--date-format with a 12-hour clock", Rows("Date,High,Low", [](std::size_t i, S h, S l) {
             // One format has to read both halves of the file: row 0 ends in "11:00am", lower case
             // and without a space, row 10 in "1:10 PM". The blank before %p therefore has to
             // match no space as well as one.
             return "02.01.2024 " + std::to_string(i < 10 ? 11 : 1) + ":" + Two(i) + (i < 10 ? "am," : " PM,") + h + "," + l;
         }), "--date-format \"%d.%m.%Y %I:%M %p\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The output is written with the input's delimiter, so Plotted has to split at the same
        // one. In these cases that is a tab where the text holds one, else a comma.
        const char delimiter = c.text.find('\t') != std::string::npos ? '\t' : ',';
        // Options go before the file. Without options the command only starts with an extra blank.
        const Outcome r = Host(c.args + " " + Quoted(Write("in.csv", c.text)));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // US dates of days 1-12 read either way, in order either way: a note
        // says how to read them day first; nothing else is said.
        const std::string note = std::string(c.what).rfind("US ", 0) == 0
                                     ? "plugin-host: note: " + (Dir() / "in.csv").string() +
                                           ": the dates read two ways, month first or day first"
                                     : std::string();
        // The case's label decides what is expected: a name that starts with "US " needs the note,
        // another name needs silence. Renaming a case can therefore change what it checks.
        if (note.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            // The message must start with the note, and a single line feed in it shows that no
            // second line follows.
            EXPECT_TRUE(r.err.rfind(note, 0) == 0 && std::count(r.err.begin(), r.err.end(), '\n') == 1) << r.err;
        }
        EXPECT_EQ(Plotted(r.out, delimiter), m_expected);
    }
}

// A year written with two digits is refused in every form, naming the
// --date-format that reads it; that format reads the file. %y puts 00-68 in
// 2000-2068 and 69-99 in 1969-1999.
TEST_F(InputTest, TwoDigitYears)
{
    using S = const std::string&;
    // The plain counterpart of Two: 2 stays "2", as dates such as 1/2/24 need it.
    const auto n = [](std::size_t v) { return std::to_string(v); };
    struct Case {
        std::string first; // the first row's date as written
        // Written as a command line takes it, with quotes where the format holds blanks. The same
        // string is looked for in the message and then given to the host, so the advice is tested
        // in the form the user would copy.
        std::string format;
        std::string text;
        // A --date-format for the first run, which must be refused even so; most cases give none.
        std::string given = {};
    };
    // Where days count up from i + 2 they run from 2 to 21, and from i + 1 they run from 1 to 20,
    // so each date exists in its month. Cases that stay on one day count minutes instead.
    const std::vector<Case> cases = {
        {"1/2/24", "%m/%d/%y", Rows("Date,High,Low", [&](std::size_t i, S h, S l) { return "1/" + n(i + 2) + "/24," + h + "," + l; })},
        {"12/1/99", "%m/%d/%y", Rows("Date,High,Low", [&](std::size_t i, S h, S l) { return "12/" + n(i + 1) + "/99," + h + "," + l; })},
        {"02-Jan-24", "%d-%b-%y", Rows("Date,High,Low", [](std::size_t i, S h, S l) { return Two(i + 2) + "-Jan-24," + h + "," + l; })},
        {"2 Jan 24", "\"%d %b %y\"", Rows("Date,High,Low", [&](std::size_t i, S h, S l) { return n(i + 2) + " Jan 24," + h + "," + l; })},
        {"Jan 2, 24", "\"%b %d, %y\"", Rows("Date,High,Low", [&](std::size_t i, S h, S l) { return "\"Jan " + n(i + 2) + ", 24\"," + h + "," + l; })},
        {"24.01.02", "%y.%m.%d", Rows("Date,High,Low", [](std::size_t i, S h, S l) { return "24.01." + Two(i + 2) + "," + h + "," + l; })},
        {"240102", "%y%m%d", Rows("Date,High,Low", [](std::size_t i, S h, S l) { return "2401" + Two(i + 2) + "," + h + "," + l; })},
        {"1/2/24 9:10", "\"%m/%d/%y %H:%M\"", Rows("Date,High,Low", [](std::size_t i, S h, S l) { return "1/2/24 9:" + Two(i + 10) + "," + h + "," + l; })},
        {"1/2/24 11:00:00 AM", "\"%m/%d/%y %I:%M:%S %p\"", Rows("Date,High,Low", [&](std::size_t i, S h, S l) {
             // Rows 0 to 9 are in the eleven o'clock hour AM and rows 10 to 19 in the one o'clock
             // hour PM, so the suggested format needs its %p to keep them in order.
             return "1/2/24 " + n(i < 10 ? 11 : 1) + ":" + Two(i) + ":00 " + (i < 10 ? "AM," : "PM,") + h + "," + l;
         })},
        {"1/2/24 09:00", "\"%m/%d/%y %H:%M\"", Rows("Date,Time,High,Low", [](std::size_t i, S h, S l) { return "1/2/24,09:" + Two(i) + "," + h + "," + l; })},
        // A given %Y reads one to four digits: the same refusal.
        {"1/2/24", "%m/%d/%y", Rows("Date,High,Low", [&](std::size_t i, S h, S l) { return "1/" + n(i + 2) + "/24," + h + "," + l; }),
         "--date-format %m/%d/%Y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first + (c.given.empty() ? "" : " with " + c.given));
        // Written once and read twice: first refused, then read with the format that the refusal
        // names.
        const fs::path in = Write("in.csv", c.text);
        const Outcome r = Host(c.given + " " + Quoted(in));
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("in.csv:2: the date '" + c.first + "' has a two-digit year"), std::string::npos) << r.err;
        // The blank after the format is part of the match, so a suggestion that merely starts with
        // the expected format does not pass.
        EXPECT_NE(r.err.find("give --date-format " + c.format + " "), std::string::npos) << r.err;
        // A refused file must leave no part of a result on the standard output.
        EXPECT_EQ(r.out, "");

        const Outcome read = Host("--date-format " + c.format + " " + Quoted(in));
        ASSERT_EQ(read.exitCode, 0) << read.err;
        // The values match the reference, so the suggested format not only gets the file accepted
        // but keeps its rows in order.
        EXPECT_EQ(Plotted(read.out), m_expected);
    }

    // The centuries %y gives: 99 then 00 run forward; 68 is 2068, 69 is
    // 1969, a step back, shown as the rows wrote them.
    const Outcome turn = Host("--date-format %m/%d/%y " + Quoted(Write("turn.csv", "Date,High,Low\n12/31/99,2,1\n1/1/00,2,1\n")));
    // 12/31/99 is 1999 and 1/1/00 is 2000, one day later. Had 99 been taken as 2099, the second
    // row would be a step back.
    EXPECT_EQ(turn.exitCode, 0) << turn.err;
    const Outcome pivot = Host("--date-format %m/%d/%y " + Quoted(Write("pivot.csv", "Date,High,Low\n12/30/68,2,1\n12/31/68,2,1\n1/1/69,2,1\n")));
    EXPECT_EQ(pivot.exitCode, 2);
    EXPECT_NE(pivot.err.find("pivot.csv:4: the time '1/1/69' is earlier than '12/31/68' on line 3"), std::string::npos)
        << pivot.err;
    // A year written with four digits is read as written.
    const Outcome four = Host(Quoted(Write("four.csv", "Date,High,Low\n1/2/2024,2,1\n1/3/2024,2,1\n")));
    EXPECT_EQ(four.exitCode, 0) << four.err;
}

// Newest first is computed oldest first and written back in the file's
// order; any other step back, or a repeated time, is refused.
TEST_F(InputTest, RowOrder)
{
    // Row k of this list stands on line k + 2 of a file, after the header. The line numbers in the
    // messages below follow from that.
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < m_bars.size(); ++i)
        rows.push_back(IsoDay(i) + "," + m_bars[i].high + "," + m_bars[i].low);
    // Puts one header over whatever rows a case supplies, so the cases differ in their rows alone.
    const auto file = [](std::vector<std::string> r) {
        std::string text = "Date,High,Low\n";
        for (const std::string& row : r)
            text += row + "\n";
        return text;
    };

    // A copy, since `rows` in its first order is still needed for the cases below.
    std::vector<std::string> reversed(rows.rbegin(), rows.rend());
    const Outcome newest = Host(Quoted(Write("newest.csv", file(reversed))));
    ASSERT_EQ(newest.exitCode, 0) << newest.err;
    // The file is accepted, but the host must say that it took the rows as newest first.
    EXPECT_NE(newest.err.find("newest.csv: the rows run newest first"), std::string::npos) << newest.err;
    std::vector<std::string> values = Plotted(newest.out);
    // The output keeps the file's order, newest first. Turned round, it must equal the column
    // computed from the oldest bar on; a study run in file order would give other stops.
    std::reverse(values.begin(), values.end());
    EXPECT_EQ(values, m_expected);
    // The ten characters after the header line are the first row's date, which must be that of bar
    // 19, 2000-01-20.
    EXPECT_EQ(newest.out.substr(newest.out.find('\n') + 1, 10), IsoDay(m_bars.size() - 1)); // file order kept

    struct Case {
        const char* what;
        std::vector<std::string> rows;
        std::string message;
    };
    std::vector<std::string> swapped = rows;
    std::swap(swapped[5], swapped[6]);
    std::vector<std::string> repeated = rows;
    repeated[8] = IsoDay(7) + ",2,1";
    std::vector<std::string> glitch = reversed;
    std::swap(glitch[10], glitch[11]);
    // The last three cases pair two spellings of one instant, 10:00+01:00 with 09:00Z for example.
    // The message then quotes the earlier row's text as well, since the two do not look alike.
    const std::vector<Case> cases = {
        {"a swapped pair", swapped, "bad.csv:8: the time '2000-01-06' is earlier than '2000-01-07' on line 7"},
        {"a repeated time", repeated, "bad.csv:10: the time '2000-01-08' repeats that of line 9;"},
        {"a step forward in a newest-first file", glitch, "bad.csv:13: the time '2000-01-10' is later than "
                                                          "'2000-01-09' on line 12 in a file whose rows run newest first"},
        {"one time in two forms", {"2024-01-02T10:00+01:00,2,1", "2024-01-02 09:00Z,2,1"},
         "bad.csv:3: the time '2024-01-02 09:00Z' repeats that of line 2 ('2024-01-02T10:00+01:00')"},
        {"12 PM is noon", {"1/2/2024 12:30:00 PM,2,1", "1/2/2024 12:30,2,1"},
         "bad.csv:3: the time '1/2/2024 12:30' repeats that of line 2 ('1/2/2024 12:30:00 PM')"},
        {"12 AM is midnight", {"1/2/2024 12:30 am,2,1", "2024-01-02 00:30,2,1"},
         "bad.csv:3: the time '2024-01-02 00:30' repeats that of line 2 ('1/2/2024 12:30 am')"},
    };
    // One path serves all cases. A refused file must not create it, and an output left by one case
    // would make the next ones fail too.
    const fs::path output = Dir() / "out.csv";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome r = Host(Quoted(Write("bad.csv", file(c.rows))) + " -o " + Quoted(output));
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // The error can come many rows into the file, yet no partly written output may remain.
        EXPECT_FALSE(fs::exists(output));
    }
}

// The shapes spreadsheets, data sites and platforms export.
TEST_F(InputTest, ExportShapes)
{
    using S = const std::string&;
    // Turns 101.50 into 101,50. It serves for the prices put into the file and for the values
    // expected back.
    const auto comma = [](std::string v) {
        std::replace(v.begin(), v.end(), '.', ',');
        return v;
    };
    // Replaces each line feed with `eol`, which makes the CRLF and CR-only files from text that
    // Rows wrote.
    const auto lf = [](std::string text, const std::string& eol) {
        std::string out;
        for (char c : text)
            out += c == '\n' ? eol : std::string(1, c);
        return out;
    };
    // Shared by the plain tab case and both UTF-16 cases, so those differ in their bytes and line
    // ends but not in their text.
    const std::string tabbed = Rows("Date\tHigh\tLow", [](std::size_t i, S h, S l) { return IsoDay(i) + "\t" + h + "\t" + l; });
    struct Case {
        const char* what;
        std::string text;
        std::string args;
        // Given by the case instead of searched for in the text, because a quoted header name here
        // holds a comma in a file split at semicolons.
        char delimiter;
        // Set where the output is expected to write its plotted values with a comma too.
        bool decimalComma;
    };
    const std::vector<Case> cases = {
        {"semicolons", Rows("Date;High;Low", [](std::size_t i, S h, S l) { return IsoDay(i) + ";" + h + ";" + l; }), "", ';', false},
        {"tabs", tabbed, "", '\t', false},
        {"pipes", Rows("Date|High|Low", [](std::size_t i, S h, S l) { return IsoDay(i) + "|" + h + "|" + l; }), "", '|', false},
        // Its times are taken by position: a date column of another name is
        // warned about.
        {"a quoted comma does not count", Rows("\"Date, UTC\";High;Low", [](std::size_t i, S h, S l) { return IsoDay(i) + ";" + h + ";" + l; }),
         "--column date=1", ';', false},
        {"decimal comma", Rows("Date;High;Low", [&](std::size_t i, S h, S l) { return IsoDay(i) + ";" + comma(h) + ";" + comma(l); }),
         "--decimal-comma", ';', true},
        {"UTF-16 little endian (Unicode text)", Utf16(tabbed, true), "", '\t', false},
        {"UTF-16 big endian", Utf16(lf(tabbed, "\r\n"), false), "", '\t', false},
        {"CR-only line ends", lf(Rows("Date,High,Low", [](std::size_t i, S h, S l) { return IsoDay(i) + "," + h + "," + l; }), "\r"),
         "", ',', false},
        {"an unreadable or empty Volume", Rows("Date,High,Low,Volume", [](std::size_t i, S h, S l) {
             // Rows go round an empty field, "n/a" and 1200. The study needs no volume, so the
             // unreadable ones must cause neither an error nor a warning.
             return IsoDay(i) + "," + h + "," + l + "," + (i % 3 == 0 ? "" : i % 3 == 1 ? "n/a" : "1200");
         }), "", ',', false},
        {"other columns the study does not read", Rows("Date,High,Low,Adj Close,Note", [](std::size_t i, S h, S l) {
             // A "null" in a column that is not read must not turn the row into one without
             // prices, and text in the last column must not disturb the value appended after it.
             return IsoDay(i) + "," + h + "," + l + ",null,x" + std::to_string(i);
         }), "", ',', false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome r = Host(c.args + " " + Quoted(Write("in.csv", c.text)));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Accepted is not enough: these shapes are ordinary, so nothing may be said about them.
        EXPECT_EQ(r.err, "");
        // CR-only line ends come back as they went in.
        std::string out = r.out;
        // True for the CR-only file alone. Its output must hold no line feed either; the CRs are
        // then turned into LFs because Plotted splits at LF.
        if (c.text.find('\n') == std::string::npos) {
            EXPECT_EQ(out.find('\n'), std::string::npos);
            std::replace(out.begin(), out.end(), '\r', '\n');
        }
        // A copy for this case, so that the decimal commas do not reach the reference that the
        // other cases compare with.
        std::vector<std::string> expected = m_expected;
        if (c.decimalComma)
            for (std::string& v : expected)
                v = comma(v);
        EXPECT_EQ(Plotted(out, c.delimiter), expected);
        // The header as the input wrote it, a quoted name in its quotes.
        EXPECT_EQ(r.out.substr(0, 5), c.text[0] == '"' ? "\"Date" : "Date" + std::string(1, c.delimiter));
    }
}

// Yahoo Finance writes "null" for days without data: those rows are not
// bars, keep their place in the output and are counted in one warning.
TEST_F(InputTest, RowsWithoutPrices)
{
    // Open repeats the low and close repeats the high, so both lie within the bar and bring no
    // warning of their own.
    const std::string text = Rows("Date,Open,High,Low,Close,Volume", [](std::size_t i, const std::string& h, const std::string& l) {
        return IsoDay(i) + "," + l + "," + h + "," + l + "," + h + ",100";
    });
    // Rows 3 and 7 of the file become days without data, between the bars.
    std::vector<std::string> lines;
    // After the split, lines[0] is the header and lines[1] to lines[20] are the bars.
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // The file is put together again line by line, so that the gap rows can go between chosen
    // bars.
    std::string withGaps = lines[0] + "\n";
    for (std::size_t i = 1; i < lines.size(); ++i) {
        withGaps += lines[i] + "\n";
        if (i == 2)
            withGaps += "2001-01-01,null,null,null,null,null\n";
        if (i == 6)
            withGaps += "2001-01-02,,,,,0\n";
    }
    // Dates after the walk's would be a step back: give the gap rows dates in between.
    withGaps.replace(withGaps.find("2001-01-01"), 10, IsoDay(1) + "T12:00");
    // Noon of the preceding bar's day lies between that bar and the next: 2000-01-06T12:00 comes
    // after the sixth bar and before the seventh, 2000-01-07. The 2001 dates are only marks to
    // find and replace.
    withGaps.replace(withGaps.find("2001-01-02"), 10, IsoDay(5) + "T12:00");
    const Outcome r = Host(Quoted(Write("gaps.csv", withGaps)));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The one warning names the line of the first such row and the count of both.
    EXPECT_NE(r.err.find("gaps.csv:4: 2 rows have no prices"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    std::vector<std::string> expected = m_expected;
    // The gaps keep their place with an empty value and leave the other stops as they were. The
    // second index counts the entry just inserted: the blank row comes after six bars and one gap,
    // at 7.
    expected.insert(expected.begin() + 2, "");
    expected.insert(expected.begin() + 7, "");
    EXPECT_EQ(Plotted(r.out), expected);

    // One missing price beside a present one is no gap but an error, since the bar cannot be used
    // or passed over without losing data.
    const Outcome partly = Host(Quoted(Write("partly.csv", "Date,High,Low\n2024-01-02,2,1\n2024-01-03,null,1\n")));
    EXPECT_EQ(partly.exitCode, 2);
    EXPECT_NE(partly.err.find("partly.csv:3: High 'null' is missing where the row has other prices"), std::string::npos)
        << partly.err;
}

// Each file here is refused, and the message has to show what was read (the names found, the
// delimiter used, the text of the field) together with the line. Nothing may reach the standard
// output.
TEST_F(InputTest, ErrorsSayWhatWasFound)
{
    struct Case {
        const char* what;
        std::string text;
        std::string args;
        // A part of the message, matched anywhere in it, so a case can leave out the end of a long
        // text.
        std::string message;
    };
    // The UTF-16 case gives its length of 8, since a string built from the bare literal would end
    // at its first zero byte. Its last unit is D800, the first half of a surrogate pair with
    // nothing after it. The epoch of 24 nines is larger than a 64-bit integer can hold.
    const std::vector<Case> cases = {
        {"wrong delimiter given", "Date;High;Low\n2024-01-02;2;1\n", "--delimiter ,",
         "bad.csv:1: no High column in the header; found one column: 'Date;High;Low' (read with delimiter ','; the "
         "header also holds ';': try --delimiter ';')"},
        {"no such column", "Date,Peak,Trough\n2024-01-02,2,1\n", "", "found 3 columns: 'Date', 'Peak', 'Trough' (read with delimiter ',')"},
        {"a date that cannot be read", "Date,High,Low\n2024-01-02,2,1\nyesterday,2,1\n", "",
         "bad.csv:3: cannot read the date 'yesterday' (give its form with --date-format)"},
        {"a date that does not exist", "Date,High,Low\n2024-02-30,2,1\n", "",
         "bad.csv:2: the date '2024-02-30' does not exist: February 2024 has 29 days"},
        {"an epoch past the year 9999", "time,High,Low\n1700000000,2,1\n999999999999999999999999,2,1\n", "",
         "bad.csv:3: cannot read the date '999999999999999999999999'"},
        {"a date not of the given form", "Date,High,Low\n2024-01-02,2,1\n", "--date-format %d.%m.%Y",
         "bad.csv:2: cannot read the date '2024-01-02' as %d.%m.%Y"},
        {"a decimal point with --decimal-comma", "High,Low\n2.5,1\n", "--decimal-comma",
         "bad.csv:2: High '2.5' is not a number with a decimal comma; it reads with a decimal point: leave out "
         "--decimal-comma: plugin-host "},
        {"decimal comma and a point that groups no three digits", "High;Low\n1.02,5;1\n", "--decimal-comma",
         "bad.csv:2: High '1.02,5' is not a number"},
        {"broken UTF-16", std::string("\xFF\xFEH\0i\0\x00\xD8", 8), "", "bad.csv:1: broken UTF-16 surrogate pair"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome r = Host(c.args + " " + Quoted(Write("bad.csv", c.text)));
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// Covers input that is read and computed but whose result may surprise: prices too fine for the
// study's tolerance, and parameters that stop the factor from growing or make it too large.
// Warnings leave the exit code at 0.
TEST_F(InputTest, WarningsWhereTheStudyWouldMislead)
{
    // Prices near 1e-5: bar ranges near the study's tolerance.
    std::string tiny = "High,Low\n";
    // Seventeen significant digits bring a double back exactly, so the scaled prices reach the
    // host unrounded. Two decimals would turn them all into 0.00.
    for (const auto& b : PriceWalk(200, 3)) {
        char row[64];
        std::snprintf(row, sizeof row, "%.17g,%.17g\n", b.high * 1e-7, b.low * 1e-7);
        tiny += row;
    }
    const Outcome r = Host(Quoted(Write("tiny.csv", tiny)));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.err.find(": the typical bar range, "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("comparison tolerance 1e-7"), std::string::npos) << r.err;

    // One file of ordinary prices serves all the parameter cases, so a warning there comes from
    // the parameters and not from the bars.
    const fs::path plain = Write("walk.csv", WalkCsv(30));
    struct Case {
        // Passed to the host as written. The same parameter can come by position, with a repeated
        // --param, or by name, and the cases try both ways and a mix of them.
        std::string params;
        std::string warning; // empty: none
    };
    // Each warning says what the value does.
    const std::string beyond = "each stop is projected beyond the trend's extreme, so it is held at the lower of the "
                               "last two lows (while short, the higher of the last two highs); a percent is given as "
                               "a fraction (";
    // Silent cases stand next to warned ones to mark the limits. A maximum equal to the
    // acceleration (0.2 and 0.2) is fine, while the nearest double below 0.2 warns; a maximum of 1
    // is fine and 2 warns. With 2 and 20 the host gives two warnings, so that command appears
    // twice, once for each.
    for (const Case& c : {Case{"", ""}, Case{"--param 0.03 --param 0.3", ""}, Case{"--param 0.1", ""},
                          Case{"--acceleration 0.03 --maximum 0.3", ""}, Case{"--af 0.03 --max-af 0.3", ""},
                          Case{"--param 0.03 --maximum 0.3", ""}, Case{"--maximum 0.3", ""},
                          Case{"--param 0", "--param 0: an acceleration of zero or below never moves the stop"},
                          Case{"--param -0.02", "--param -0.02: an acceleration of zero or below"},
                          Case{"--acceleration -0.02", "--acceleration -0.02: an acceleration of zero or below"},
                          Case{"--param 0.02 --param 0", "the maximum 0 is below the acceleration 0.02: the factor "
                                                         "stays at 0.02 on every bar, never growing"},
                          Case{"--param -1 --maximum 0", "--maximum 0: a maximum of zero or below never lets the "
                                                         "factor grow"},
                          Case{"--param 0.05 --param 0.01", "the maximum 0.01 is below the acceleration 0.05"},
                          Case{"--acceleration 0.05 --maximum 0.01", "the maximum 0.01 is below the acceleration 0.05"},
                          Case{"--param 0.3", "the maximum 0.2 (the default) is below the acceleration 0.3"},
                          Case{"--param 0.2 --param 0.2", ""}, Case{"--param 0.2", ""},
                          Case{"--param 0.2 --param 0.19999999999999998",
                               "the maximum 0.19999999999999998 is below the acceleration 0.2"},
                          // Percents taken for fractions.
                          Case{"--acceleration 2 --maximum 20",
                               "--acceleration 2: a factor of 2 from the first bar, above 1: " + beyond + "2% is 0.02)"},
                          Case{"--acceleration 2 --maximum 20",
                               "--maximum 20: the factor may grow to 20, above 1, and once past 1 " + beyond +
                                   "20% is 0.2)"},
                          Case{"--param 0.02 --param 20", "--param 20: the factor may grow to 20, above 1"},
                          Case{"--max-af 1", ""},
                          Case{"--acceleration 2 --maximum 2", "--maximum 2: the factor may grow to 2, above 1"},
                          // Small but normal: no warning that it acts as zero.
                          Case{"--param 1e-20", ""},
                          Case{"--param 0.02 --param 0.2 --param 5",
                               "3 values given with --param; the Parabolic SAR reads 2 (acceleration, then maximum)"}}) {
        SCOPED_TRACE(c.params);
        const Outcome p = Host(c.params + " " + Quoted(plain));
        EXPECT_EQ(p.exitCode, 0) << p.err;
        // An empty `warning` demands that nothing at all is written. Otherwise the text must
        // follow the warning prefix directly, so it has to be the start of a message.
        if (c.warning.empty())
            EXPECT_EQ(p.err, "");
        else
            EXPECT_NE(p.err.find("plugin-host: warning: " + c.warning), std::string::npos) << p.err;
    }
}

// A file whose time column has a name no role knows: the column is told by
// its values, with a note that names it, and the rows are read by their
// times (a newest-first file is computed oldest first, as with a Date
// column); the names vendors give a bar's time are known.
TEST_F(InputTest, TimesInAColumnOfAnotherName)
{
    // The dates run newest first on purpose. What the host says about their order shows whether it
    // took the first column as times, whatever that column is called.
    const std::string rows = "2024-01-04,11,12,10,11.5\n2024-01-03,10,11,9,10.5\n2024-01-02,9,10,8,9.5\n";
    struct Case {
        std::string header;
        // Also decides whether the "no column is named" text must appear or must be absent.
        std::string note; // empty: none, the name is known
    };
    // The first two names are recognised by the column's values and need a note; the other three
    // are known names and need none.
    for (const Case& c : {
             Case{"Day,Open,High,Low,Close", "no column is named as the bars' time; column 1 ('Day') reads as times "
                                             "('2024-01-04' in the first row) and is taken as them, as --column date=1 "
                                             "takes it"},
             Case{"Trading day,Open,High,Low,Close", "column 1 ('Trading day') reads as times"},
             Case{"Open time,Open,High,Low,Close", ""},
             Case{"Gmt time,Open,High,Low,Close", ""},
             Case{"Date time,Open,High,Low,Close", ""},
         }) {
        SCOPED_TRACE(c.header);
        const fs::path file = Write("named.csv", c.header + "\n" + rows);
        // An empty mode leaves the host at its default, where this file can be read whole and
        // turned round.
        for (const char* mode : {"", "--mode live "}) {
            SCOPED_TRACE(mode);
            const Outcome r = Host(mode + Quoted(file));
            // Checks both directions at once: the note has to be there for an unknown name and
            // missing for a known one. The search for c.note further down finds an empty string at
            // once and so proves nothing for the known names.
            EXPECT_EQ(r.err.find("no column is named") != std::string::npos, !c.note.empty()) << r.err;
            if (!c.note.empty()) {
                EXPECT_NE(r.err.find("note: " + file.string() + ": "), std::string::npos) << r.err;
            }
            EXPECT_NE(r.err.find(c.note), std::string::npos) << r.err;
            if (*mode == '\0') {
                EXPECT_EQ(r.exitCode, 0) << r.err;
                // This message can come only if the dates were read as times, which makes it the
                // proof that the column was used.
                EXPECT_NE(r.err.find("the rows run newest first"), std::string::npos) << r.err;
            } else {
                // The refusal shows the same in live mode: the rows were compared by time and
                // found to run backwards.
                EXPECT_EQ(r.exitCode, 2) << r.err; // live reads oldest first only
                EXPECT_NE(r.err.find("rows that run newest first can only be read whole"), std::string::npos) << r.err;
            }
        }
    }
    // A file that has no times at all is read in its order without a word.
    const Outcome plain = Host(Quoted(Write("untimed.csv", "Open,High,Low,Close\n12,12,10,11\n11,11,9,10\n")));
    // With no column that reads as times, the rows are taken in file order, and the host neither
    // notes nor warns about it.
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_EQ(plain.err, "");
}

// The chart is finite and small for any prices: flat, one ulp wide, tiny,
// huge, negative.
TEST_F(InputTest, ChartForAnyRange)
{
    // Each string is a whole set of rows at some edge of a double: two neighbouring values, zero
    // height, the smallest positive number, the largest one. From the largest to its negative the
    // height is past what a double can hold, so a plain high minus low would be infinite.
    for (const std::string& rows : {std::string("0.30000000000000004,0.3\n"), std::string("0,0\n"), std::string("5,5\n5,5\n"),
                                    std::string("1e-300,1e-300\n2e-300,1e-300\n"), std::string("4.9e-324,0\n"),
                                    std::string("1.7976931348623157e308,1.7976931348623157e308\n"),
                                    std::string("1.7976931348623157e308,-1.7976931348623157e308\n"),
                                    std::string("-5,-7\n-6,-9\n"), std::string("1e15,1e15\n1.0000000000000002e15,1e15\n")}) {
        SCOPED_TRACE(rows);
        const fs::path chart = Dir() / "chart.svg";
        // The path is the same for each set of rows. Without the removal, a run that wrote no
        // chart would be judged by the chart of the run before.
        fs::remove(chart);
        const Outcome r = Host(Quoted(Write("in.csv", "High,Low\n" + rows)) + " --svg " + Quoted(chart));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string svg = Slurp(chart);
        // A bound on the size catches an axis that draws far too many ticks when its step is tiny
        // beside the range.
        EXPECT_LT(svg.size(), 200000u);
        // Searches the whole text, not just the numbers, so these letters may not occur in a word
        // or a name of the chart either.
        EXPECT_EQ(svg.find("nan"), std::string::npos);
        EXPECT_EQ(svg.find("inf"), std::string::npos);
        // The price labels are distinct.
        std::vector<std::string> labels;
        // If the group is missing, both positions are npos, the loop does not run and the count of
        // labels below fails with the chart printed.
        const std::size_t group = svg.find("<g class=\"price-axis\"");
        // The group ends at the first closing tag after its start, so the price axis must hold no
        // group of its own.
        const std::size_t groupEnd = svg.find("</g>", group);
        // Steps from one text element to the next. When none is left, find gives npos, which is
        // not below groupEnd, and the loop ends.
        for (std::size_t at = svg.find("<text", group); at < groupEnd; at = svg.find("<text", at + 1)) {
            // The label lies between the end of the opening tag and the closing tag, whatever
            // attributes the element has.
            const std::size_t open = svg.find('>', at) + 1;
            labels.push_back(svg.substr(open, svg.find("</text>", open) - open));
        }
        // One label alone could not show a scale, and it would pass the check for distinct labels
        // without testing anything.
        ASSERT_GE(labels.size(), 2u) << svg;
        std::vector<std::string> unique = labels;
        std::sort(unique.begin(), unique.end());
        // std::unique finds equal neighbours only, hence the sort before it. If it returns the
        // end, no label occurs twice, so the labels have enough digits even for a range one ulp
        // wide.
        EXPECT_EQ(std::unique(unique.begin(), unique.end()), unique.end()) << ::testing::PrintToString(labels);
    }
}

// Each form of time gives the exact instant: a second row of the same
// instant in another form is refused as a repeat (to the microsecond).
TEST_F(InputTest, EachTimeFormGivesItsInstant)
{
    struct Case {
        const char* what;
        std::string first;
        std::string second;
    };
    // The second time is the plainly written one and the first is the form under test. 03:30-05:30
    // is 09:00 UTC because a negative offset is added: 3:30 and 5:30. A minus applied to the hours
    // alone would give 08:00, and the second row would be later instead of a repeat.
    const std::vector<Case> cases = {
        {"negative offset", "2024-01-02T04:00-05:00", "2024-01-02 09:00Z"},
        {"negative offset with seconds", "2024-01-02 04:00:30 -0500", "2024-01-02 09:00:30"},
        {"negative half-hour offset", "2024-01-02T03:30-05:30", "2024-01-02 09:00"},
        {"negative offset with fractional seconds", "2024-01-02 04:00:00.5-05:00", "2024-01-02T09:00:00.5Z"},
        {"negative offset, fractions against a positive one", "2024-01-02 04:00:00.25-05:00",
         "2024-01-02 10:00:00.25+01:00"},
        {"hour-only offset", "2024-01-02T10:00+01", "2024-01-02 09:00Z"},
        {"negative hour-only offset", "2024-01-02 06:00:00-03", "2024-01-02 09:00"},
        {"day-month name-year with dashes", "02-Jan-2024", "2024-01-02"},
        {"day month name year", "02 Jan 2024 09:30", "2024-01-02 09:30"},
        {"month name day, year", "Jan 2, 2024", "2024-01-02"},
        {"lower-case pm", "1/2/2024 1:30 pm", "2024-01-02 13:30"},
        {"upper-case PM with seconds", "1/2/2024 11:59:59 PM", "2024-01-02 23:59:59"},
        {"nine-digit epoch seconds", "999999999", "2001-09-09 01:46:39"},
        {"the earliest nine-digit epoch", "100000000", "1973-03-03 09:46:40"},
        {"twelve-digit epoch milliseconds", "999999999000", "2001-09-09 01:46:39"},
        {"thirteen-digit epoch milliseconds", "1704186000000", "2024-01-02 09:00"},
        {"ten-digit epoch seconds with a fraction", "1704186000.5", "2024-01-02 09:00:00.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both times are quoted because a form such as Jan 2, 2024 holds a comma. The message
        // shows them without the quotes.
        const Outcome r = Host(Quoted(Write("bad.csv", "Date,High,Low\n\"" + c.first + "\",2,1\n\"" + c.second + "\",2,1\n")));
        EXPECT_EQ(r.exitCode, 2) << r.out;
        // Only an exact match gives this message. A first time read too early would let the file
        // pass, and one read too late would be reported as a step back.
        EXPECT_NE(r.err.find("bad.csv:3: the time '" + c.second + "' repeats that of line 2 ('" + c.first + "')"),
                  std::string::npos)
            << r.err;
    }
}

// The markers of a row without data, in any case (Yahoo's null, R's and
// pandas' NA and NaN, a spreadsheet's #N/A, a site's dash); a price beside
// them is still an error.
TEST_F(InputTest, MissingPriceMarkers)
{
    // Covers upper and lower case, an empty field, a blank and a marker with blanks around it.
    for (const std::string& marker : {std::string("null"), std::string("NULL"), std::string("Null"), std::string(""),
                                      std::string(" "), std::string(" null "), std::string("NA"), std::string("#N/A"),
                                      std::string("NaN"), std::string("-"), std::string("n/a")}) {
        // The quotes make the empty and the blank marker visible when a case fails.
        SCOPED_TRACE("'" + marker + "'");
        // The marker stands in both price columns, between two real bars, so the row has no price
        // at all and its place in the output can be seen.
        const Outcome r = Host(Quoted(Write("in.csv", "Date,High,Low\n2024-01-02,2,1\n2024-01-03," + marker + "," +
                                                          marker + "\n2024-01-04,3,2\n")));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find("in.csv:3: 1 row has no prices"), std::string::npos) << r.err;
        // The middle row stays with an empty value, and both bars around it are plotted.
        EXPECT_EQ(Plotted(r.out), (std::vector<std::string>{"1", "", "1"}));
    }
    const Outcome partly = Host(Quoted(Write("partly.csv", "Date,High,Low\n2024-01-02,2,1\n2024-01-03,NULL,1\n")));
    // With a low of 1 beside it, the same marker is an error.
    EXPECT_EQ(partly.exitCode, 2);
    EXPECT_NE(partly.err.find("partly.csv:3: High 'NULL' is missing"), std::string::npos) << partly.err;
}

// With --decimal-comma a point groups thousands: "15.234" is 15234, never
// fifteen and a fraction, nor fifteen; what no grouping makes is refused,
// never read in part.
TEST_F(InputTest, DecimalCommaTakesAPointForGrouping)
{
    struct Case {
        std::string low;
        // Written with a decimal comma and no grouping, as the host prints it.
        std::string stop; // the first bar's stop is its low; empty: refused
    };
    // A point counts as grouping where exactly three digits follow it: 15.234,5 is 15234.5, while
    // 15.5 and 1.2345 are refused. With a comma, 15,234 is a fraction and stays one.
    for (const Case& c : {Case{"15.234", "15234"}, Case{"15.234,5", "15234,5"}, Case{"1.002,5", "1002,5"},
                          Case{"15,234", "15,234"}, Case{"15", "15"}, Case{"15.5", ""}, Case{"1.2345", ""},
                          Case{".5", ""}, Case{"2.", ""}}) {
        SCOPED_TRACE(c.low);
        // The file has a single bar, so its stop is its low and shows directly how the low was
        // read. The high is 99999 under the same rule, above each low used here.
        const Outcome r = Host("--decimal-comma " + Quoted(Write("in.csv", "High;Low\n99.999;" + c.low + "\n")));
        if (c.stop.empty()) {
            EXPECT_EQ(r.exitCode, 2);
            EXPECT_NE(r.err.find("in.csv:2: Low '" + c.low + "' is not a number"), std::string::npos) << r.err;
            EXPECT_EQ(r.out, "");
            // A refused case has no output to compare.
            continue;
        }
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The whole output is compared: the input's fields come back as they were written, with
        // their grouping points, and the new column alone drops them.
        EXPECT_EQ(r.out, "High;Low;ParCl\n99.999;" + c.low + ";" + c.stop + "\n");
    }
}

// Line numbers in messages are the file's own lines, in batch and live
// alike: blank lines and line breaks inside quoted fields count.
TEST_F(InputTest, MessagesNameTheRightLines)
{
    struct Case {
        const char* what;
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"a step back after blank lines", "Date,High,Low\n2024-01-02,2,1\n2024-01-03,2,1\n\n\n2024-01-01,2,1\n",
         "bad.csv:6: the time '2024-01-01' is earlier than '2024-01-03' on line 3"},
        {"a step back after blank CRLF lines", "Date,High,Low\r\n2024-01-02,2,1\r\n\r\n2024-01-03,2,1\r\n \r\n2024-01-01,2,1\r\n",
         "bad.csv:6: the time '2024-01-01' is earlier than '2024-01-03' on line 4"},
        {"a bad number after a quoted CRLF", "Date,High,Low,Note\r\n2024-01-02,2,1,\"a\r\nb\"\r\n2024-01-03,x,1,c\r\n",
         "bad.csv:4: High 'x' is not a number"},
        {"a bad number after a quoted LF", "Date,High,Low,Note\n2024-01-02,2,1,\"a\nb\"\n2024-01-03,x,1,c\n",
         "bad.csv:4: High 'x' is not a number"},
        {"a bad number after a quoted lone CR", "Date,High,Low,Note\n2024-01-02,2,1,\"a\rb\"\n2024-01-03,x,1,c\n",
         "bad.csv:4: High 'x' is not a number"},
        {"a bad number after two quoted CRLFs", "Date,High,Low,Note\r\n2024-01-02,2,1,\"a\r\n\r\nb\"\r\n2024-01-03,x,1,c\r\n",
         "bad.csv:5: High 'x' is not a number"},
        {"a step back after a quoted CRLF", "Date,High,Low,Note\r\n2024-01-02,2,1,\"a\r\nb\"\r\n2024-01-03,2,1,c\r\n2024-01-01,2,1,d\r\n",
         "bad.csv:5: the time '2024-01-01' is earlier than '2024-01-03' on line 4"},
    };
    for (const Case& c : cases) {
        // Both modes must give the same number for the same file.
        for (const std::string mode : {"batch", "live"}) {
            SCOPED_TRACE(std::string(c.what) + ", " + mode);
            const Outcome r = Host("--mode " + mode + " " + Quoted(Write("bad.csv", c.text)));
            EXPECT_EQ(r.exitCode, 2);
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        }
    }
}

// UTF-16 text in every plane becomes the same characters in UTF-8.
TEST_F(InputTest, Utf16OutsideTheBasicPlane)
{
    struct Case {
        const char* what;
        // As UTF-16 units: a character past the basic plane is already two units here, U+1F600
        // being D83D and DE00.
        std::u16string units;
        std::string utf8;
    };
    // The results take two, three and four bytes in UTF-8, so each length of a non-ASCII character
    // is met.
    const std::vector<Case> cases = {
        {"two-byte UTF-8", u"\u00e9", "\xC3\xA9"},
        {"three-byte UTF-8", u"\u20ac", "\xE2\x82\xAC"},
        {"an emoji (a surrogate pair)", u"\U0001F600", "\xF0\x9F\x98\x80"},
        {"the last code point", u"\U0010FFFD", "\xF4\x8F\xBF\xBD"},
        {"the first code point past the basic plane", u"\U00010000", "\xF0\x90\x80\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Letters on both sides of the character show that decoding it neither takes nor adds a
        // unit.
        const std::u16string text = u"High,Low,Note\n2,1,a" + c.units + u"b\n";
        for (const bool little : {true, false}) {
            std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
            for (const char16_t u : text) {
                // Each unit is split into its two bytes, both of which can matter: 20AC gives AC
                // and 20. The byte order changes within a unit, while the two halves of a
                // surrogate pair keep their order.
                const char lo = static_cast<char>(u & 0xFF);
                const char hi = static_cast<char>(u >> 8);
                bytes += little ? lo : hi;
                bytes += little ? hi : lo;
            }
            const Outcome r = Host(Quoted(Write("in.csv", bytes)));
            ASSERT_EQ(r.exitCode, 0) << r.err;
            // Both byte orders must give this same UTF-8 text, with no byte order mark in front.
            EXPECT_EQ(r.out, "High,Low,Note,ParCl\n2,1,a" + c.utf8 + "b,1\n");
        }
    }
}

// A header that holds as many of two delimiters takes the earlier of
// comma, semicolon, tab, pipe.
TEST_F(InputTest, DelimiterTies)
{
    struct Case {
        const char* what;
        std::string text;
        // Empty marks the case that the host must refuse.
        std::string firstRow;
    };
    // The first header holds two commas and two semicolons, and the row comes back with a comma
    // before the plotted 1, so commas won. Split at semicolons, the header would have had no High
    // column.
    const std::vector<Case> cases = {
        {"comma and semicolon", "High,Low,A;B;C\n2,1,x;y;z\n", "2,1,x;y;z,1"},
        {"semicolon and tab", "High;Low;A\tB\tC\n2;1;x\ty\tz\n", "2;1;x\ty\tz;1"},
        {"tab and pipe", "High\tLow\tA|B|C\n2\t1\tx|y|z\n", "2\t1\tx|y|z\t1"},
        {"comma and pipe", "High,Low|x\n2,1|y\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome r = Host(Quoted(Write("in.csv", c.text)));
        if (c.firstRow.empty()) {
            // Read with commas: "Low|x" is no Low column.
            EXPECT_EQ(r.exitCode, 2);
            // The message names the delimiter used, which shows that the comma won the tie even
            // though the file could not be plotted.
            EXPECT_NE(r.err.find("(read with delimiter ','"), std::string::npos) << r.err;
            continue;
        }
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::size_t first = r.out.find('\n') + 1;
        // Cuts out the line after the header. Its last delimiter is the one the host chose for its
        // own column.
        EXPECT_EQ(r.out.substr(first, r.out.find('\n', first) - first), c.firstRow) << r.out;
    }
}

// Times before the serial days' epoch (1899-12-30, day 0) are times like
// any other, the first row's included.
TEST_F(InputTest, TimesBeforeTheSerialEpoch)
{
    struct Case {
        const char* what;
        std::string text;
    };
    // Day counts here are negative, or pass from -1 through 0 to 1. A reader that took zero or a
    // negative count for "no time" would fail on these rows.
    const std::vector<Case> cases = {
        {"1850", "Date,High,Low\n1850-01-02,2,1\n1850-01-03,3,2\n1850-01-04,4,3\n"},
        {"across the epoch", "Date,High,Low\n1899-12-29,2,1\n1899-12-30,3,2\n1899-12-31,4,3\n"},
        {"year 1", "Date,High,Low\n0001-01-01,2,1\n0001-01-02,3,2\n0001-01-03,4,3\n"},
    };
    for (const Case& c : cases) {
        // The same prices without dates, so the times may not change the plotted values.
        const Outcome reference = Host(Quoted(Write("undated.csv", "High,Low\n2,1\n3,2\n4,3\n")));
        for (const std::string mode : {"batch", "live"}) {
            SCOPED_TRACE(std::string(c.what) + ", " + mode);
            const Outcome r = Host("--mode " + mode + " " + Quoted(Write("in.csv", c.text)));
            ASSERT_EQ(r.exitCode, 0) << r.err;
            // Silence also shows that the first row was not taken for a step back from some
            // starting value.
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(Plotted(r.out), Plotted(reference.out));
        }
    }
}

// Every warning names the file it is about, the count of rows past the
// first twenty and the too-fine-prices warning too, whose range reads as
// people write it (not 7.000000000000001e-07), in both modes.
TEST_F(InputTest, WarningsNameTheirFile)
{
    // An open of 5 lies above the high of 2, so each of the thirty rows calls for a warning.
    std::string outside = "Date,Open,High,Low\n";
    std::string fine = "Date,High,Low\n";
    for (std::size_t i = 0; i < 30; ++i) {
        outside += IsoDay(i) + ",5,2,1\n";
        // High and low are 7e-7 apart in each row, well under the limit of 1e-5, while the prices
        // themselves look ordinary.
        fine += IsoDay(i) + (i % 2 == 0 ? ",1.0000017,1.0000010\n" : ",1.0000019,1.0000012\n");
    }
    const fs::path outsideFile = Write("outside.csv", outside);
    const fs::path fineFile = Write("fine.csv", fine);
    for (const std::string mode : {"", "--mode live "}) {
        SCOPED_TRACE(mode);
        const Outcome many = Host(mode + Quoted(outsideFile));
        ASSERT_EQ(many.exitCode, 0) << many.err;
        // A copy without CRs, so that the line feeds in the text searched for match on each
        // platform.
        std::string err = many.err; // with LF line ends (Windows writes CRLF)
        err.erase(std::remove(err.begin(), err.end(), '\r'), err.end());
        // Twenty of the thirty rows are named one by one and ten are left for this line. The line
        // feeds at both ends require a whole line that is not the first.
        EXPECT_NE(err.find("\nplugin-host: warning: " + Native(outsideFile) + ": 10 more such rows\n"),
                  std::string::npos)
            << many.err;
        const Outcome tiny = Host(mode + Quoted(fineFile));
        ASSERT_EQ(tiny.exitCode, 0) << tiny.err;
        // The two-digit difference has to be printed as 7e-7, not with the digits that the
        // subtraction of doubles leaves behind.
        EXPECT_NE(tiny.err.find("plugin-host: warning: " + Native(fineFile) +
                                ": the typical bar range, 7e-7, is close to the study's fixed comparison tolerance "
                                "1e-7: "),
                  std::string::npos)
            << tiny.err;
        // Goes through both messages line by line; each line must start with the warning prefix
        // and one of the two paths. rfind with position 0 tests for a start, so a path further
        // along does not count.
        for (const Outcome* r : {&many, &tiny}) {
            std::istringstream lines(r->err);
            for (std::string line; std::getline(lines, line);)
                EXPECT_TRUE(line.rfind("plugin-host: warning: " + Native(outsideFile) + ":", 0) == 0 ||
                            line.rfind("plugin-host: warning: " + Native(fineFile) + ":", 0) == 0)
                    << line;
        }
    }
}

// The too-fine-prices warning comes for a typical bar range below a hundred
// times the study's tolerance (1e-5), and only then.
TEST_F(InputTest, ToleranceWarningThreshold)
{
    struct Case {
        double range;
        bool warned;
    };
    // The cases close in on 1e-5 from both sides, 9.9e-6 below and 1.01e-5 above. None sits on the
    // limit itself, where the rounding of low + range would settle the result.
    for (const Case& c : {Case{9.9e-6, true}, Case{9e-6, true}, Case{5e-6, true}, Case{1.01e-5, false}, Case{1.1e-5, false},
                          Case{2e-5, false}}) {
        SCOPED_TRACE(c.range);
        std::string text = "High,Low\n";
        for (const auto& b : PriceWalk(50, 3)) {
            char row[80];
            // The high is made from the low, so each bar has the same range and the typical one is
            // that range, whichever way it is worked out. The low is scaled down to keep the range
            // well above the rounding of the price.
            const double low = b.low * 1e-3;
            std::snprintf(row, sizeof row, "%.17g,%.17g\n", low + c.range, low);
            text += row;
        }
        const Outcome r = Host(Quoted(Write("fine.csv", text)));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err.find(": the typical bar range, ") != std::string::npos, c.warned) << r.err;
    }
}

} // namespace

#if defined(__linux__)
// A file large enough to be read on several cores gives what it gives read
// on one (taskset -c 0 leaves plugin-host one core, so one reader): the same
// output and the same warnings; and an error late in it names its line.
TEST_F(RunnerTest, ALargeFileReadsOnSeveralCoresAsOnOne)
{
    // Without a working taskset there is no way here to hold the host to one core, so the test is
    // skipped rather than failed.
    if (std::system("taskset -c 0 true > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no taskset";
    const auto bars = PriceWalk(120000, 99);
    std::string text = "Date,Open,High,Low,Close\r\n";
    for (std::size_t i = 0; i < bars.size(); ++i) {
        char row[128];
        // One bar a minute, 1440 to a day. A year is counted as 12 months of 28 days, 336 in all,
        // so that each date exists: the last bar, 119999, is on day 83 and is written 2000-03-28
        // 07:59.
        const std::size_t day = i / 1440;
        std::snprintf(row, sizeof row, "%04zu-%02zu-%02zu %02zu:%02zu,%.4f,%.4f,%.4f,%.4f\r\n", 2000 + day / 336,
                      1 + day % 336 / 28, 1 + day % 28, i % 1440 / 60, i % 60,
                      i % 5000 == 7 ? bars[i].high + 1 : bars[i].low, bars[i].high, bars[i].low, bars[i].high);
        // Bars 11, 30011, 60011 and 90011 keep their first 17 characters, the time and its comma,
        // and lose their prices. A blank line follows each, so later line numbers are right only
        // if blank lines are counted as well.
        text += i % 30000 == 11 ? std::string(row, 17) + ",,,\r\n\r\n" : std::string(row);
    }
    // Guards the premise of the test: a file under 4 MiB might be read by one reader in both runs,
    // and the comparison would show nothing.
    ASSERT_GT(text.size(), std::size_t{4} << 20);
    // Builds its own command because taskset has to stand in front of the host. Both results go to
    // files and are read back before the next run writes over them.
    const auto run = [&](const std::string& prefix, const fs::path& input) {
        const fs::path out = Dir() / "out.csv";
        const fs::path err = Dir() / "err.txt";
        const std::string command = prefix + Quoted(SAR_PLUGIN_HOST) + " " + Quoted(input) + " -o " + Quoted(out) +
                                    " 2> " + Quoted(err);
        const int status = std::system(command.c_str());
        // A run that ended by a signal has no exit code and is reported as -1, so it cannot pass
        // for success.
        return Outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err)};
    };
    const fs::path clean = Write("large.csv", text);
    const Outcome many = run("", clean);
    ASSERT_EQ(many.exitCode, 0) << many.err;
    const Outcome one = run("taskset -c 0 ", clean);
    ASSERT_EQ(one.exitCode, 0) << one.err;
    // Compared byte for byte, so a row lost, doubled or out of place where two readers meet would
    // show.
    EXPECT_EQ(many.out, one.out);
    // The warnings must agree in text, order and line numbers too, not just in their count.
    EXPECT_EQ(many.err, one.err);
    EXPECT_NE(many.err.find("large.csv:9: Open"), std::string::npos) << many.err;
    EXPECT_NE(many.err.find("large.csv:13: 4 rows have no prices"), std::string::npos) << many.err;

    // A step back in time late in the file, then a bad number later still:
    // the step is the error.
    const std::size_t late = text.rfind("\r\n", text.size() - 5000) + 2;
    std::string broken = text.substr(0, late) + "2000-01-01 00:00,1,2,1,2\r\n" + text.substr(late);
    // The damaged character is 30 from the end, thousands after the inserted row. A reader that
    // starts further on may meet it first, yet the earlier error must be the one reported.
    broken.replace(broken.size() - 30, 1, "x");
    const auto before = static_cast<std::ptrdiff_t>(late);
    // Line feeds before the inserted row, plus one, give its line number, blank lines included.
    const std::size_t line = static_cast<std::size_t>(std::count(broken.begin(), broken.begin() + before, '\n')) + 1;
    const fs::path bad = Write("broken.csv", broken);
    const Outcome manyBad = run("", bad);
    const Outcome oneBad = run("taskset -c 0 ", bad);
    EXPECT_EQ(manyBad.exitCode, 2);
    // The same single error whichever number of readers found it.
    EXPECT_EQ(manyBad.err, oneBad.err);
    EXPECT_NE(manyBad.err.find("broken.csv:" + std::to_string(line) + ": the time '2000-01-01 00:00' is earlier"),
              std::string::npos)
        << manyBad.err;
}
#endif
