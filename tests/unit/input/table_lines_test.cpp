// The rules that tell the lines around a price table from the table: a
// spreadsheet's sep= line, lines before the header by their field counts,
// a line after the rows from a broken row; at their edges.

#include "runner/input/csv/Dialect.h"
#include "runner/input/rows/TableLines.h"
#include "runner/input/table/PriceTable.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A width of one can't be undercut, so 1 of 1 is false. Otherwise twice the fields is held against
// the width: 3 of 6 gives 6, which fits, while 3 of 5 gives 6, which does not.
TEST(TableLines, FarFewerFieldsIsOneFieldOrAtMostHalf)
{
    struct Case {
        std::size_t fields, width;
        bool farFewer;
    };
    // The pairs stand on both sides of the edge, odd widths included: half of 7 is 3.5, so 4 of 7
    // is too many to be far fewer, and 4 of 8 is just few enough.
    const Case cases[] = {
        {1, 2, true},  {1, 1, false}, {2, 4, true},  {2, 3, false}, {3, 6, true},
        {3, 5, false}, {4, 7, false}, {4, 8, true},  {5, 6, false}, {6, 6, false},
    };
    // EXPECT carries on after a mismatch, so one run reports each wrong pair, with its numbers in
    // the message.
    for (const Case& c : cases)
        EXPECT_EQ(FarFewerFields(c.fields, c.width), c.farFewer) << c.fields << " of " << c.width;
}

// Only field counts go in, no text. Two neighbouring records that agree on three or more fields
// show the table, and a line above them stays part of it unless it has far fewer fields.
TEST(TableLines, WhereTheTableStartsByFieldCounts)
{
    struct Case {
        const char* what;
        // One count for each record, in order from the top; the expected first is an index into
        // this list.
        std::vector<std::size_t> counts;
        // True when no record follows these, so an answer has to be given even if no table shows;
        // false lets the function ask for more.
        bool ended;
        std::optional<StartOfTable> start; // nothing: more records needed
    };
    // As many records as the search will look at. At this length it must stop waiting and answer,
    // though ended is false and nothing was found.
    const std::vector<std::size_t> ones(kRecordsLookedAt, 1);
    // In {1, 4, 6, 6} the two sixes agree; 4 is more than half of 6 and stays as the header, 1 is
    // dropped, so the start is 1. In {2, 2, 6, 6} the twos agree as well, but below three fields
    // that does not count, so the start is 2. Where nothing is found, first is 0.
    const Case cases[] = {
        {"a header and its rows", {6, 6, 6}, false, StartOfTable{0, true}},
        {"a header and one row", {6, 6}, false, StartOfTable{0, true}},
        {"one line of one field", {1, 6, 6}, false, StartOfTable{1, true}},
        {"lines of one and two fields", {1, 1, 2, 6, 6}, false, StartOfTable{3, true}},
        {"exactly half the table's fields", {3, 6, 6}, false, StartOfTable{1, true}},
        {"more than half", {4, 6, 6}, false, StartOfTable{0, true}},
        {"one field, then more than half", {1, 4, 6, 6}, false, StartOfTable{1, true}},
        {"two lines of two fields", {2, 2, 6, 6}, false, StartOfTable{2, true}},
        {"a header one field short of its rows", {6, 7, 7}, false, StartOfTable{0, true}},
        // Two lines of three agree: by their counts alone, the table (FindTable
        // looks below them for a header by its names).
        {"two lines of three fields", {3, 3, 6, 6}, false, StartOfTable{0, true}},
        {"nothing three wide agrees, ended", {1, 2, 2}, true, StartOfTable{0, false}},
        {"a line, then the header alone, ended", {1, 6}, true, StartOfTable{0, false}},
        {"a line, then the header: the row is awaited", {1, 6}, false, std::nullopt},
        {"the first line alone", {6}, false, std::nullopt},
        {"as many lines as are looked at", ones, false, StartOfTable{0, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto start = FindTableStart(c.counts, c.ended);
        // ASSERT leaves the whole test when only one side holds a start, so below here both can be
        // read; a mismatch also keeps the later cases from running.
        ASSERT_EQ(start.has_value(), c.start.has_value());
        if (start) {
            EXPECT_EQ(start->first, c.start->first);
            EXPECT_EQ(start->found, c.start->found);
        }
    }
}

TEST(TableLines, TheDelimiterIsTheTablesNotTheFirstLines)
{
    struct Case {
        const char* what;
        std::vector<std::string_view> records;
        char given; // the first line's
        // False when the delimiter was set by the user: it is then kept even if no table shows
        // under it, as in the case where ';' would have fitted and first stays 0.
        bool mayChoose;
        char delimiter;
        std::size_t first;
    };
    // The decimal comma case is the hard one. Split at commas, its four lines have 2, 1, 3 and 3
    // fields, so the two rows agree under the wrong delimiter too. Split at ';' they have 1, 3, 3
    // and 3, which takes in the header, and that reading must win.
    const Case cases[] = {
        {"a plain file", {"Date,High,Low", "2024-01-02,2,1", "2024-01-03,2,1"}, ',', true, ',', 0},
        {"a line of no delimiter before ';'",
         {"Symbol: AAPL", "Date;High;Low", "2024-01-02;2;1", "2024-01-03;2;1"}, ',', true, ';', 1},
        {"a line with a comma before ';' with decimal commas",
         {"Data provided by Example, Inc.", "Date;High;Low", "2024-01-02;2,5;1,5", "2024-01-03;2,5;1,5"}, ',', true,
         ';', 1},
        {"--delimiter given", {"Symbol: AAPL", "Date;High;Low", "2024-01-02;2;1", "2024-01-03;2;1"}, ',', false, ',', 0},
        {"tabs after a title", {"Prices", "Date\tHigh\tLow", "2024-01-02\t2\t1", "2024-01-03\t2\t1"}, ',', true, '\t',
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The second argument says that the records are all there are, so a result is due in each
        // case and an empty one fails the test.
        const auto found = FindTable(c.records, true, c.given, c.mayChoose, "t.csv", PriceTableOptions{});
        ASSERT_TRUE(found);
        EXPECT_EQ(found->delimiter, c.delimiter);
        EXPECT_EQ(found->first, c.first);
    }
}

// Lines that agree with each other before the header, as a report's heading
// does: a later line that reads as a header by its names, with a row of its
// width after it, starts the table; not past lines that read as rows under
// it, and not where the first lines are a header or data themselves.
TEST(TableLines, AHeaderByItsNamesBelowLinesThatAgree)
{
    // Names for High and Low as --column would give them. The same four lines start at 2 with
    // these options and at 0 without them, which shows that the names decide and not the shape.
    PriceTableOptions named;
    named.named[static_cast<std::size_t>(Column::High)] = "Peak";
    named.named[static_cast<std::size_t>(Column::Low)] = "Trough";
    struct Case {
        const char* what;
        std::vector<std::string_view> records;
        std::optional<std::size_t> first; // nothing: more records needed
        // By default the records are the whole file and no names are given; the cases that may
        // have to wait for more set this to false.
        bool ended = true;
        PriceTableOptions options = {};
    };
    // The first case has 3, 3, 4, 4 and 4 fields. 3 is more than half of 4, so counts alone would
    // start at 0; the known names in the third line move the start to 2. The same three lines
    // ending in a bare header give 0 when the file has ended, and nothing yet when it has not,
    // since the row that would confirm the header may still come.
    const std::vector<Case> cases = {
        {"two lines of three before a header of four",
         {"Report,Daily prices,2024-01-31", "Account,12345,USD", "Date,High,Low,Close", "2024-01-02,2,1,1.5",
          "2024-01-03,2,1,1.5"},
         2},
        {"lines as wide as the table",
         {"Exported,by,Example,Broker", "Account,Main,USD,cash", "Date,High,Low,Close", "2024-01-02,2,1,1.5"}, 2},
        {"a header of short names", {"Report,Daily,prices", "Account,Main,USD", "Date,H,L,C", "2024-01-02,2,1,1.5"}, 2},
        {"a header of names --column gives",
         {"Report,Daily,prices", "Account,Main,USD", "Day,Peak,Trough", "2024-01-02,2,1"}, 2, true, named},
        {"a header of names nobody knows", {"Report,Daily,prices", "Account,Main,USD", "Day,Peak,Trough", "2024-01-02,2,1"},
         0},
        {"the header below with no row after it", {"Report,Daily,prices", "Account,Main,USD", "Date,High,Low"}, 0},
        {"the header below with a row of another width",
         {"Report,Daily,prices", "Account,Main,USD", "Date,High,Low", "2024-01-02,2,1,9"}, 0},
        {"a row under it before it",
         {"Report,Daily,prices", "Account,Main,USD", "2024-01-02,2,1", "Date,High,Low", "2024-01-03,2,1"}, 0},
        {"rows, then a header again (files joined)",
         {"2024-01-02,2,1", "2024-01-03,2,1", "Date,High,Low", "2024-01-04,2,1"}, 0},
        {"a header, its rows, a header again", {"Date,High,Low", "2024-01-02,2,1", "Date,High,Low", "2024-01-03,2,1"}, 0},
        {"a header awaited", {"Report,Daily,prices", "Account,Main,USD", "Date,High,Low"}, std::nullopt, false},
        {"rows first: nothing awaited", {"2024-01-02,2,1", "2024-01-03,2,1"}, 0, false},
        {"a header first: nothing awaited", {"Date,High,Low", "2024-01-02,2,1"}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The comma is passed as the first line's delimiter and may be changed, so the check below
        // also shows that moving the start does not disturb it.
        const auto found = FindTable(c.records, c.ended, ',', true, "t.csv", c.options);
        ASSERT_EQ(found.has_value(), c.first.has_value());
        if (found) {
            EXPECT_EQ(found->first, *c.first);
            EXPECT_EQ(found->delimiter, ',');
        }
    }
}

// The text must begin with sep=, in either case, after at most a byte-order mark; a leading space
// already rules it out. Exactly one character may follow before the line ends.
TEST(TableLines, ASeparatorLineNamesOneCharacter)
{
    struct Case {
        std::string_view line;
        std::optional<char> separator;
    };
    // The text may run on past the first line: reading stops at the CR or LF, so
    // "sep=;\r\nDate;High;Low" gives ';'. A double quote is refused, since CSV puts it around
    // fields.
    const Case cases[] = {
        {"sep=;", ';'},
        {"sep=,", ','},
        {"sep=\t", '\t'},
        {"sep=|", '|'},
        {"\xEF\xBB\xBFsep=;", ';'},
        {"sep=;\r\nDate;High;Low", ';'},
        {"sep=;\nDate;High;Low", ';'},
        {"SEP=;", ';'},
        {"sep=\\t", std::nullopt}, // a backslash and a t, not a tab
        {"sep=\"", std::nullopt},
        {"sep=;;", std::nullopt},
        {"sep=", std::nullopt},
        {" sep=;", std::nullopt},
        {"Date;High;Low", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SeparatorLine(c.line), c.separator) << c.line;
}

// A record that did not read as a row: a line after the table, or a row
// broken (left an error).
TEST(TableLines, ALineAfterTheRowsOrABrokenRow)
{
    // The layout comes from reading a real table, so the cases are judged against six columns: the
    // time at 0, the prices at 1 to 4 and the volume at 5.
    const PriceTable t = ReadPriceTable(std::string("Date,Open,High,Low,Close,Volume\n2024-01-02,1,2,0.5,1.5,100\n"),
                                        "t.csv", PriceTableOptions{});
    struct Case {
        const char* what;
        std::vector<std::string_view> fields;
        bool notARow;
    };
    // A time in the first field settles it: {"2024-01-05", "1"} is a broken row though 2 of 6 is
    // far fewer. Without a time, at most half the fields is no row. Above half, the price columns
    // decide: "12" under High makes a broken row, while 45000 under Volume alone does not. A
    // summary label outweighs even numbers in the price columns, but only as a whole word, so
    // "Totally" is none.
    const Case cases[] = {
        {"one field", {"Downloaded from example.com"}, true},
        {"one field with a number", {"Note: 5 rows"}, true},
        {"two fields of six", {"Data provided by Example", " Inc."}, true},
        {"exactly half the fields", {"Symbol", "AAPL", "NASDAQ"}, true},
        {"more than half, text where the prices go", {"a", "b", "c", "d"}, true},
        {"more than half, a number where a price goes", {"Week", "", "12", ""}, false},
        {"a totals line", {"Total", "", "", "", "", "45000"}, true},
        {"numbers where the prices go", {"Week 2", "1", "2", "3", "4", "5"}, false},
        {"a word where the time goes, numbers where the prices go", {"yesterday", "1", "2", "3", "4", "5"}, false},
        // A summary's label where the time goes: its figures are no bar's.
        {"a totals line of prices", {"Total", "1", "2", "3", "4", "5"}, true},
        {"an average line", {"Average", "100.1", "101.2", "99.3", "100.5", "45000"}, true},
        {"a grand total, any case", {"GRAND TOTAL:", "", "", "", "", "45000"}, true},
        {"a German sum", {"Summe", "1", "2", "3", "4", "5"}, true},
        {"a Japanese total", {"合計", "1", "2", "3", "4", "5"}, true},
        {"a label of a summary word's start", {"Totally", "1", "2", "3", "4", "5"}, false},
        {"a time where the time goes, cut short", {"2024-01-05", "1"}, false},
        {"a time, text where the prices go", {"2024-01-05", "x", "y", "z", "w", "1"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NotARow(t.layout, c.fields, PriceTableOptions{}), c.notARow) << c.what;
}

} // namespace
