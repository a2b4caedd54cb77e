// The rules of a row, called directly: what RowReader takes from a row's
// fields (the numbers, the missing prices, the checks of High and Low), the
// time order, the choice of a symbol, the missing rows' warning, the cap on
// the warnings about single rows, and the errors at the end of the input.

#include "tests/unit/input/PriceText.h"

#include "runner/input/rows/RowRules.h"
#include "runner/text/Error.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using price_text::Named;
using price_text::PriceText;

// Cases fill this by position, so one that sets only the options or the delimiter still has to
// write out the four prices and the warning before it; hence the runs of 0, 0, 0, 0, "" in rows
// that expect an error. Such rows never have their prices compared.
struct RowCase {
    const char* what;
    std::string text; // the header (or none), then the row the case reads
    std::string error; // part of the input error; empty: the row reads
    double open = 0, high = 0, low = 0, close = 0;
    std::string warning = {}; // part of the one warning; empty: none
    PriceTableOptions options = {};
    char delimiter = ',';
};

// Reads the last row of `c.text` after its layout; the error's text, empty
// when the row reads. The row's symbol views the text, gone once this
// returns: it is copied to `symbol`.
std::string ReadLastRow(const RowCase& c, PriceRow& row, std::vector<std::string>& warnings, std::string* symbol = nullptr)
{
    // The text has to live as long as the layout, the reader and the fields are in use, since the
    // fields taken from it are views.
    PriceText text(c.text, c.options, c.delimiter);
    std::string error;
    const auto layout = text.Layout(&error);
    // The prefix sets a layout that could not be made apart from a row that was refused. A case
    // that expects its row to read then fails with a message telling which step went wrong.
    if (!layout)
        return "layout: " + error;
    // One reader takes the rows in order, so what an earlier row showed, such as its decimal mark
    // or the usual order of a headerless file, is known when the last one is read.
    RowReader reader(*layout, c.options);
    std::vector<std::string_view> fields;
    std::size_t line = 0;
    try {
        while (text.Next(fields, line)) {
            // Each pass replaces the whole row, so the caller ends up with the last one, while the
            // warnings of all rows gather in one list. When Read throws, the row keeps what it
            // held before, which is why callers look at it only after an empty error.
            row = reader.Read(fields, line, warnings);
            // The copy has to come before the view is cleared on the next step.
            if (symbol != nullptr)
                *symbol = row.symbol;
            // The caller's row outlives the text, so it must not carry a view into it; a caller
            // that wants the symbol passes a string for it.
            row.symbol = {};
        }
    } catch (const Error& e) {
        return e.what();
    }
    return {};
}

TEST(RowReader, PricesAndTheirChecks)
{
    const std::string h = "Date,Open,High,Low,Close\n";
    // An impossible range (High below Low) is an error, while an Open or Close outside the range
    // is only a warning and the bar is kept as written. Without those two columns both become the
    // midpoint, (12 + 9) / 2 = 10.5. The long field has 42 characters, of which the message shows
    // the first 40 and three dots.
    const std::vector<RowCase> cases = {
        {"plain", h + "2024-01-02,10,12,9,11", "", 10, 12, 9, 11},
        {"fields trimmed", h + "2024-01-02, 10 ,12 , 9, 11", "", 10, 12, 9, 11},
        {"High equal to Low", h + "2024-01-02,10,10,10,10", "", 10, 10, 10, 10},
        {"High below Low", h + "2024-01-02,10,9,12,11", "t.csv:2: High 9 is below Low 12"},
        {"High just below Low", h + "2024-01-02,10,9.999,10,10", "High 9.999 is below Low 10"},
        {"Open at High, Close at Low", h + "2024-01-02,12,12,9,9", "", 12, 12, 9, 9},
        {"Open above High", h + "2024-01-02,12.5,12,9,11", "", 12.5, 12, 9, 11,
         "t.csv:2: Open 12.5 lies outside High-Low 9..12 (the study reads only High and Low)"},
        {"Open below Low", h + "2024-01-02,8.5,12,9,11", "", 8.5, 12, 9, 11, "Open 8.5 lies outside High-Low 9..12"},
        {"Close above High", h + "2024-01-02,10,12,9,12.5", "", 10, 12, 9, 12.5, "Close 12.5 lies outside High-Low 9..12"},
        {"Close below Low", h + "2024-01-02,10,12,9,8.5", "", 10, 12, 9, 8.5, "Close 8.5 lies outside High-Low 9..12"},
        {"no Open or Close: both the midpoint", "Date,High,Low\n2024-01-02,12,9", "", 10.5, 12, 9, 10.5},
        {"a price missing among others", h + "2024-01-02,10,,9,11",
         "t.csv:2: High '' is missing where the row has other prices"},
        {"null among others", h + "2024-01-02,10,12,null,11", "Low 'null' is missing where the row has other prices"},
        {"the last price missing", h + "2024-01-02,10,12,9,", "Close '' is missing where the row has other prices"},
        {"not a number", h + "2024-01-02,10,abc,9,11", "t.csv:2: High 'abc' is not a number"},
        {"a plus sign", h + "2024-01-02,10,+12,9,11", "", 10, 12, 9, 11},
        {"a sign the reader does not take", h + "2024-01-02,10,++12,9,11", "High '++12' is not a number"},
        {"a number and more", h + "2024-01-02,10,12x,9,11", "High '12x' is not a number"},
        {"past a double's range", h + "2024-01-02,10,1e999,9,11", "High '1e999' is not a finite number"},
        {"infinity", h + "2024-01-02,10,inf,9,11", "High 'inf' is not a finite number"},
        {"a long field cut short in the message", h + "2024-01-02,10,12345678901234567890123456789012345678901x,9,11",
         "High '1234567890123456789012345678901234567890...' is not a number"},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.what);
        PriceRow row;
        std::vector<std::string> warnings;
        const std::string error = ReadLastRow(c, row, warnings);
        // Only a part of the message is looked for, so a case can give just the piece it is about.
        // A row that reads although an error was expected gives an empty text, in which the part
        // is not found, and the case fails.
        if (!c.error.empty()) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            continue;
        }
        // A failed ASSERT leaves the whole test, not just this case, so the cases after it do not
        // run; the EXPECT checks below let the loop go on.
        ASSERT_EQ(error, "");
        EXPECT_TRUE(row.hasBar);
        // The prices are compared exactly, with no tolerance: the reader must give the very double
        // the compiler makes of the same decimal number.
        EXPECT_EQ(row.bar.m_open, c.open);
        EXPECT_EQ(row.bar.m_high, c.high);
        EXPECT_EQ(row.bar.m_low, c.low);
        EXPECT_EQ(row.bar.m_close, c.close);
        if (c.warning.empty()) {
            // What is streamed after the check is evaluated only when the check fails, and then
            // the list has a first element, so front() is not called on an empty list.
            EXPECT_TRUE(warnings.empty()) << warnings.front();
        } else {
            // The count is an ASSERT because the next line indexes the list; it also catches one
            // field being warned about twice.
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
        }
    }
}

// Numbers as people write them: thousands groups of exactly three digits
// after a first of one to three, a decimal comma only when asked for, and
// what reads two ways refused.
TEST(RowReader, GroupedNumbersAndDecimalCommas)
{
    const std::string h = "Date,Open,High,Low,Close\n";
    const std::string s = "Date;Open;High;Low;Close\n";
    PriceTableOptions comma;
    comma.decimalComma = true;
    // A comma-delimited file has to quote a grouped number, or its comma would split the field; in
    // a ';' file it stands bare. There '1,234' could be 1234 or 1.234 and is refused, while
    // '1,234,567' and '1,234.5' have one reading each. With the decimal comma asked for the marks
    // change places: '1.234,5' is 1234.5 and '1.234' is 1234.
    const std::vector<RowCase> cases = {
        {"grouped, quoted in a comma file", h + "2024-01-02,1,\"1,234.5\",1,1", "", 1, 1234.5, 1, 1},
        {"two groups", h + "2024-01-02,1,\"1,234,567\",1,1", "", 1, 1234567, 1, 1},
        {"a first group of three", h + "2024-01-02,1,\"123,456\",1,1", "", 1, 123456, 1, 1},
        {"a negative grouped Low", h + "2024-01-02,1,2,\"-1,234\",1", "", 1, 2, -1234, 1},
        {"a first group of four", h + "2024-01-02,1,\"1234,567\",1,1", "High '1234,567' is not a number"},
        {"a later group of two", h + "2024-01-02,1,\"1,23\",1,1", "High '1,23' is not a number"},
        {"a later group of four", h + "2024-01-02,1,\"1,2345\",1,1", "High '1,2345' is not a number"},
        {"a second group of two", h + "2024-01-02,1,\"1,234,56\",1,1", "High '1,234,56' is not a number"},
        {"no first group", h + "2024-01-02,1,\",234\",1,1", "High ',234' is not a number"},
        {"a trailing separator", h + "2024-01-02,1,\"1,234,\",1,1", "High '1,234,' is not a number"},
        {"a point with no digits after it", h + "2024-01-02,1,\"1,234.\",1,1", "High '1,234.' is not a number"},
        {"one group in a ';' file reads two ways", s + "2024-01-02;1;1,234;1;1",
         "High '1,234' reads two ways: a thousands separator or a decimal comma; give --decimal-comma if the comma is "
         "the decimal mark: plugin-host --decimal-comma t.csv; give --decimal-point if it groups thousands: plugin-host "
         "--decimal-point t.csv",
         0, 0, 0, 0, "", {}, ';'},
        {"two groups in a ';' file do not", s + "2024-01-02;1;1,234,567;1;1", "", 1, 1234567, 1, 1, "", {}, ';'},
        {"a group and a fraction in a ';' file", s + "2024-01-02;1;1,234.5;1;1", "", 1, 1234.5, 1, 1, "", {}, ';'},
        {"a decimal comma not asked for", s + "2024-01-02;1;1,5;1;1",
         "High '1,5' is not a number; it reads with a decimal comma: give --decimal-comma", 0, 0, 0, 0, "", {}, ';'},
        {"grouped with points, a decimal comma not asked for", s + "2024-01-02;1;1.234,5;1;1",
         "High '1.234,5' is not a number; it reads with a decimal comma", 0, 0, 0, 0, "", {}, ';'},
        {"decimal comma", s + "2024-01-02;1;1,5;1;1", "", 1, 1.5, 1, 1, "", comma, ';'},
        {"decimal comma, grouped with points", s + "2024-01-02;1;1.234,5;1;1", "", 1, 1234.5, 1, 1, "", comma, ';'},
        {"decimal comma, one group of points", s + "2024-01-02;1;1.234;1;1", "", 1, 1234, 1, 1, "", comma, ';'},
        {"decimal comma, a group of two", s + "2024-01-02;1;1.23,5;1;1", "High '1.23,5' is not a number", 0, 0, 0, 0,
         "", comma, ';'},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.what);
        PriceRow row;
        std::vector<std::string> warnings;
        const std::string error = ReadLastRow(c, row, warnings);
        if (!c.error.empty()) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            continue;
        }
        ASSERT_EQ(error, "");
        // The warnings are gathered but not looked at here; this test is about the values alone.
        // The other prices are picked so that the bar stays possible, with High at or above Low in
        // the rows that read.
        EXPECT_EQ(row.bar.m_open, c.open);
        EXPECT_EQ(row.bar.m_high, c.high);
        EXPECT_EQ(row.bar.m_low, c.low);
        EXPECT_EQ(row.bar.m_close, c.close);
    }
}

// One price field against each decimal mark the reader may know (given,
// shown by a price before, or none yet) and each delimiter: what it reads
// as, and whether that reading was one of two.
TEST(NumberReader, EachFieldByTheMarkKnown)
{
    // The reading is compared in each case, the value and the guess only where the reading is
    // Finite, so the other cases leave those two at their defaults.
    struct Case {
        const char* field;
        // With Mark::None the field itself and the delimiter have to settle the reading; a known
        // mark overrules both, so '1,234' in a ';' file is Ambiguous under None, 1234 under Point
        // and 1.234 under Comma.
        Mark known;
        char delimiter;
        Reading reading;
        double value = 0;
        // True where the value is the likelier of two readings: '1,234' in a comma file is taken
        // as 1234 although it could be 1.234. A leading zero rules out a group, so '0.125' is read
        // without a guess.
        bool guessed = false;
    };
    // Some literals below are split in two after an escape. A hex escape in C++ takes in as many
    // hex digits as follow it, so "\xA0450" would be one overlong escape instead of a byte and the
    // digits 450. Keep the split when adding such a field.
    const std::vector<Case> cases = {
        {"1234.5", Mark::None, ',', Reading::Finite, 1234.5},
        {"1234", Mark::None, ';', Reading::Finite, 1234},
        // One separator and three digits after one to three: two readings.
        {"1,234", Mark::None, ',', Reading::Finite, 1234, true},
        {"1,234", Mark::None, ';', Reading::Ambiguous},
        {"1,234", Mark::None, '\t', Reading::Ambiguous},
        {"-123,456", Mark::None, ';', Reading::Ambiguous},
        {"1.234", Mark::None, ',', Reading::Finite, 1.234, true},
        {"1.234", Mark::None, ';', Reading::Finite, 1.234, true},
        // What a point shown before settles.
        {"1,234", Mark::Point, ';', Reading::Finite, 1234},
        {"1.234", Mark::Point, ';', Reading::Finite, 1.234},
        {"1,5", Mark::Point, ';', Reading::MixedMarks},
        {"17.559,79", Mark::Point, ',', Reading::MixedMarks},
        // One reading only.
        {"0,123", Mark::None, ',', Reading::WantsDecimalComma},
        {"0.125", Mark::None, ';', Reading::Finite, 0.125},
        {"1,234,567", Mark::None, ';', Reading::Finite, 1234567},
        {"1,234.5", Mark::None, ';', Reading::Finite, 1234.5},
        {"1234,567", Mark::None, ';', Reading::WantsDecimalComma},
        {"17.559,79", Mark::None, ',', Reading::WantsDecimalComma},
        {"17559,79", Mark::None, ',', Reading::WantsDecimalComma},
        {"1.234.567", Mark::None, ';', Reading::WantsDecimalComma},
        {"1,23", Mark::None, ',', Reading::WantsDecimalComma},
        {"1,234,56", Mark::None, ',', Reading::NotANumber},
        {"1,2x", Mark::None, ',', Reading::NotANumber},
        // A decimal comma given.
        {"17.559,79", Mark::Comma, ',', Reading::Finite, 17559.79},
        {"17559,79", Mark::Comma, ',', Reading::Finite, 17559.79},
        {"1.234", Mark::Comma, ',', Reading::Finite, 1234},
        {"1,234", Mark::Comma, ';', Reading::Finite, 1.234},
        {"17.5", Mark::Comma, ',', Reading::WantsDecimalPoint},
        {"1,234.5", Mark::Comma, ';', Reading::WantsDecimalPoint},
        {"1.23,5", Mark::Comma, ';', Reading::NotANumber},
        // A decimal point given.
        {"1,234", Mark::Point, '\t', Reading::Finite, 1234},
        // Grouped by a space, a no-break or thin space, or an apostrophe: the
        // other separator is the decimal mark.
        {"7 450,25", Mark::Comma, ';', Reading::Finite, 7450.25},
        {"7\xC2\xA0" "450,25", Mark::Comma, ';', Reading::Finite, 7450.25},
        {"1\xE2\x80\xAF" "234\xE2\x80\xAF" "567,5", Mark::Comma, ';', Reading::Finite, 1234567.5},
        {"-7 450", Mark::None, ';', Reading::Finite, -7450},
        {"7 450,25", Mark::None, ';', Reading::WantsDecimalComma},
        {"7 450,25", Mark::Point, ';', Reading::MixedMarks},
        {"7'450.25", Mark::None, ';', Reading::Finite, 7450.25},
        {"7\xE2\x80\x99" "450.25", Mark::None, ',', Reading::Finite, 7450.25},
        {"7'450.25", Mark::Comma, ';', Reading::WantsDecimalPoint},
        {"7 45,25", Mark::Comma, ';', Reading::NotANumber},
        {"7450 25", Mark::Comma, ';', Reading::NotANumber},
        {"USD 183.58", Mark::None, ',', Reading::NotANumber},
        // A plus sign.
        {"+100.5", Mark::None, ',', Reading::Finite, 100.5},
        {"+1,234.5", Mark::None, ';', Reading::Finite, 1234.5},
        {"+-1", Mark::None, ',', Reading::NotANumber},
        {"+", Mark::None, ',', Reading::NotANumber},
        // India's lakh and crore groups.
        {"1,23,456.50", Mark::None, ',', Reading::Finite, 123456.5},
        {"12,34,56,789", Mark::None, ';', Reading::Finite, 123456789},
        {"1,23,456,789", Mark::None, ',', Reading::NotANumber},
        {"123,45,678", Mark::None, ',', Reading::NotANumber},
    };
    for (const Case& c : cases) {
        // The field alone does not name a case, since '1,234' comes up with several marks and
        // delimiters; the trace gives all three. The mark is shown as its number.
        SCOPED_TRACE(std::string(c.field) + " delimited by '" + c.delimiter + "', known mark " +
                     std::to_string(static_cast<int>(c.known)));
        // The reader is handed this buffer, which is declared first and so outlives it. Both are
        // made anew for each case, so no case can lean on what the one before left behind.
        std::string scratch;
        NumberReader reader(c.known, c.delimiter, scratch);
        double value = 0;
        EXPECT_EQ(reader.Read(c.field, value), c.reading);
        // For the other readings there is no number to compare, so the test makes no demand on
        // what is left in the value.
        if (c.reading != Reading::Finite)
            continue;
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(reader.Guessed(), c.guessed);
    }
}

// The rows' decimal mark through the row reader: given, or shown by a
// price of this row or one before; what reads two ways read with a note
// naming the command for the other reading, or refused naming the command
// for each.
TEST(RowReader, TheDecimalMarkToldByThePrices)
{
    // This has its own loop instead of ReadLastRow because it checks the reader's Notes, and that
    // helper's reader is gone when it returns. The notes are a list apart from the warnings that
    // Read fills.
    struct Case {
        const char* what;
        std::string text;
        char delimiter;
        PriceTableOptions options;
        std::string error; // part of the error; empty: the last row reads
        double high = 0;   // of the last row
        std::string note = {}; // part of the one note; empty: none
    };
    // The third set has nothing to do with the decimal mark: it checks that a command named in an
    // error repeats the options already given, here --date-format, so that it can be run as it
    // stands.
    PriceTableOptions comma, point, dated;
    comma.decimalComma = true;
    point.decimalPoint = true;
    dated.dateFormat = "%d.%m.%Y";
    const std::string c = "Date,High,Low\n";
    const std::string s = "Date;High;Low\n";
    const std::string t = "Date\tHigh\tLow\n";
    const std::vector<Case> cases = {
        {"quoted decimal commas, given", c + "2024-01-02,\"17.559,79\",\"17.500,00\"", ',', comma, "", 17559.79},
        {"quoted decimal commas, not given", c + "2024-01-02,\"17.559,79\",\"17.500,00\"", ',', {},
         "t.csv:2: High '17.559,79' is not a number; it reads with a decimal comma: give --decimal-comma: plugin-host "
         "--decimal-comma t.csv"},
        {"the command keeps the options given", s + "02.01.2024;1,5;1", ';', dated,
         "give --decimal-comma: plugin-host --date-format %d.%m.%Y --decimal-comma t.csv"},
        {"a point with --decimal-comma", c + "2024-01-02,17.5,17.2", ',', comma,
         "High '17.5' is not a number with a decimal comma; it reads with a decimal point: leave out --decimal-comma: "
         "plugin-host t.csv"},
        {"an unquoted decimal comma in a comma file", c + "2024-01-02,17,5,17", ',', comma,
         "t.csv:2: too many fields: 4 where the header has 3 (in a comma-delimited file, a price with a decimal comma "
         "must be quoted: \"17,5\")"},
        {"decimal commas in a ';' file, given", s + "2024-01-02;1.234,5;1", ';', comma, "", 1234.5},
        {"decimal commas in a tab file, given", t + "2024-01-02\t1,5\t1", '\t', comma, "", 1.5},
        {"a quoted grouped thousand in a comma file, nothing before it", c + "2024-01-02,\"1,234\",1", ',', {}, "", 1234,
         "t.csv:2: the price '1,234' reads two ways, and no price before it tells which: read as 1234, the comma "
         "grouping thousands, as a comma-delimited file writes them; if the comma is the decimal mark, give "
         "--decimal-comma: plugin-host --decimal-comma t.csv"},
        {"the same after a price with a point", c + "2024-01-02,2.5,1\n2024-01-03,\"1,234\",1", ',', {}, "", 1234},
        {"the same with a point later in the row", c + "2024-01-02,\"1,234\",1.5", ',', {}, "", 1234},
        {"a decimal comma after a grouped thousand was taken", c + "2024-01-02,\"1,234\",1\n2024-01-03,\"1,5\",1", ',', {},
         "t.csv:3: High '1,5' is not a number; it reads with a decimal comma: give --decimal-comma"},
        {"one group in a ';' file, nothing before it", s + "2024-01-02;1,234;1", ';', {},
         "t.csv:2: High '1,234' reads two ways"},
        {"one group in a tab file, nothing before it", t + "2024-01-02\t1,234\t1", '\t', {},
         "give --decimal-point if it groups thousands: plugin-host --decimal-point t.csv"},
        {"one group in a ';' file after a point", s + "2024-01-02;2.5;1\n2024-01-03;1,234;1", ';', {}, "", 1234,
         "t.csv:3: the price '1,234' is read as 1234, the comma grouping thousands, as line 2's '2.5' shows the decimal "
         "point"},
        {"one group in a ';' file with --decimal-point", s + "2024-01-02;1,234;1", ';', point, "", 1234},
        {"three decimals in a ';' file, nothing before", s + "2024-01-02;1.234;1", ';', {}, "", 1.234,
         "t.csv:2: the price '1.234' reads two ways, and no price before it tells which: read as 1.234, a decimal "
         "point; if the point groups thousands, give --decimal-comma: plugin-host --decimal-comma t.csv"},
        {"three decimals in a comma file: no note", c + "2024-01-02,1.234,1", ',', {}, "", 1.234},
        {"a decimal comma after a point was shown", s + "2024-01-02;2.5;1\n2024-01-03;1,5;1", ';', {},
         "t.csv:3: High '1,5' reads with a decimal comma, but line 2's '2.5' has a decimal point: the prices mix "
         "decimal marks"},
        {"a decimal comma with --decimal-point", s + "2024-01-02;1,5;1", ';', point,
         "High '1,5' reads with a decimal comma, not a decimal point as --decimal-point says: give --decimal-comma in "
         "its place: plugin-host --decimal-comma t.csv"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        PriceText text(k.text, k.options, k.delimiter);
        std::string error;
        const auto layout = text.Layout(&error);
        // The cases here are about rows, so a header that cannot be laid out ends the test at once
        // and cannot be mistaken for an expected error.
        ASSERT_TRUE(layout) << error;
        RowReader reader(*layout, k.options);
        std::vector<std::string_view> fields;
        std::size_t line = 0;
        PriceRow row;
        std::vector<std::string> warnings;
        try {
            while (text.Next(fields, line))
                row = reader.Read(fields, line, warnings);
        } catch (const Error& e) {
            // The string that was offered to the layout is used again for the row's error; it is
            // empty below only if neither step failed.
            error = e.what();
        }
        if (!k.error.empty()) {
            EXPECT_NE(error.find(k.error), std::string::npos) << error;
            continue;
        }
        ASSERT_EQ(error, "");
        // High is the only price compared, so the field under test sits in that column, and the
        // Low beside it is there to make a possible bar.
        EXPECT_EQ(row.bar.m_high, k.high);
        if (k.note.empty()) {
            EXPECT_TRUE(reader.Notes().empty()) << reader.Notes().front();
        } else {
            // Exactly one note is wanted, so a reader that repeated itself for each field or row
            // would fail here.
            ASSERT_EQ(reader.Notes().size(), 1u);
            EXPECT_NE(reader.Notes()[0].find(k.note), std::string::npos) << reader.Notes()[0];
        }
    }
}

// A row whose prices are all missing is a day without data: no bar, no
// error; its time is still read.
TEST(RowReader, RowsWithoutPrices)
{
    // The spellings cover empty fields, blanks, null in several cases, the NA forms and dashes.
    // NaN belongs here as a missing price, unlike 'inf', which PricesAndTheirChecks expects to be
    // refused as not finite. One row may mix the spellings, as long as no field holds a real
    // price.
    for (const std::string row : {"2024-01-02,,,,", "2024-01-02,null,NULL, Null ,null", "2024-01-02, , , , ",
                                  "2024-01-02,NA,NA,NA,NA", "2024-01-02,#N/A,N/A,NaN,<NA>", "2024-01-02,-,-,--,-",
                                  "2024-01-02,None,nan,\xE2\x80\x94,n/a"}) {
        SCOPED_TRACE(row);
        PriceRow read;
        std::vector<std::string> warnings;
        const RowCase c{"", "Date,Open,High,Low,Close\n" + row, ""};
        ASSERT_EQ(ReadLastRow(c, read, warnings), "");
        EXPECT_FALSE(read.hasBar);
        // 2024-01-02 is serial day 45293, so a time left at zero would fail this while the day
        // that was read passes.
        EXPECT_GT(read.bar.m_dateTime, 45000.0);
    }
}

// The fields of a row, its Symbol, its time and its Volume.
TEST(RowReader, FieldsSymbolTimeAndVolume)
{
    PriceTableOptions dotted;
    dotted.dateFormat = "%d.%m.%Y";
    // Where a row reads, only High and Low are compared below; the 1.5 given for Open and Close is
    // the midpoint of 2 and 1 and merely fills the places before High and Low or after them. The
    // joined Date and Time show in the error as one text with a space between, '2024-01-02 25:00'.
    const std::vector<RowCase> cases = {
        {"too few fields", "Date,Open,High,Low,Close\n2024-01-02,10,12,9", "t.csv:2: too few fields: 4 where the header has 5"},
        {"too many fields", "Date,Open,High,Low,Close\n2024-01-02,10,12,9,11,1",
         "t.csv:2: too many fields: 6 where the header has 5"},
        {"too many, headerless", "2024-01-02,10,12,9,11\n2024-01-03,10,12,9,11,1",
         "t.csv:2: too many fields: 6 where the first row has 5"},
        {"an empty Symbol", "Symbol,Date,High,Low\n  ,2024-01-02,2,1", "t.csv:2: the Symbol field is empty"},
        {"a Symbol", "Symbol,Date,High,Low\n AAPL ,2024-01-02,2,1", "", 1.5, 2, 1, 1.5},
        {"an unreadable date", "Date,High,Low\n2024-13-02,2,1",
         "t.csv:2: cannot read the date '2024-13-02' (give its form with --date-format)"},
        {"a date not of the form given", "Date,High,Low\n2024-01-02,2,1",
         "cannot read the date '2024-01-02' as %d.%m.%Y", 0, 0, 0, 0, "", dotted},
        {"the form given", "Date,High,Low\n02.01.2024,2,1", "", 1.5, 2, 1, 1.5, "", dotted},
        {"a two-digit year", "Date,High,Low\n1/2/24,2,1",
         "the date '1/2/24' has a two-digit year, whose century would be a guess; to read 00-68 as 2000-2068 and "
         "69-99 as 1969-1999, give --date-format %m/%d/%y"},
        {"a Date and a Time joined", "Date,Time,High,Low\n2024-01-02,25:00,2,1", "cannot read the date '2024-01-02 25:00'"},
        {"an unreadable Volume is no error", "Date,High,Low,Volume\n2024-01-02,2,1,n/a", "", 1.5, 2, 1, 1.5},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.what);
        PriceRow row;
        std::vector<std::string> warnings;
        const std::string error = ReadLastRow(c, row, warnings);
        if (!c.error.empty()) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            continue;
        }
        ASSERT_EQ(error, "");
        EXPECT_EQ(row.bar.m_high, c.high);
        EXPECT_EQ(row.bar.m_low, c.low);
    }

    PriceRow row;
    std::vector<std::string> warnings;
    std::string symbol;
    // The symbol comes back through the last argument, as the helper clears the view in the row
    // itself.
    ASSERT_EQ(ReadLastRow({"", "Symbol,Date,Time,High,Low,Volume\n AAPL ,2024-01-02, 09:30 ,2,1,1234.5", ""}, row, warnings,
                          &symbol),
              "");
    EXPECT_EQ(symbol, "AAPL");
    EXPECT_EQ(row.bar.m_volume, 1234.5);
    // The blanks around ' 09:30 ' must be gone before Date and Time are joined, and the instant is
    // printed to nine decimals of a second.
    EXPECT_EQ(FormatInstant(row.instant), "2024-01-02 09:30:00.000000000");
    // The same row is used again on purpose: it still holds the volume 1234.5, so the 0.0 below
    // shows that an unreadable Volume sets zero and does not leave the earlier value standing.
    ASSERT_EQ(ReadLastRow({"", "Date,High,Low,Volume\n2024-01-02,2,1,n/a", ""}, row, warnings), "");
    EXPECT_EQ(row.bar.m_volume, 0.0);
}

// A file without a header, taken in the usual order by guess: each row
// must be of that order, the high the largest and the low the smallest.
// With a header the same prices are only warned about.
TEST(RowReader, TheUsualOrderIsCheckedOnEveryRow)
{
    // This row is in the usual order, so a case that starts with it has its second row judged.
    // There is no header, so lines count from the first row and the second is t.csv:2.
    const std::string first = "2024-01-02,10,12,9,11\n";
    // The order named in the error follows from where the extremes stand. In 10, 12, 9, 12.5 the
    // smallest is third and the largest fourth, which makes them Low and High; the two left over
    // become Open and Close in turn, giving Date,Open,Close,Low,High. Equal prices are no fault:
    // 12, 12, 9, 9 is taken.
    const std::vector<RowCase> cases = {
        {"in order", first + "2024-01-03,10,12,9,11", "", 10, 12, 9, 11},
        {"the extremes at the open and close", first + "2024-01-03,12,12,9,9", "", 12, 12, 9, 9},
        {"the high below the open", first + "2024-01-03,12.5,12,9,11",
         "t.csv:2: the prices 12.5, 12, 9, 11 are not open, high, low, close (the high the largest, the low the "
         "smallest)"},
        {"the high below the close", first + "2024-01-03,10,12,9,12.5",
         "the prices 10, 12, 9, 12.5 are not open, high, low, close (the high the largest, the low the smallest), the "
         "order taken for a file without a header row: its columns are in another order; name them in the order this "
         "row's prices fit: plugin-host --header Date,Open,Close,Low,High t.csv"},
        {"the low above the close", first + "2024-01-03,10,12,9.5,9", "the prices 10, 12, 9.5, 9 are not open"},
        {"the low above the open", first + "2024-01-03,9,12,9.5,11", "the prices 9, 12, 9.5, 11 are not open"},
        {"the low above the high", first + "2024-01-03,10,9,12,11", "the prices 10, 9, 12, 11 are not open"},
        {"the first row too", "2024-01-02,10,12,9.5,9", "t.csv:1: the prices 10, 12, 9.5, 9 are not open"},
        {"with a header only a warning", "Date,Open,High,Low,Close\n2024-01-03,10,12,9.5,9", "", 10, 12, 9.5, 9,
         "Close 9 lies outside High-Low 9.5..12"},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.what);
        PriceRow row;
        std::vector<std::string> warnings;
        const std::string error = ReadLastRow(c, row, warnings);
        if (!c.error.empty()) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            // Each refusal must end in a command the user can run, whichever of the rules was
            // broken, so this is checked for the cases whose expected text leaves it out.
            EXPECT_NE(error.find("name them in the order this row's prices fit: plugin-host --header Date,"),
                      std::string::npos) << error;
            continue;
        }
        ASSERT_EQ(error, "");
        EXPECT_EQ(row.bar.m_low, c.low);
        // The count must be exact in both directions: rows in order give no warning, and the row
        // under a header gives one and is still read.
        EXPECT_EQ(warnings.size(), c.warning.empty() ? 0u : 1u);
    }
}

// Makes a row with nothing but a time. A negative second argument means that the instant is made
// up from the day: 1.5 becomes 1500000, which is no real conversion but keeps different days
// different and in the same order. Tests that care about the real instant pass it themselves.
PriceRow At(double serialDay, std::int64_t microseconds = -1)
{
    PriceRow row;
    row.hasBar = true;
    row.bar.m_dateTime = serialDay;
    row.instant.microseconds = microseconds >= 0 ? microseconds : static_cast<std::int64_t>(serialDay * 1e6);
    return row;
}

// Batch takes oldest first, or newest first as its first step says, and no
// time twice; live takes oldest first, a repeated time an update of the bar.
TEST(TimeOrder, StepsEachModeTakesOrRefuses)
{
    struct Case {
        const char* what;
        RunMode mode;
        std::vector<double> times;
        std::string error;              // part of the error on the last time; empty: all taken
        // Compared as a whole, so its length also checks that each time was taken. The first entry
        // is false in each case, as there is nothing before it to repeat.
        std::vector<bool> repeats = {}; // what Take returned, for each time
        // Stays empty until a step has shown a direction, which is why the case of one row expects
        // no value and not false.
        std::optional<bool> newestFirst = std::nullopt;
    };
    // In batch the first step sets the direction: 3 to 2 means newest first, so the 4 after it is
    // refused. Live refuses a first step back with advice to use batch, but a step back after a
    // forward step, as in 1, 2, 1.5, gets the plain message about time order, since batch would
    // refuse it as well.
    const std::vector<Case> cases = {
        {"batch, oldest first", RunMode::Batch, {1, 2, 3}, "", {false, false, false}, false},
        {"batch, newest first", RunMode::Batch, {3, 2, 1}, "", {false, false, false}, true},
        {"batch, one row", RunMode::Batch, {5}, "", {false}, std::nullopt},
        {"batch, newest first, then a later time", RunMode::Batch, {3, 2, 4},
         "t.csv:3: the time 't3' is later than 't2' on line 2 in a file whose rows run newest first"},
        {"batch, oldest first, then an earlier time", RunMode::Batch, {1, 2, 1.5},
         "t.csv:3: the time 't3' is earlier than 't2' on line 2; the rows must run in time order"},
        {"batch, a repeated time", RunMode::Batch, {1, 2, 2},
         "t.csv:3: the time 't3' repeats that of line 2 ('t2'); each row must be a bar of its own time"},
        {"batch, newest first, a repeated time", RunMode::Batch, {3, 2, 2}, "repeats that of line 2"},
        {"live, oldest first", RunMode::Live, {1, 2, 3}, "", {false, false, false}, false},
        {"live, a repeated time updates the bar", RunMode::Live, {1, 2, 2, 2, 3}, "", {false, false, true, true, false},
         false},
        {"live, newest first", RunMode::Live, {2, 1},
         "t.csv:2: the time 't2' is earlier than 't1' on line 1; rows that run newest first can only be read whole: "
         "use --mode batch"},
        {"live, a step back later on", RunMode::Live, {1, 2, 1.5},
         "the time 't3' is earlier than 't2' on line 2; the rows must run in time order"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TimeOrder order;
        std::string error;
        std::vector<bool> repeats;
        for (std::size_t i = 0; i < c.times.size(); ++i) {
            const std::string text = "t" + std::to_string(i + 1);
            try {
                // When Take throws, nothing is added to the list, so it holds answers only for the
                // times that were taken.
                repeats.push_back(order.Take(At(c.times[i]), text, i + 1, c.mode, "t.csv"));
            } catch (const Error& e) {
                error = e.what();
                // The refusal must come at the last time and not before. Without this check a case
                // could pass on an error raised too early with a similar text.
                EXPECT_EQ(i + 1, c.times.size()) << "refused before the last time";
                break;
            }
        }
        if (!c.error.empty()) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(error, "");
        EXPECT_EQ(repeats, c.repeats);
        EXPECT_EQ(order.NewestFirst(), c.newestFirst);
        EXPECT_TRUE(order.Started());
        // This is the time taken last, not the latest one: for 3, 2, 1 it is 1.
        EXPECT_EQ(order.LastTime(), c.times.back());
    }
}

// Two times a serial day cannot tell apart are refused in both modes, not
// taken for one bar (live would take the second for an update); the series
// is named.
// A step back, or a repeated time, that lies in an hour a common zone's
// clocks repeat as they go back, of local times taken as written: the
// error names --timezone with such a zone. Not past the repeated hour, not
// on another day, not for times that gave their offset.
TEST(TimeOrder, AStepBackWhereTheClocksGoBackNamesTheZone)
{
    // Turns a clock reading into microseconds as if it were UTC, with no zone applied. That is
    // what a local time taken as written looks like, so 1:50 and 1:00 on one day always lie 50
    // minutes apart here, even where the clocks changed between them.
    const auto local = [](int y, unsigned mo, unsigned d, int h, int mi) {
        const auto day = std::chrono::sys_days{std::chrono::year{y} / std::chrono::month{mo} / std::chrono::day{d}};
        return static_cast<std::int64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(day.time_since_epoch() + std::chrono::hours{h} +
                                                                  std::chrono::minutes{mi})
                .count());
    };
    struct Case {
        const char* what;
        std::int64_t before, after; // the two rows' local times
        std::string zone;           // the zone named; empty: none
        RunMode mode = RunMode::Batch;
        // False stands for a time that came with its offset. Such a time is already one fixed
        // instant, so a step back cannot come from the clocks and no zone may be suggested.
        bool asWritten = true;
    };
    // The edges follow the zones' own rules. New York goes from 2:00 back to 1:00, so 0:59 lies
    // before the repeated hour and 2:00 after it. Lord Howe moves by half an hour, from 2:00 to
    // 1:30, so only 1:30 to 1:59 comes twice. In 2006 the United States changed on the last Sunday
    // of October, so a rule for November alone would miss that case.
    const std::vector<Case> cases = {
        {"New York's hour, 50 minutes back", local(2024, 11, 3, 1, 50), local(2024, 11, 3, 1, 0), "America/New_York"},
        {"New York's hour, the same time twice", local(2024, 11, 3, 1, 0), local(2024, 11, 3, 1, 0), "America/New_York"},
        {"New York's hour, live", local(2024, 11, 3, 1, 55), local(2024, 11, 3, 1, 5), "America/New_York", RunMode::Live},
        {"back to before the repeated hour", local(2024, 11, 3, 1, 59), local(2024, 11, 3, 0, 59), ""},
        {"from after the repeated hour", local(2024, 11, 3, 2, 0), local(2024, 11, 3, 1, 10), ""},
        {"a week later", local(2024, 11, 10, 1, 50), local(2024, 11, 10, 1, 0), ""},
        {"a spring day", local(2024, 3, 10, 1, 50), local(2024, 3, 10, 1, 0), ""},
        {"times that gave their offset", local(2024, 11, 3, 1, 50), local(2024, 11, 3, 1, 0), "", RunMode::Batch, false},
        {"Berlin's hour", local(2024, 10, 27, 2, 50), local(2024, 10, 27, 2, 10), "Europe/Berlin"},
        {"London's hour", local(2024, 10, 27, 1, 50), local(2024, 10, 27, 1, 10), "Europe/London"},
        {"Sydney's hour", local(2024, 4, 7, 2, 45), local(2024, 4, 7, 2, 15), "Australia/Sydney"},
        {"Lord Howe's half hour", local(2024, 4, 7, 1, 55), local(2024, 4, 7, 1, 35), "Australia/Lord_Howe"},
        {"New York's hour in 2006, a week earlier", local(2006, 10, 29, 1, 50), local(2006, 10, 29, 1, 0),
         "America/New_York"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TimeOrder order;
        // This row, ten minutes before the second (600,000,000 microseconds), fixes the direction
        // as oldest first. Without it batch would take the step from the second time to the third
        // as the start of a file that runs newest first, and there would be no error to look at.
        PriceRow first = At(1.0, c.before - 600'000'000);
        first.asWritten = c.asWritten;
        PriceRow second = At(2.0, c.before);
        second.asWritten = c.asWritten;
        // The serial days are made up to give the step that is wanted: 2.0 again for a repeated
        // time, 1.5 for a step back. The real clock times are in the instants, which are what can
        // place the step in a repeated hour.
        PriceRow third = At(c.after == c.before ? 2.0 : 1.5, c.after);
        third.asWritten = c.asWritten;
        std::string error;
        try {
            order.Take(first, "t1", 1, c.mode, "t.csv");
            order.Take(second, "t2", 2, c.mode, "t.csv");
            order.Take(third, "t3", 3, c.mode, "t.csv");
        } catch (const Error& e) {
            error = e.what();
        }
        // Each of these steps is refused, with or without a zone to name; the cases differ only in
        // whether the hint is added.
        ASSERT_NE(error, "");
        const std::size_t named = error.find("e.g. --timezone ");
        // Where the system has no zone data no zone can be named, so the cases that expect one
        // then check that the hint is left out.
        if (c.zone.empty() || !HaveZoneData()) {
            EXPECT_EQ(named, std::string::npos) << error;
            continue;
        }
        EXPECT_NE(error.find("the clocks went back here, if these are local times: both fall in the hour that comes "
                             "twice as the clocks go back in " + c.zone),
                  std::string::npos)
            << error;
        // The comparison runs to the end of the message, so the zone must be the last thing in it,
        // with no second zone after it.
        EXPECT_EQ(error.substr(named), "e.g. --timezone " + c.zone) << error;
    }
}

// Both rows have the same serial day but instants one microsecond apart. The message shows the
// instants, to nine decimals, in place of the fields' texts 'a' and 'b', because the difference is
// in the instants. The second half repeats a time outright, and that gets the ordinary message.
TEST(TimeOrder, TimesTooCloseToTellApart)
{
    for (const RunMode mode : {RunMode::Batch, RunMode::Live}) {
        TimeOrder order;
        order.Take(At(45293.5, 1'704'196'800'000'000), "a", 4, mode, "t.csv", " of AAPL");
        try {
            order.Take(At(45293.5, 1'704'196'800'000'001), "b", 5, mode, "t.csv", " of AAPL");
            // Reached only if Take did not throw; without this line a time wrongly accepted would
            // let the test pass unseen.
            ADD_FAILURE() << "taken";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("t.csv:5: the time 2024-01-02 12:00:00.000001000 and 2024-01-02 "
                                                 "12:00:00.000000000 on line 4 are too close"),
                      std::string::npos)
                << e.what();
        }
    }
    TimeOrder order;
    order.Take(At(2), "2024-01-03", 2, RunMode::Batch, "t.csv");
    try {
        order.Take(At(2), "2024-01-03", 3, RunMode::Batch, "t.csv", " of AAPL");
        ADD_FAILURE() << "taken";
    } catch (const Error& e) {
        // The same text is not shown twice; the series is named.
        EXPECT_STREQ(e.what(), "t.csv:3: the time '2024-01-03' repeats that of line 2 of AAPL; each row must be a bar "
                               "of its own time");
    }
}

// --symbol: the rows of the symbol chosen (any case, the field trimmed),
// the others passed by and the first 20 of them kept to be named.
TEST(SymbolChoice, RowsOfTheSymbolChosen)
{
    PriceText text("Symbol,Date,High,Low\n");
    const PriceLayout layout = *text.Layout();
    const PriceTableOptions all;
    RowReader reader(layout, all);
    // The views need strings that outlive the call, so these are kept in a static. The next call
    // overwrites them, so each result has to be used up before another is made, as the calls below
    // do.
    const auto fields = [](const std::string& symbol) {
        static std::vector<std::string> kept;
        kept = {symbol, "2024-01-02", "2", "1"};
        return std::vector<std::string_view>(kept.begin(), kept.end());
    };
    SymbolChoice everyone(layout, all, 1);
    // With no --symbol given a row is taken whatever its symbol.
    EXPECT_TRUE(everyone.Takes(reader, fields("MSFT"), 2));

    PriceTableOptions aapl;
    aapl.symbol = "aapl";
    SymbolChoice one(layout, aapl, 1);
    EXPECT_TRUE(one.Takes(reader, fields(" AAPL "), 2));
    EXPECT_FALSE(one.Takes(reader, fields("MSFT"), 3));
    EXPECT_FALSE(one.Takes(reader, fields("MSFT"), 4));
    // The whole symbol has to match; one that merely begins with the symbol chosen is another
    // symbol.
    EXPECT_FALSE(one.Takes(reader, fields("AAPL.X"), 5));
    // MSFT was passed by twice but is kept once, and the names stand in the order they were first
    // met.
    EXPECT_EQ(one.Others(), (std::vector<std::string>{"MSFT", "AAPL.X"}));
    // Two names are kept already, so only 18 of these 30 still fit: S0 to S17. That makes S17 the
    // last of the 20 below, and the later ones are dropped without a trace.
    for (int i = 0; i < 30; ++i)
        one.Takes(reader, fields("S" + std::to_string(i)), static_cast<std::size_t>(6 + i));
    ASSERT_EQ(one.Others().size(), 20u);
    EXPECT_EQ(one.Others().back(), "S17");

    // A row of too few fields is refused even when its symbol is not read.
    try {
        static const std::vector<std::string> shortRow = {"MSFT", "2024-01-02"};
        // The row belongs to MSFT and would be passed by, so the error shows that the number of
        // fields is checked even for rows that are not wanted.
        one.Takes(reader, std::vector<std::string_view>(shortRow.begin(), shortRow.end()), 9);
        ADD_FAILURE() << "taken";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("t.csv:9: too few fields: 2 where the header has 4"), std::string::npos)
            << e.what();
    }

    PriceText plain("Date,High,Low\n");
    try {
        // The choice is refused when it is made, before any row is read. The 3 is the line the
        // message names, as in t.csv:3.
        SymbolChoice none(*plain.Layout(), aapl, 3);
        ADD_FAILURE() << "made";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "t.csv:3: --symbol aapl: the file has no Symbol or Ticker column");
    }
}

TEST(MissingRows, OneWarningNamesTheFirstAndCountsAll)
{
    MissingRows none;
    // An empty text means there is nothing to warn about, so a caller can tell from it whether to
    // show anything.
    EXPECT_EQ(none.Warning("t.csv"), "");
    MissingRows one;
    one.Add(7);
    EXPECT_EQ(one.Warning("t.csv"), "t.csv:7: 1 row has no prices (all empty or null), this the first: not given to "
                                    "the plug-in, written with empty plotted fields");
    MissingRows three;
    for (const std::size_t line : {4u, 9u, 12u})
        three.Add(line);
    EXPECT_EQ(three.Warning("t.csv").rfind("t.csv:4: 3 rows have no prices", 0), 0u) << three.Warning("t.csv");
}

// The callback given to RowWarnings captures nothing, so it reaches the list through this
// function. The list lasts for the whole run and has to be cleared before each count.
std::vector<std::string>& Shown()
{
    static std::vector<std::string> shown;
    return shown;
}

// Warnings about single rows: each shown once as it comes, up to 20; past
// that, one line counts the rest.
TEST(RowWarnings, TheFirstTwentyShownTheRestCounted)
{
    // The counts sit on both sides of the cap: at 20 no closing line may come, at 21 it counts a
    // single row, and at 0 nothing is shown.
    for (const std::size_t count : {0u, 1u, 19u, 20u, 21u, 45u}) {
        SCOPED_TRACE(count);
        Shown().clear();
        RowWarnings warnings([](const std::string& w) { Shown().push_back(w); }, "t.csv");
        std::vector<std::string> all;
        for (std::size_t i = 0; i < count; ++i) {
            all.push_back("w" + std::to_string(i + 1));
            // Show is given the whole list each time, not just what is new, so it has to remember
            // how far it got. It is called after w1, w4, w7 and so on, and would repeat those if
            // it did not.
            if (i % 3 == 0)
                warnings.Show(all); // as rows come, a few at a time
        }
        // Takes in what came after the last call in the loop: with 21 warnings that call was at
        // w19, so w20 is first shown here and w21 is left for End to count.
        warnings.Show(all);
        warnings.End(all);
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < count && i < kMaxRowWarnings; ++i)
            expected.push_back("w" + std::to_string(i + 1));
        // With 45 warnings, 20 are shown and the closing line says 25 more.
        if (count > kMaxRowWarnings)
            expected.push_back("t.csv: " + std::to_string(count - kMaxRowWarnings) + " more such rows");
        EXPECT_EQ(Shown(), expected);
    }
    // The expected lines above are built from the constant, so they would follow a change of it;
    // this check holds the cap itself at 20.
    EXPECT_EQ(kMaxRowWarnings, 20u);
}

// The end of an input without a row to compute: which error, naming what.
TEST(CheckEndOfInput, InputsWithoutARowToCompute)
{
    PriceText bySymbol("Symbol,Date,High,Low\n");
    const PriceLayout symbols = *bySymbol.Layout();
    PriceText plain("Date,High,Low\n");
    const PriceLayout one = *plain.Layout();
    RowReader reader(symbols, {});
    PriceTableOptions qqq;
    qqq.symbol = "QQQ";
    // Builds a choice of QQQ that has already passed by n rows, named S0, S1 and so on. It always
    // uses the layout with a Symbol column, even for cases about a plain file, since making a
    // choice of a symbol on a layout without that column throws.
    const auto othersOf = [&](int n) {
        auto choice = std::make_unique<SymbolChoice>(symbols, qqq, 1);
        for (int i = 0; i < n; ++i) {
            // The views handed to Takes point into this vector, which is refilled on each pass, so
            // they are good only for that one call.
            static std::vector<std::string> kept;
            kept = {"S" + std::to_string(i), "2024-01-02", "2", "1"};
            choice->Takes(reader, std::vector<std::string_view>(kept.begin(), kept.end()), static_cast<std::size_t>(i + 2));
        }
        return choice;
    };
    struct Case {
        const char* what;
        const PriceLayout& layout;
        PriceTableOptions options;
        int others;
        // The two counts tell the errors apart: no rows at all means an empty input or an absent
        // symbol, while rows without bars mean that rows were there but held no prices.
        std::size_t rows, bars;
        std::string error; // whole; empty: none
    };
    // Rows that were read come first: two rows of QQQ without prices give the error about prices,
    // though other symbols were met as well. The dots appear only at 20 others, where the list
    // kept by SymbolChoice is full and cannot tell whether there were more; 19 names are known to
    // be complete.
    const std::vector<Case> cases = {
        {"rows with prices", one, {}, 0, 3, 2, ""},
        {"no row", one, {}, 0, 0, 0, "t.csv:1: the header is not followed by any row"},
        {"no row with prices", one, {}, 0, 3, 0, "t.csv:1: no row has prices: every price is empty or null"},
        {"the symbol's rows, none priced", symbols, qqq, 2, 2, 0, "t.csv:1: no row has prices: every price is empty or null"},
        {"no row of the symbol", symbols, qqq, 0, 0, 0, "t.csv: no row of the symbol 'QQQ' (--symbol)"},
        {"no row of the symbol, others named", symbols, qqq, 2, 0, 0,
         "t.csv: no row of the symbol 'QQQ' (--symbol); the file holds S0, S1"},
        {"nineteen others, all named", symbols, qqq, 19, 0, 0,
         "t.csv: no row of the symbol 'QQQ' (--symbol); the file holds S0, S1, S2, S3, S4, S5, S6, S7, S8, S9, S10, "
         "S11, S12, S13, S14, S15, S16, S17, S18"},
        {"twenty others: maybe more", symbols, qqq, 20, 0, 0,
         "t.csv: no row of the symbol 'QQQ' (--symbol); the file holds S0, S1, S2, S3, S4, S5, S6, S7, S8, S9, S10, "
         "S11, S12, S13, S14, S15, S16, S17, S18, S19, ..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto choice = othersOf(c.others);
        std::string error;
        try {
            // The 1 is the header's line and shows in the messages about missing rows and prices.
            // The messages about a symbol name only the file.
            CheckEndOfInput("t.csv", 1, c.layout, c.options, *choice, c.rows, c.bars);
        } catch (const Error& e) {
            error = e.what();
        }
        // The whole message is compared, unlike in most tests above, so a reworded text or a
        // changed list of names shows up here. An empty expectation means the call must return
        // without throwing.
        EXPECT_EQ(error, c.error);
    }
}

} // namespace
