// plugin-host on the shapes of files that traders' platforms and data vendors
// write (the README's table "Files from common sources": files without a
// header row, yfinance's three-row header, the close named Price, columns
// by position, many symbols in one file): each, run as the table says, gives
// the stops that the same bars give as a plain ISO CSV.

#include "tests/support/CsvText.h"
#include "tests/support/HostRun.h"
#include "examples/PriceWalk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace host_run;

namespace {

// One bar as text, to four decimals: open and close inside high-low.
struct Bar {
    std::string open, high, low, close;
};

std::vector<Bar> SomeBars(std::size_t count, std::uint64_t seed)
{
    std::vector<Bar> bars;
    std::size_t i = 0;
    for (const auto& b : PriceWalk(count, seed)) {
        const double a = b.low + (b.high - b.low) * 0.3;
        const double z = b.low + (b.high - b.low) * 0.8;
        const bool up = i++ % 3 != 0;
        bars.push_back({Price(up ? a : z), Price(b.high), Price(b.low), Price(up ? z : a)});
    }
    return bars;
}

// The last field of each line of `csv` after the first `skip` (the header).
std::vector<std::string> Stops(const std::string& csv, std::size_t skip, char delimiter = ',')
{
    std::vector<std::string> values;
    const std::vector<std::string> lines = Lines(csv);
    for (std::size_t i = skip; i < lines.size(); ++i)
        values.push_back(lines[i].substr(lines[i].rfind(delimiter) + 1));
    return values;
}

// Minute `i` of 2024-01-02 from 09:30, as epoch seconds.
long long EpochSeconds(std::size_t i)
{
    using namespace std::chrono;
    const sys_seconds t = sys_days{year{2024} / 1 / 2} + hours{9} + minutes{30 + static_cast<int>(i)};
    return t.time_since_epoch().count();
}

// Minute `i` from 09:30, as "HH:MM".
std::string ClockTime(std::size_t i, const char* separator = ":")
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%02u%s%02u", static_cast<unsigned>(9 + (30 + i) / 60 % 24), separator,
                  static_cast<unsigned>((30 + i) % 60));
    return buffer;
}

class ShapesTest : public RunnerTest {
protected:
    void SetUp() override
    {
        RunnerTest::SetUp();
        m_bars = SomeBars(40, 11);
        m_expected = Reference(m_bars, "plain.csv");
    }

    // The stops of `bars` as a plain ISO CSV gives them: one bar a minute.
    std::vector<std::string> Reference(const std::vector<Bar>& bars, const std::string& name) const
    {
        std::string plain = "Date,Open,High,Low,Close\n";
        for (std::size_t i = 0; i < bars.size(); ++i)
            plain += "2024-01-02 " + ClockTime(i) + "," + bars[i].open + "," + bars[i].high + "," + bars[i].low + "," +
                     bars[i].close + "\n";
        const Outcome r = Host(Quoted(Write(name, plain)));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        std::vector<std::string> stops = Stops(r.out, 1);
        EXPECT_EQ(stops.size(), bars.size());
        return stops;
    }

    // The file's text: `header` (its lines, if any), then a row per bar.
    std::string File(const std::string& header, const std::function<std::string(std::size_t, const Bar&)>& row) const
    {
        std::string text = header;
        for (std::size_t i = 0; i < m_bars.size(); ++i)
            text += row(i, m_bars[i]) + "\n";
        return text;
    }

    std::vector<Bar> m_bars;
    std::vector<std::string> m_expected;
};

// The shapes read as they come, or with the one option the README's table
// names; each gives the stops of the plain file.
TEST_F(ShapesTest, EachSourceGivesTheStopsOfThePlainFile)
{
    using B = const Bar&;
    struct Case {
        const char* what;
        std::string text;
        std::string args;      // the command's options
        std::size_t skip;      // header lines in the output
        std::string note;      // expected on standard error; empty: nothing
        char delimiter = ',';
        bool newestFirst = false;
    };
    const std::string mt4 = File("", [](std::size_t i, B b) {
        return "2024.01.02," + ClockTime(i) + "," + b.open + "," + b.high + "," + b.low + "," + b.close + ",118";
    });
    const std::string usualNote = "no header row; the columns are taken in the usual order of such files";
    const std::vector<Case> cases = {
        {"MetaTrader 4 history", mt4, "", 0, usualNote + ", Date, Time, Open, High, Low, Close, Volume, and every row"},
        {"Binance klines, open time in milliseconds", File("", [](std::size_t i, B b) {
             const long long ms = EpochSeconds(i) * 1000;
             return std::to_string(ms) + "," + b.open + "," + b.high + "," + b.low + "," + b.close + ",12.5," +
                    std::to_string(ms + 59999) + ",1250.5,31,6.25,625.25,0";
         }), "", 0, usualNote + ", Date, Open, High, Low, Close, Volume (and 6 more, not read)"},
        {"Kraken OHLCVT", File("", [](std::size_t i, B b) {
             return std::to_string(EpochSeconds(i)) + "," + b.open + "," + b.high + "," + b.low + "," + b.close + ",3.5,17";
         }), "", 0, usualNote + ", Date, Open, High, Low, Close, Volume (and 1 more, not read)"},
        {"NinjaTrader", File("", [](std::size_t i, B b) {
             return "20240102 " + ClockTime(i, "") + "00;" + b.open + ";" + b.high + ";" + b.low + ";" + b.close + ";240";
         }), "", 0, usualNote + ", Date, Open, High, Low, Close, Volume, and every row", ';'},
        {"headerless, another order: names given", File("", [](std::size_t i, B b) {
             return "2024-01-02 " + ClockTime(i) + "," + b.high + "," + b.low + "," + b.open + "," + b.close;
         }), "--header Date,High,Low,Open,Close", 0, "no header row; the columns as --header names them"},
        {"headerless, another order: columns by position", File("", [](std::size_t i, B b) {
             return b.low + "," + b.high + ",2024-01-02 " + ClockTime(i);
         }), "--column low=1 --column high=2 --column date=3", 0, "no header row; the columns as --column places them"},
        {"headerless, asked for a header row", mt4, "--output-header", 1, usualNote},
        {"MetaTrader with a header, a column named as shown", File("<DATE>\t<TIME>\t<OPEN>\t<HIGH>\t<LOW>\t<CLOSE>\n", [](std::size_t i, B b) {
             return "2024.01.02\t" + ClockTime(i) + "\t" + b.open + "\t" + b.high + "\t" + b.low + "\t" + b.close;
         }), "--column high=HIGH --column low=low", 1, "", '\t'},
        // Newest first, US dates, quoted, volume as "1.2K" and the change in
        // per cent: the close is the Price column.
        {"Investing.com", [&] {
             std::string text = "\"Date\",\"Price\",\"Open\",\"High\",\"Low\",\"Vol.\",\"Change %\"\n";
             for (std::size_t k = m_bars.size(); k-- > 0;) {
                 const Bar& b = m_bars[k];
                 text += "\"01/02/2024 " + ClockTime(k) + "\",\"" + b.close + "\",\"" + b.open + "\",\"" + b.high +
                         "\",\"" + b.low + "\",\"1.2K\",\"0.10%\"\n";
             }
             return text;
         }(), "", 1, "no Close column; 'Price' is taken as the close", ',', true},
        {"yfinance, three header rows", File("Price,Close,High,Low,Open,Volume\nTicker,EURUSD=X,EURUSD=X,EURUSD=X,EURUSD=X,EURUSD=X\nDatetime,,,,,\n",
             [](std::size_t i, B b) {
                 return "2024-01-02 " + ClockTime(i) + ":00+00:00," + b.close + "," + b.high + "," + b.low + "," + b.open + ",0";
             }), "", 3, "a header of three rows (Price, Ticker, Date, as yfinance writes it): the ticker EURUSD=X"},
        {"yfinance, several tickers: one chosen", File("Price,Close,Close,High,High,Low,Low\nTicker,AAPL,MSFT,AAPL,MSFT,AAPL,MSFT\nDate,,,,,,\n",
             [](std::size_t i, B b) {
                 return "2024-01-02 " + ClockTime(i) + ",1," + b.close + ",3," + b.high + ",1," + b.low;
             }), "--symbol msft", 3, "the ticker MSFT"},
        {"two columns of one name: one taken by position", File("Date,Close,Close,High,Low\n", [](std::size_t i, B b) {
             return "2024-01-02 " + ClockTime(i) + "," + b.close + ",0," + b.high + "," + b.low;
         }), "--column close=2", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome r = Host(c.args + " " + Quoted(Write("in.csv", c.text)));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        if (c.note.empty())
            EXPECT_EQ(r.err, "");
        else
            EXPECT_NE(r.err.find("plugin-host: note: " + Native(Dir() / "in.csv") + ": "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.note), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("warning") != std::string::npos, c.newestFirst) << r.err;
        EXPECT_EQ(r.err.find("the rows run newest first") != std::string::npos, c.newestFirst) << r.err;
        std::vector<std::string> stops = Stops(r.out, c.skip, c.delimiter);
        if (c.newestFirst)
            std::reverse(stops.begin(), stops.end());
        EXPECT_EQ(stops, m_expected);
        // The input's rows come back as they were, the stops appended.
        const std::vector<std::string> in = Lines(c.text);
        const std::vector<std::string> out = Lines(r.out);
        ASSERT_EQ(out.size(), m_bars.size() + c.skip);
        const std::size_t inSkip = in.size() - m_bars.size();
        for (std::size_t k = 0; k < m_bars.size(); ++k)
            EXPECT_EQ(out[c.skip + k].substr(0, in[inSkip + k].size() + 1), in[inSkip + k] + c.delimiter);
        // Live mode reads each shape alike (a newest-first file only whole).
        if (!c.newestFirst) {
            const Outcome live = Host("--mode live " + c.args + " " + Quoted(Dir() / "in.csv"));
            ASSERT_EQ(live.exitCode, 0) << live.err;
            EXPECT_EQ(live.out, r.out);
            EXPECT_EQ(live.err, r.err);
        }
    }
}

// Output of a headerless file has no header, unless asked; a three-row
// header comes back whole, the plot named in the first row and given the
// ticker in the second.
TEST_F(ShapesTest, HeaderRowsOfTheOutput)
{
    const std::string mt4 = File("", [](std::size_t i, const Bar& b) {
        return "2024.01.02," + ClockTime(i) + "," + b.open + "," + b.high + "," + b.low + "," + b.close + ",118";
    });
    const fs::path file = Write("mt4.csv", mt4);
    const Outcome plain = Host(Quoted(file));
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(Lines(plain.out)[0].substr(0, 17), "2024.01.02,09:30,");
    const Outcome asked = Host("--output-header " + Quoted(file));
    ASSERT_EQ(asked.exitCode, 0) << asked.err;
    EXPECT_EQ(Lines(asked.out)[0], "Date,Time,Open,High,Low,Close,Volume,ParCl");
    // (Not "T": a lone t names the time column, as some vendors write it.)
    const Outcome named = Host("--output-header --header D,Tm,O,H,L,C,V " + Quoted(file) + " --column high=H --column low=L");
    ASSERT_EQ(named.exitCode, 0) << named.err;
    EXPECT_EQ(Lines(named.out)[0], "D,Tm,O,H,L,C,V,ParCl");

    const Outcome yf = Host(Quoted(Write("yf.csv", File("Price,Adj Close,Close,High,Low,Open,Volume\n"
                                                        "Ticker,EURUSD=X,EURUSD=X,EURUSD=X,EURUSD=X,EURUSD=X,EURUSD=X\n"
                                                        "Date,,,,,,\n",
                                                        [](std::size_t i, const Bar& b) {
                                                            return "2024-01-02 " + ClockTime(i) + "," + b.close + "," +
                                                                   b.close + "," + b.high + "," + b.low + "," + b.open + ",0";
                                                        }))));
    ASSERT_EQ(yf.exitCode, 0) << yf.err;
    const std::vector<std::string> lines = Lines(yf.out);
    EXPECT_EQ(lines[0], "Price,Adj Close,Close,High,Low,Open,Volume,ParCl");
    EXPECT_EQ(lines[1], "Ticker,EURUSD=X,EURUSD=X,EURUSD=X,EURUSD=X,EURUSD=X,EURUSD=X,EURUSD=X");
    EXPECT_EQ(lines[2], "Date,,,,,,,");
}

// Where plugin-host cannot tell the columns, it says what to type; the
// headerless order is checked on every row, not only the first.
TEST_F(ShapesTest, ErrorsShowTheCommand)
{
    struct Case {
        const char* what;
        std::string text;
        std::string args;
        std::string message;
    };
    // Low and high swapped from the second bar on: the first row reads as
    // the usual order, a later one cannot be.
    std::string swapped = "2024.01.02,09:30,1.1,1.2,1.0,1.15,100\n2024.01.02,09:31,1.1,1.2,1.0,1.15,100\n"
                          "2024.01.02,09:32,1.15,1.1,1.2,1.15,100\n";
    const std::vector<Case> cases = {
        {"headerless, prices first", "1.2,1.0,1.1,2024-01-02\n1.3,1.1,1.2,2024-01-03\n", "",
         "bad.csv:1: the file seems to have no header row: its first row ('1.2', '1.0', '1.1', '2024-01-02') names no "
         "column and holds data, but not as time, open, high, low, close; name the columns in their order: "
         "plugin-host --header Open,High,Low,Close "},
        {"headerless, a date and too few prices", "2024-01-02,2,1\n", "",
         "bad.csv:1: the file seems to have no header row: its first row ('2024-01-02', '2', '1') names no column and "
         "holds data, but not as time, open, high, low, close; name the columns in their order: plugin-host --header "
         "Date,High,Low "},
        {"headerless, one column by position", "2024.01.02,00:00,1.1,1.2,1.0,1.15,100\n", "--column volume=7",
         "bad.csv:1: the file seems to have no header row"},
        {"headerless, a later row out of the usual order", swapped, "",
         "bad.csv:3: the prices 1.15, 1.1, 1.2, 1.15 are not open, high, low, close (the high the largest, the low the "
         "smallest), the order taken for a file without a header row: its columns are in another order; name them in "
         "the order this row's prices fit: plugin-host --header Date,Time,Open,Low,High,Close,Volume "},
        {"--header on a file with a header", "Date,High,Low\n2024-01-02,2,1\n", "--header Date,High,Low",
         "bad.csv:1: the first row names columns ('Date', 'High', 'Low'): the file has a header row; --header is for "
         "files without one"},
        {"--header of another count", "2024-01-02,2,1\n", "--header Date,High", "bad.csv:1: --header gives 2 names; the first row has 3 fields"},
        {"a position past the last column", "Date,High,Low\n2024-01-02,2,1\n", "--column high=4",
         "bad.csv:1: --column high=4: there is no column 4; the file has 3 columns"},
        {"two columns of one name", "Date,Close,Close,High,Low\n2024-01-02,1,1,2,1\n", "",
         "bad.csv:1: duplicate Close column: 'Close' (column 2) and 'Close' (column 3); take one by its position: "
         "--column close=2"},
        {"two columns of one name, named", "Date,Close,Close,High,Low\n2024-01-02,1,1,2,1\n", "--column close=close",
         "bad.csv:1: more than one column is named 'close' (columns 2 and 3); take one by its position: --column close=2"},
        {"yfinance, several tickers", "Price,High,High,Low,Low\nTicker,AAPL,MSFT,AAPL,MSFT\nDate,,,,\n2024-01-02,2,3,1,2\n", "",
         "bad.csv:2: the header names 2 tickers (AAPL, MSFT), each with its own columns; choose one: plugin-host "
         "--symbol AAPL "},
        {"yfinance, a ticker not there", "Price,High,Low\nTicker,AAPL,AAPL\nDate,,\n2024-01-02,2,1\n", "--symbol SPY",
         "bad.csv:2: no column of the ticker 'SPY' (--symbol); the header names AAPL"},
        {"yfinance, no Date row", "Price,High,Low\nTicker,AAPL,AAPL\n2024-01-02,2,1\n", "",
         "bad.csv:3: the header's Price and Ticker rows are followed by '2024-01-02', '2', '1', not by its Date row"},
        {"Price and Last", "Date,Price,Last,High,Low\n2024-01-02,1,1,2,1\n", "",
         "bad.csv:1: no Close column, and both 'Price' and 'Last' could be the close; take one by its position: --column close=2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome r = Host(c.args + " " + Quoted(Write("bad.csv", c.text)));
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// A day file of several symbols: each symbol is a series of its own,
// computed in time order; the rows come back in the file's order.
class SymbolsTest : public ShapesTest {
protected:
    void SetUp() override
    {
        ShapesTest::SetUp();
        for (std::size_t s = 0; s < 3; ++s) {
            m_series.push_back(SomeBars(30 + 5 * s, 20 + s));
            m_stops.push_back(Reference(m_series.back(), "plain" + std::to_string(s) + ".csv"));
        }
        // By time, the symbols in turn at each minute; one symbol's rows
        // newest first, in a block of its own at the end.
        m_text = "Ticker,Date,Open,High,Low,Close,Volume\n";
        for (std::size_t i = 0; i < 35; ++i)
            for (std::size_t s = 0; s < 2; ++s)
                if (i < m_series[s].size())
                    m_text += Row(s, i);
        for (std::size_t i = m_series[2].size(); i-- > 0;)
            m_text += Row(2, i);
    }

    std::string Row(std::size_t s, std::size_t i) const
    {
        const Bar& b = m_series[s][i];
        return std::string(m_names[s]) + ",2024-01-02 " + ClockTime(i) + "," + b.open + "," + b.high + "," + b.low +
               "," + b.close + ",100\n";
    }

    // The stops of each symbol's rows in `csv`, in the order they come.
    std::map<std::string, std::vector<std::string>> BySymbol(const std::string& csv) const
    {
        std::map<std::string, std::vector<std::string>> stops;
        const std::vector<std::string> lines = Lines(csv);
        for (std::size_t i = 1; i < lines.size(); ++i)
            stops[lines[i].substr(0, lines[i].find(','))].push_back(lines[i].substr(lines[i].rfind(',') + 1));
        return stops;
    }

    const char* m_names[3] = {"AAPL", "MSFT", "SPY"};
    std::vector<std::vector<Bar>> m_series;
    std::vector<std::vector<std::string>> m_stops;
    std::string m_text;
};

TEST_F(SymbolsTest, EachSymbolIsItsOwnSeries)
{
    const fs::path file = Write("day.csv", m_text);
    const Outcome r = Host(Quoted(file));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("note: " + Native(file) + ": 3 symbols, each computed as a series of its own"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("warning: " + Native(file) + ": the rows of SPY run newest first"), std::string::npos) << r.err;
    // The rows as they were, in their order.
    const std::vector<std::string> in = Lines(m_text);
    const std::vector<std::string> out = Lines(r.out);
    ASSERT_EQ(out.size(), in.size());
    EXPECT_EQ(out[0], in[0] + ",ParCl");
    for (std::size_t k = 1; k < in.size(); ++k)
        EXPECT_EQ(out[k].substr(0, in[k].size() + 1), in[k] + ",");
    auto stops = BySymbol(r.out);
    std::reverse(stops["SPY"].begin(), stops["SPY"].end());
    for (std::size_t s = 0; s < 3; ++s)
        EXPECT_EQ(stops[m_names[s]], m_stops[s]) << m_names[s];

    // One symbol: only its rows, in batch and live mode alike; a chart of it.
    for (const std::string mode : {"batch", "live"}) {
        SCOPED_TRACE(mode);
        const Outcome one = Host("--mode " + mode + " --symbol msft --svg " + Quoted(Dir() / "msft.svg") + " " + Quoted(file));
        ASSERT_EQ(one.exitCode, 0) << one.err;
        EXPECT_EQ(BySymbol(one.out), (std::map<std::string, std::vector<std::string>>{{"MSFT", m_stops[1]}}));
        EXPECT_NE(Slurp(Dir() / "msft.svg").find("ParabolicSAR on day.csv, MSFT ("), std::string::npos);
    }
}

TEST_F(SymbolsTest, ErrorsNameTheSymbols)
{
    const fs::path file = Write("day.csv", m_text);
    const fs::path chart = Dir() / "chart.svg";
    struct Case {
        const char* what;
        std::string args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"a chart of several symbols", "--svg " + Quoted(chart),
         "day.csv: the file holds 3 symbols (AAPL, MSFT, SPY); a chart shows one: add --symbol AAPL (or another of them)"},
        {"a page of several symbols", "--html " + Quoted(Dir() / "chart.html"), "day.csv: the file holds 3 symbols"},
        {"a symbol not in the file", "--symbol QQQ", "day.csv: no row of the symbol 'QQQ' (--symbol); the file holds AAPL, MSFT, SPY"},
        {"live: a second symbol", "--mode live",
         "day.csv:3: the symbol MSFT after AAPL (line 2): live mode follows one symbol; choose it: plugin-host --mode "
         "live --symbol AAPL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome r = Host(c.args + " " + Quoted(file));
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(chart));
    }
    // The chart's error names ten symbols at most, and says where there are more.
    for (const int count : {10, 11}) {
        SCOPED_TRACE(count);
        std::string text = "Symbol,Date,High,Low\n", named;
        for (int k = 0; k < count; ++k) {
            text += "S" + std::to_string(k) + ",2024-01-02,2,1\n";
            if (k < 10)
                named += (k > 0 ? ", S" : "S") + std::to_string(k);
        }
        const Outcome r = Host("--svg " + Quoted(chart) + " " + Quoted(Write("many.csv", text)));
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("many.csv: the file holds " + std::to_string(count) + " symbols (" + named +
                             (count > 10 ? ", ..." : "") + "); a chart shows one: add --symbol S0"),
                  std::string::npos)
            << r.err;
    }
    const Outcome noColumn = Host("--symbol AAPL " + Quoted(Write("plain.csv", "Date,High,Low\n2024-01-02,2,1\n")));
    EXPECT_EQ(noColumn.exitCode, 2);
    EXPECT_NE(noColumn.err.find("plain.csv:1: --symbol AAPL: the file has no Symbol or Ticker column"), std::string::npos)
        << noColumn.err;
    // Time order is checked within each symbol.
    const Outcome back = Host(Quoted(Write("back.csv", "Symbol,Date,High,Low\nA,2024-01-03,2,1\nB,2024-01-02,2,1\n"
                                                       "A,2024-01-04,2,1\nA,2024-01-02,2,1\n")));
    EXPECT_EQ(back.exitCode, 2);
    EXPECT_NE(back.err.find("back.csv:5: the time '2024-01-02' is earlier than '2024-01-04' on line 4 of A"),
              std::string::npos)
        << back.err;
}

// Live mode reads the headerless shapes as batch mode does.
TEST_F(ShapesTest, LiveReadsTheSameShapes)
{
    using B = const Bar&;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", File("", [](std::size_t i, B b) {
             return "2024.01.02," + ClockTime(i) + "," + b.open + "," + b.high + "," + b.low + "," + b.close + ",118";
         })},
        {"--column low=1 --column high=2", File("", [](std::size_t, B b) { return b.low + "," + b.high; })},
        {"--header Date,Low,High", File("", [](std::size_t i, B b) { return "2024-01-02T" + ClockTime(i) + "," + b.low + "," + b.high; })},
        {"", File("Price,Close,High,Low\nTicker,X,X,X\nDate,,,\n", [](std::size_t i, B b) {
             return "2024-01-02 " + ClockTime(i) + "," + b.close + "," + b.high + "," + b.low;
         })},
    };
    for (const auto& [args, text] : cases) {
        SCOPED_TRACE(args + "\n" + text.substr(0, 60));
        const fs::path file = Write("in.csv", text);
        const Outcome batch = Host(args + " " + Quoted(file));
        const Outcome live = Host("--mode live " + args + " " + Quoted(file));
        ASSERT_EQ(batch.exitCode, 0) << batch.err;
        ASSERT_EQ(live.exitCode, 0) << live.err;
        EXPECT_EQ(live.out, batch.out);
        EXPECT_EQ(live.err, batch.err);
        EXPECT_EQ(Stops(batch.out, Lines(batch.out).size() - m_bars.size()), m_expected);
    }
}

// Two exports joined with `cat`: the second's byte-order mark starts a
// line inside the input. Batch and live take it off alike, with a note that
// names its line, and write the row without it; a header repeated after it
// is refused as a repeated header is.
TEST_F(ShapesTest, AFileJoinedAfterAnotherReadsAlikeInBothModes)
{
    const std::string mark = "\xEF\xBB\xBF";
    const std::string header = "Date,Open,High,Low,Close\n";
    const auto row = [](std::size_t i, const Bar& b) {
        return "2024-01-02 " + ClockTime(i) + "," + b.open + "," + b.high + "," + b.low + "," + b.close;
    };
    const std::string plain = File(header, row);
    // The start of row 25 (line 26), and the same text with the mark there.
    std::size_t at = 0;
    for (int n = 0; n < 25; ++n)
        at = plain.find('\n', at) + 1;
    std::string joined = plain;
    joined.insert(at, mark);
    std::string twoHeaders = plain;
    twoHeaders.insert(at, mark + header);
    std::string withoutMark = plain;
    withoutMark.insert(at, header);

    const fs::path file = Write("joined.csv", mark + joined);
    for (const char* mode : {"batch", "live"}) {
        SCOPED_TRACE(mode);
        const Outcome r = Host(std::string("--mode ") + mode + " " + Quoted(file));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // One line, its end as the platform writes it (CRLF on Windows).
        const std::string said = r.err.substr(0, r.err.find_first_of("\r\n"));
        EXPECT_EQ(said, "plugin-host: note: " + file.string() +
                            ":26: the row starts with a byte-order mark, as where one file is joined after another; "
                            "the mark is no data and is taken off, here and on any later row that starts with one");
        EXPECT_EQ(r.err.find_first_not_of("\r\n", said.size()), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find(mark, mark.size()), std::string::npos) << "a mark inside the output";
        EXPECT_EQ(Stops(r.out, 1), m_expected);
    }

    const fs::path repeated = Write("repeated.csv", withoutMark);
    const fs::path marked = Write("marked.csv", twoHeaders);
    for (const char* mode : {"batch", "live"}) {
        SCOPED_TRACE(mode);
        const Outcome without = Host(std::string("--mode ") + mode + " " + Quoted(repeated));
        const Outcome with = Host(std::string("--mode ") + mode + " " + Quoted(marked));
        EXPECT_EQ(without.exitCode, 2) << without.err;
        EXPECT_NE(without.err.find("repeated.csv:26: "), std::string::npos) << without.err;
        EXPECT_NE(without.err.find("cannot read the date 'Date'"), std::string::npos) << without.err;
        EXPECT_EQ(with.exitCode, without.exitCode);
        EXPECT_EQ(with.out, without.out);
        std::string err = with.err;
        const std::size_t name = err.find("marked.csv");
        ASSERT_NE(name, std::string::npos) << err;
        err.replace(name, 10, "repeated.csv");
        EXPECT_EQ(err, without.err);
    }
}

} // namespace
