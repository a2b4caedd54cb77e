// The layout of a price file, told by its first rows (ReadLayout, called
// directly): the roles found by name, as --column names or places them, by
// --header, in yfinance's three-row header, and by guess in a file without
// a header; and each error of a layout that cannot be read.

#include "tests/unit/input/PriceText.h"

#include "runner/input/rows/layout/Layout.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using price_text::Named;
using price_text::PriceText;

// The largest size_t, which no column's index can reach.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// Where each role was found (kNone: not found), in the order of Column.
using Where = std::vector<std::size_t>;

// Turns the layout's optional columns into plain numbers that compare and print in one go. Indexes
// count from 0, while the positions in --column and in the messages count from 1: index 1 here is
// close=2 there.
Where WhereOf(const PriceLayout& layout)
{
    Where where;
    for (const auto& column : layout.columns)
        where.push_back(column ? *column : kNone);
    return where;
}

// Joins the notes, each ended by a newline, so that a case can look for a fragment in any of them,
// and an empty result means there were none.
std::string Notes(const PriceLayout& layout)
{
    std::string all;
    for (const std::string& note : layout.notes)
        all += note + "\n";
    return all;
}

PriceTableOptions Header(std::vector<std::string> names)
{
    PriceTableOptions options;
    options.header = std::move(names);
    return options;
}

// Takes the options by value and hands them back, so that a symbol can be added to options another
// helper has built.
PriceTableOptions WithSymbol(std::string symbol, PriceTableOptions options = {})
{
    options.symbol = std::move(symbol);
    return options;
}

// One row of the tables below, in one of two forms. A refused text stops after the error, and the
// fields behind it are not looked at. An accepted one gives an empty error and must fill in all
// eight places of `where`, since Check indexes into it.
struct LayoutCase {
    const char* what;
    std::string text;
    PriceTableOptions options;
    std::string error = {}; // the whole input error; empty: a layout
    //             Date   Time   Open   High   Low    Close  Volume Symbol
    Where where = {};
    // Rows to pass over before the data: 1 for a plain header, 3 for yfinance's, 0 where the file
    // has none. The cases with 0 also set firstRowIsData, because the row read to find the layout
    // is then a price row and must not be lost.
    std::size_t headerRows = 1;
    bool firstRowIsData = false;
    // When left empty it is a claim of its own: the layout must then carry no notes at all.
    std::string note = {}; // part of the notes
};

// A short form that keeps the eight places of a case on one line.
const std::size_t N = kNone;

// Reads the layout of one case and compares either its error or everything the layout tells. The
// delimiter stays a comma for the tables below, even where the text uses another one, which is how
// the hints about a wrong delimiter are reached.
void Check(const LayoutCase& c, char delimiter = ',')
{
    SCOPED_TRACE(c.what);
    PriceText text(c.text, c.options, delimiter);
    std::string error;
    const std::optional<PriceLayout> layout = text.Layout(&error);
    // An expected error must match as a whole, hint included, and no layout may come with it. The
    // return keeps the checks below from dereferencing an empty optional.
    if (!c.error.empty()) {
        EXPECT_FALSE(layout.has_value());
        EXPECT_EQ(error, c.error);
        return;
    }
    // An ASSERT leaves only this function, so the caller's loop goes on to its next case; the
    // error is printed to tell why there is no layout.
    ASSERT_TRUE(layout.has_value()) << error;
    EXPECT_EQ(WhereOf(*layout), c.where);
    EXPECT_EQ(layout->headerRows, c.headerRows);
    EXPECT_EQ(text.FirstRowIsData(), c.firstRowIsData);
    // Places 0 and 1 are Date and Time, and either one makes the layout timed. "High,Low" has
    // neither, so its rows are untimed.
    EXPECT_EQ(layout->timed, c.where[0] != N || c.where[1] != N);
    EXPECT_NE(Notes(*layout).find(c.note), std::string::npos) << Notes(*layout);
    // Searching for an empty string succeeds in any text, so the check above proves nothing for a
    // case without a note; this one makes an unexpected note fail.
    if (c.note.empty()) {
        EXPECT_EQ(Notes(*layout), "");
    }
}

TEST(ReadLayout, RolesFoundByName)
{
    // Names are matched loosely, but look-alikes must stay out: among "Adj. Open,Open,High,Adj.
    // High" after a Date, Open is index 2 and High 3, not 1 and 4. Price or Last stands in for a
    // missing Close and leaves a note; both together are refused, as a guess could pick the wrong
    // one. If High and Low are both missing, the hint gives a full command when two unclaimed
    // columns remain (Peak, Trough), else placeholders.
    const std::vector<LayoutCase> cases = {
        {"the usual names", "Date,Open,High,Low,Close,Volume\n", {}, "", {0, N, 1, 2, 3, 4, 5, N}},
        {"any case, spaces round", " date ,HIGH, low \n", {}, "", {0, N, N, 1, 2, N, N, N}},
        {"in angle brackets", "<DATE>,<TIME>,<HIGH>,<LOW>\n", {}, "", {0, 1, N, 2, 3, N, N, N}},
        {"after a ticker and a dot", "Date,AAPL.Open,AAPL.High,AAPL.Low\n", {}, "", {0, N, 1, 2, 3, N, N, N}},
        {"adjusted and previous figures beside the prices", "Date,Adj. Open,Open,High,Adj. High,Low,Adj. Low,PREV. CLOSE,close\n",
         {}, "", {0, N, 2, 3, 5, 8, N, N}},
        {"camelCase names with a unit word", "startTime,openPrice,highPrice,lowPrice,closePrice\n", {}, "",
         {N, N, 1, 2, 3, 4, N, N}},
        {"times of day under short and German names", "Datum,Uhr,High,Low\n", {}, "", {0, 1, N, 2, 3, N, N, N}},
        {"vendors' names of the time", "timestamp,High,Low\n", {}, "", {0, N, N, 1, 2, N, N, N}},
        {"Gmt time", "Gmt time,High,Low\n", {}, "", {0, N, N, 1, 2, N, N, N}},
        {"a bare t", "t,High,Low\n", {}, "", {0, N, N, 1, 2, N, N, N}},
        {"Ticker is the symbol", "Ticker,Date,High,Low\n", {}, "", {1, N, N, 2, 3, N, N, 0}},
        {"no time at all", "High,Low\n", {}, "", {N, N, N, 0, 1, N, N, N}},
        {"Price as the close", "Date,Price,High,Low\n", {}, "", {0, N, N, 2, 3, 1, N, N}, 1, false,
         "t.csv: no Close column; 'Price' is taken as the close"},
        {"Last as the close", "Date,High,Low,Last\n", {}, "", {0, N, N, 1, 2, 3, N, N}, 1, false,
         "'Last' is taken as the close"},
        {"a Close column wins over Price", "Date,Price,High,Low,Close\n", {}, "", {0, N, N, 2, 3, 4, N, N}},
        {"Price and Last", "Date,Price,High,Low,Last\n", {},
         "t.csv:1: no Close column, and both 'Price' and 'Last' could be the close; take one by its position: "
         "--column close=2"},
        {"two High columns", "Date,High,Low,high\n", {},
         "t.csv:1: duplicate High column: 'High' (column 2) and 'high' (column 4); take one by its position: "
         "--column high=2"},
        {"no High", "Date,Low,Close\n", {},
         "t.csv:1: no High column in the header; found 3 columns: 'Date', 'Low', 'Close' (read with delimiter ','); "
         "name the column that holds it: --column high=NAME (a name above, or its position from 1)"},
        {"no Low", "Date,High\n", {},
         "t.csv:1: no Low column in the header; found 2 columns: 'Date', 'High' (read with delimiter ','); name the "
         "column that holds it: --column low=NAME (a name above, or its position from 1)"},
        // German names are known ones; these are nobody's.
        {"neither, under names nobody uses", "Datum,Peak,Trough\n", {},
         "t.csv:1: no High column in the header; found 3 columns: 'Datum', 'Peak', 'Trough' (read with delimiter ','); "
         "name the columns: plugin-host --column high=Peak --column low=Trough t.csv"},
        {"neither, the free columns known by other roles", "Date,Open,Close\n", {},
         "t.csv:1: no High column in the header; found 3 columns: 'Date', 'Open', 'Close' (read with delimiter ','); "
         "name the columns that hold them: --column high=NAME --column low=NAME (names above, or positions from 1)"},
        {"another delimiter in the header", "Date;High;Low\n", {},
         "t.csv:1: no High column in the header; found one column: 'Date;High;Low' (read with delimiter ','; the "
         "header also holds ';': try --delimiter ';')"},
        {"a tab in the header", "Date\tHigh\tLow\n", {},
         "t.csv:1: no High column in the header; found one column: 'Date\\tHigh\\tLow' (read with delimiter ','; the "
         "header also holds tab: try --delimiter tab)"},
        {"the file is empty", "", {}, "t.csv: the file is empty"},
    };
    // SCOPED_TRACE in Check puts the case's name on each failure, so the rows need no tests of
    // their own.
    for (const LayoutCase& c : cases)
        Check(c);
}

// --column ROLE=NAME and ROLE=N: by name as written, then as recognition
// reads names; by position from 1 up to the number of columns.
TEST(ReadLayout, ColumnsNamedOrPlaced)
{
    const std::string h = "Date,Hi,Lo,Close\n";
    // Named calls nest, the inner one's options feeding the outer. Where a case below wraps hiLo
    // in another Named for High, the outer value is the one that counts, as the expected messages
    // with high=0 and high=5 show.
    const PriceTableOptions hiLo = Named(Column::Low, "Lo", Named(Column::High, "Hi"));
    // With four columns, position 4 is accepted as index 3, while 0 and 5 are refused. A placed
    // column is used up: close=2 takes the column called High, and the search for High then fails
    // although the name is there. An exact spelling gets no preference over another case: 'Hi'
    // fits columns 2 and 4 of "Date,Hi,Lo,hi" and is refused as ambiguous.
    const std::vector<LayoutCase> cases = {
        {"by name", h, hiLo, "", {0, N, N, 1, 2, 3, N, N}},
        {"by name, any case", h, Named(Column::Low, "LO", Named(Column::High, "hi")), "", {0, N, N, 1, 2, 3, N, N}},
        {"by name as recognition reads it", "Date,<HI>,Lo\n", Named(Column::Low, "Lo", Named(Column::High, "HI")), "",
         {0, N, N, 1, 2, N, N, N}},
        {"by position", h, Named(Column::Low, "3", Named(Column::High, "2")), "", {0, N, N, 1, 2, 3, N, N}},
        {"the last position", h, Named(Column::Close, "4", hiLo), "", {0, N, N, 1, 2, 3, N, N}},
        {"a named column wins over recognition", "Date,High,Low,Mid\n", Named(Column::High, "Mid"), "",
         {0, N, N, 3, 2, N, N, N}},
        {"a column taken by position is not recognised too", "Date,High,Low,Close\n", Named(Column::Close, "2"),
         "t.csv:1: no High column in the header; found 4 columns: 'Date', 'High', 'Low', 'Close' (read with "
         "delimiter ','); name the column that holds it: --column high=NAME (a name above, or its position from 1)"},
        {"position 0", h, Named(Column::High, "0", hiLo),
         "t.csv:1: --column high=0: there is no column 0; the file has 4 columns"},
        {"one past the last", h, Named(Column::High, "5", hiLo),
         "t.csv:1: --column high=5: there is no column 5; the file has 4 columns"},
        {"one column", "Hi\n", Named(Column::High, "2"), "t.csv:1: --column high=2: there is no column 2; the file has 1 column"},
        {"no such name", h, Named(Column::High, "Top", hiLo),
         "t.csv:1: no column named 'Top' for High; found 4 columns: 'Date', 'Hi', 'Lo', 'Close' (read with delimiter "
         "',')"},
        {"an empty name", h, Named(Column::High, "", hiLo),
         "t.csv:1: no column named '' for High; found 4 columns: 'Date', 'Hi', 'Lo', 'Close' (read with delimiter "
         "',')"},
        {"two columns of the name", "Date,Hi,Lo,hi\n", hiLo,
         "t.csv:1: more than one column is named 'Hi' (columns 2 and 4); take one by its position: --column high=2"},
    };
    for (const LayoutCase& c : cases)
        Check(c);
}

// --header: the first row is data, and must not be a header row itself.
TEST(ReadLayout, NamesGivenWithHeader)
{
    // The names must be as many as the first row's fields, since a shifted name would read the
    // wrong prices. A row made up of column names is refused as a header, but one known name among
    // numbers, as in "High,12,9", is still data. Roles are then looked for in the given names just
    // as in a header, so a missing Low gives the same message.
    const std::vector<LayoutCase> cases = {
        {"names for a headerless file", "2024-01-02,12,9\n", Header({"Date", "High", "Low"}), "", {0, N, N, 1, 2, N, N, N},
         0, true, "t.csv: no header row; the columns as --header names them"},
        {"too few names", "2024-01-02,12,9\n", Header({"Date", "High"}),
         "t.csv:1: --header gives 2 names; the first row has 3 fields"},
        {"too many names", "2024-01-02,12,9\n", Header({"Date", "High", "Low", "Close"}),
         "t.csv:1: --header gives 4 names; the first row has 3 fields"},
        {"a file with a header row", "Date,High,Low\n2024-01-02,12,9\n", Header({"Date", "High", "Low"}),
         "t.csv:1: the first row names columns ('Date', 'High', 'Low'): the file has a header row; --header is for "
         "files without one"},
        {"a first row of names and numbers is data", "High,12,9\n", Header({"Name", "High", "Low"}), "",
         {N, N, N, 1, 2, N, N, N}, 0, true, "as --header names them"},
        {"names that lack Low", "2024-01-02,12,9\n", Header({"Date", "High", "Close"}),
         "t.csv:1: no Low column in the header; found 3 columns: 'Date', 'High', 'Close' (read with delimiter ','); "
         "name the column that holds it: --column low=NAME (a name above, or its position from 1)"},
    };
    for (const LayoutCase& c : cases)
        Check(c);
}

// yfinance's header: Price, Ticker and Date rows; the columns of one
// ticker.
TEST(ReadLayout, ThreeRowHeader)
{
    const std::string one = "Price,Close,High,Low\nTicker,SPY,SPY,SPY\nDate,,,\n";
    // Each name appears once a ticker, which would be a duplicate in a plain header; the Ticker
    // row tells them apart. QQQ owns indexes 2, 4 and 6, hence Close 2, High 4 and Low 6 when it
    // is chosen, and the lower-case "qqq" finds it.
    const std::string two = "Price,Close,Close,High,High,Low,Low\nTicker,SPY,QQQ,SPY,QQQ,SPY,QQQ\nDate,,,,,,\n";
    const std::vector<LayoutCase> cases = {
        {"one ticker", one, {}, "", {0, N, N, 2, 3, 1, N, N}, 3, false,
         "t.csv: a header of three rows (Price, Ticker, Date, as yfinance writes it): the ticker SPY"},
        {"two tickers", two, {},
         "t.csv:2: the header names 2 tickers (SPY, QQQ), each with its own columns; choose one: plugin-host --symbol "
         "SPY t.csv"},
        {"the second ticker chosen", two, WithSymbol("qqq"), "", {0, N, N, 4, 6, 2, N, N}, 3, false, "the ticker QQQ"},
        {"a ticker not there", two, WithSymbol("DIA"),
         "t.csv:2: no column of the ticker 'DIA' (--symbol); the header names SPY, QQQ"},
        {"a Ticker row that names none", "Price,Close,High,Low\nTicker,,,\nDate,,,\n", {},
         "t.csv:2: the Ticker row of the header names no ticker"},
        {"a Ticker row of another length", "Price,Close,High,Low\nTicker,SPY,SPY\nDate,,,\n", {},
         "t.csv:2: the Ticker row has 3 fields where the header has 4"},
        {"no Date row", "Price,Close,High,Low\nTicker,SPY,SPY,SPY\n", {},
         "t.csv:1: the header's Price and Ticker rows are not followed by its Date row"},
        {"a Date row with more in it", "Price,Close,High,Low\nTicker,SPY,SPY,SPY\nDate,1,,\n", {},
         "t.csv:3: the header's Price and Ticker rows are followed by 'Date', '1', '', '', not by its Date row (the "
         "name of the date column, the other fields empty)"},
        {"Price then data: one header row", "Price,High,Low\n1,2,0.5\n", {}, "", {N, N, N, 1, 2, 0, N, N}, 1, true,
         "'Price' is taken as the close"},
    };
    for (const LayoutCase& c : cases)
        Check(c);
}

// No header row: the usual order of such files by guess (time, open, high,
// low, close, volume), the columns --column places, or an error saying what
// to type.
TEST(ReadLayout, NoHeaderRow)
{
    // The guess needs a time followed by at least four numbers. A separate time of day shifts the
    // prices by one, so Open is index 2 instead of 1, and of eight fields the last two are left
    // unread. With High and Low placed by hand, their fields decide: "x,12,9" is data, while
    // "x,12,y" is a header row and gives no note. Where the guess fails, the suggested names fit
    // the row's width: three fields with a date give Date,High,Low.
    const std::vector<LayoutCase> cases = {
        {"the usual order", "2024-01-02,10,12,9,11\n", {}, "", {0, N, 1, 2, 3, 4, N, N}, 0, true,
         "t.csv: no header row; the columns are taken in the usual order of such files, Date, Open, High, Low, Close, "
         "and every row is checked against it; if they are otherwise, name them with --header"},
        {"with a volume", "2024-01-02,10,12,9,11,1000\n", {}, "", {0, N, 1, 2, 3, 4, 5, N}, 0, true,
         "Date, Open, High, Low, Close, Volume, and every row"},
        {"with more", "2024-01-02,10,12,9,11,1000,7,8\n", {}, "", {0, N, 1, 2, 3, 4, 5, N}, 0, true,
         "Date, Open, High, Low, Close, Volume (and 2 more, not read), and every row"},
        {"a date and a time", "2024-01-02,09:30,10,12,9,11\n", {}, "", {0, 1, 2, 3, 4, 5, N, N}, 0, true,
         "Date, Time, Open, High, Low, Close, and every row"},
        {"placed by --column", "x,12,9\n", Named(Column::Low, "3", Named(Column::High, "2")), "", {N, N, N, 1, 2, N, N, N},
         0, true, "t.csv: no header row; the columns as --column places them"},
        {"High placed, Low not a number: a header row", "x,12,y\n", Named(Column::Low, "3", Named(Column::High, "2")),
         "", {N, N, N, 1, 2, N, N, N}},
        {"four prices but no time", "10,12,9,11\n", {},
         "t.csv:1: the file seems to have no header row: its first row ('10', '12', '9', '11') names no column and "
         "holds data, but not as time, open, high, low, close; name the columns in their order: plugin-host --header "
         "Open,High,Low,Close t.csv (or take High and Low by their positions: --column high=N --column low=N)"},
        {"a time and too few prices", "2024-01-02,12,9\n", {},
         "t.csv:1: the file seems to have no header row: its first row ('2024-01-02', '12', '9') names no column and "
         "holds data, but not as time, open, high, low, close; name the columns in their order: plugin-host --header "
         "Date,High,Low t.csv (or take High and Low by their positions: --column high=N --column low=N)"},
        {"a time and three prices", "2024-01-02,10,12,9\n", {},
         "t.csv:1: the file seems to have no header row: its first row ('2024-01-02', '10', '12', '9') names no "
         "column and holds data, but not as time, open, high, low, close; name the columns in their order: "
         "plugin-host --header Date,High,Low,Close t.csv (or take High and Low by their positions: --column high=N "
         "--column low=N)"},
    };
    for (const LayoutCase& c : cases)
        Check(c);
}

} // namespace
