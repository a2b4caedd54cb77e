// plugin-host on files in layouts nobody named to it (the README's table
// "Files from common sources", its later rows): a time column of a name it
// does not know, told by its values; day and month told by the whole column;
// times of day as vendors write them, zones, a leap second. Each, read as the
// table says, gives the stops of the same bars written as a plain ISO CSV, in
// batch and, where the file runs oldest first, in live mode. The messages
// that name an option are typed in runner_suggestions_test.cpp.

#include "tests/support/CsvText.h"
#include "tests/support/HostRun.h"
#include "examples/PriceWalk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace host_run;

namespace {

std::string Two(long v)
{
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

using Clock = std::chrono::sys_seconds;

// "2024-01-02 09:30:00" and its parts, of a UTC time point.
struct Civil {
    int y;
    long mo, d, h, mi, s;
};
Civil CivilOf(Clock t)
{
    const auto day = std::chrono::floor<std::chrono::days>(t);
    const std::chrono::year_month_day ymd{day};
    const long secs = static_cast<long>((t - day).count());
    return {static_cast<int>(ymd.year()), static_cast<long>(static_cast<unsigned>(ymd.month())), static_cast<long>(static_cast<unsigned>(ymd.day())),
            secs / 3600, secs / 60 % 60, secs % 60};
}
std::string Iso(Clock t)
{
    const Civil c = CivilOf(t);
    return std::to_string(c.y) + "-" + Two(c.mo) + "-" + Two(c.d) + " " + Two(c.h) + ":" + Two(c.mi) + ":" + Two(c.s);
}
std::string IsoDate(Clock t)
{
    return Iso(t).substr(0, 10);
}

// Day i from 2024-01-01.
Clock Day(std::size_t i)
{
    return Clock{std::chrono::sys_days{std::chrono::year{2024} / 1 / 1}} + std::chrono::days{i};
}

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

using Row = std::function<std::string(std::size_t i, const std::string& high, const std::string& low)>;

class UnlistedTest : public RunnerTest {
protected:
    void SetUp() override
    {
        RunnerTest::SetUp();
        for (const auto& b : PriceWalk(30, 23))
            m_bars.push_back({Price(b.high), Price(b.low)});
    }

    // The stops of the first `n` bars, read from a plain ISO CSV.
    const std::vector<std::string>& Expected(std::size_t n)
    {
        auto& e = m_expected[n];
        if (e.empty()) {
            const Outcome r = Host(Quoted(Write("plain.csv", Rows("Date,High,Low", [](std::size_t i, const std::string& h,
                                                                                       const std::string& l) {
                return IsoDate(Day(i)) + "," + h + "," + l;
            }, n))));
            EXPECT_EQ(r.exitCode, 0) << r.err;
            e = Plotted(r.out);
        }
        return e;
    }

    // The header, then `row` for each of the first `n` bars (newest first
    // when `newestFirst`).
    std::string Rows(const std::string& header, const Row& row, std::size_t n = 30, bool newestFirst = false,
                     const std::string& eol = "\n") const
    {
        return CsvLines(header, n, [&](std::size_t k) {
            const std::size_t i = newestFirst ? n - 1 - k : k;
            return row(i, m_bars[i].high, m_bars[i].low);
        }, eol);
    }

    struct Bar {
        std::string high, low;
    };
    std::vector<Bar> m_bars;
    std::map<std::size_t, std::vector<std::string>> m_expected;
};

struct Case {
    const char* what;
    std::string bytes;
    std::string args;
    std::string said; // in the notes (or warnings), verbatim
    bool newestFirst = false;
    std::size_t bars = 30;
    bool live = true; // read in live mode too (oldest first, its rows told as they come)
    char delimiter = ',';
};

// Each case read as the README's table says, in batch and (oldest first)
// live mode: the plain file's stops, and what the user is told.
void Check(UnlistedTest& test, const Case& c, const std::vector<std::string>& expected, const Outcome& r,
           bool live)
{
    SCOPED_TRACE(live ? "live" : "batch");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> values = Plotted(r.out, c.delimiter);
    if (c.newestFirst)
        std::reverse(values.begin(), values.end());
    EXPECT_EQ(values, expected);
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("error"), std::string::npos) << r.err;
    (void)test;
}

TEST_F(UnlistedTest, TimesToldByTheFile)
{
    using S = const std::string&;
    std::vector<Case> cases = {
        {"Trade Date, newest first", Rows("Trade Date,Open,High,Low,Close", [](std::size_t i, S h, S l) {
             return IsoDate(Day(i)) + "," + l + "," + h + "," + l + "," + h;
         }, 30, true),
         "", "column 1 ('Trade Date') reads as times ('2024-01-30' in the first row) and is taken as them", true},
        {"Refinitiv's Exchange Date (02-Jan-2024), newest first",
         Rows("Exchange Date,Close,Net,%Chg,Open,Low,High,Volume", [](std::size_t i, S h, S l) {
             const Civil d = CivilOf(Day(i));
             return Two(d.d) + "-" + kMonths[d.mo - 1] + "-2024," + h + ",0.5,0.1%," + l + "," + l + "," + h + ",1200";
         }, 30, true),
         "", "column 1 ('Exchange Date') reads as times", true},
        {"Cboe's quote_date beside a text column, newest first",
         Rows("underlying_symbol,quote_date,open,high,low,close", [](std::size_t i, S h, S l) {
             return "^SPX," + IsoDate(Day(i)) + "," + l + "," + h + "," + l + "," + h;
         }, 30, true),
         "", "column 2 ('quote_date') reads as times", true},
        {"Bitfinex's MTS in milliseconds, newest first", Rows("MTS,OPEN,CLOSE,HIGH,LOW,VOLUME", [](std::size_t i, S h, S l) {
             return std::to_string((Day(i).time_since_epoch().count()) * 1000) + "," + l + "," + h + "," + h + "," + l + ",3.5";
         }, 30, true),
         "", "column 1 ('MTS') reads as times", true},
        {"Trade Date and Trade Time", Rows("Trade Date,Trade Time,High,Low", [](std::size_t i, S h, S l) {
             return "2024-01-02," + Two(9 + static_cast<long>(i) / 20) + ":" + Two(static_cast<long>(i) * 3 % 60) + ":00," + h + "," + l;
         }),
         "", "column 1 ('Trade Date') reads as times ('2024-01-02' in the first row), with column 2 ('Trade Time') as "
             "their times of day, and is taken as them"},

        {"Dukascopy's local time, an offset after GMT", Rows("Local time,Open,High,Low,Close,Volume", [](std::size_t i, S h, S l) {
             const Civil d = CivilOf(Day(i));
             return Two(d.d) + "." + Two(d.mo) + ".2024 01:00:00.000 GMT+0100," + l + "," + h + "," + l + "," + h + ",12.5";
         }),
         "", "column 1 ('Local time') reads as times", false, 30, false},
        {"dt and tm: a date, and times of day in a column of a short name", Rows("dt,tm,op,hi,lo,cl", [](std::size_t i, S h, S l) {
             return "20240102," + Two(9 + static_cast<long>(i) / 20) + Two(static_cast<long>(i) * 3 % 60) + "00," + l + "," + h +
                    "," + l + "," + h;
         }),
         "", "column 1 ('dt') reads as times ('20240102' in the first row), with column 2 ('tm') as their times of day"},
        {"a date and its times of day under hhmm", Rows("date,hhmm,high,low", [](std::size_t i, S h, S l) {
             return "20240102," + Two(9 + static_cast<long>(i) / 20) + Two(static_cast<long>(i) * 3 % 60) + "," + h + "," + l;
         }),
         "", ""},
        {"a spreadsheet's serial days under Date", Rows("Date,High,Low", [](std::size_t i, S h, S l) {
             return std::to_string(45292 + i) + "," + h + "," + l;
         }),
         "", ":2: '45292' is read as a spreadsheet's serial day, 2024-01-01 00:00:00 (days since 1899-12-30)"},
        {"year first with slashes", Rows("Date,High,Low", [](std::size_t i, S h, S l) {
             std::string d = IsoDate(Day(i));
             std::replace(d.begin(), d.end(), '-', '/');
             return d + "," + h + "," + l;
         }),
         "", ""},
        {"a column of times in no form read: the rows' order, and a warning", Rows("When,High,Low", [](std::size_t i, S h, S l) {
             return std::to_string(45292 + i) + ".5," + h + "," + l;
         }),
         "", "no Date or Time column, and no column reads as times: the bars are taken in the order of the rows"},

        // Day and month.
        {"day first, told by the 13th", Rows("Date,Open,High,Low,Close", [](std::size_t i, S h, S l) {
             const Civil d = CivilOf(Day(i));
             return Two(d.d) + "/" + Two(d.mo) + "/2024," + l + "," + h + "," + l + "," + h;
         }),
         "", "the dates are read day first, as line 14's '13/01/2024' can only be (--date-format %d/%m/%Y)", false, 30,
         false},
        {"day first, newest first", Rows("Date,High,Low", [](std::size_t i, S h, S l) {
             const Civil d = CivilOf(Day(i));
             return Two(d.d) + "/" + Two(d.mo) + "/2024," + h + "," + l;
         }, 30, true),
         "", "the dates are read day first, as line 2's '30/01/2024' can only be (--date-format %d/%m/%Y)", true},
        {"day first with dots and times", Rows("Datum;Hoch;Tief", [](std::size_t i, S h, S l) {
             const Civil d = CivilOf(Day(i));
             return Two(d.d) + "." + Two(d.mo) + ".2024 17:30;" + h + ";" + l;
         }),
         "--column date=Datum --column high=Hoch --column low=Tief",
         "the dates are read day first, as line 14's '13.01.2024 17:30' can only be (--date-format \"%d.%m.%Y %H:%M\")",
         false, 30, false, ';'},
        {"only day first keeps the order", Rows("Date,High,Low", [](std::size_t i, S h, S l) {
             return Two(static_cast<long>(i % 12) + 1) + "/" + Two(static_cast<long>(i / 12) + 2) + "/2024," + h + "," + l;
         }),
         "", "only day first keeps the rows in time order (month first, line 14 would step back): read day first "
             "(--date-format %d/%m/%Y)", false, 30, false},
        {"both orders keep the order: month first, and a note", Rows("Date,High,Low", [](std::size_t i, S h, S l) {
             return Two(static_cast<long>(i) + 1) + "/02/2024," + h + "," + l;
         }, 12),
         "", "the dates read two ways, month first or day first ('01/02/2024' on line 2)", false, 12},

        // Times of day, zones.
        {"TradeStation: HMM without a leading zero", Rows("\"Date\",\"Time\",\"Open\",\"High\",\"Low\",\"Close\",\"Up\",\"Down\"",
                                                          [](std::size_t i, S h, S l) {
             return "01/02/2024," + std::to_string(930 + i) + "," + l + "," + h + "," + l + "," + h + ",10,12";
         }),
         "", "the dates read two ways"},
        {"HMMSS", Rows("Date,Time,High,Low", [](std::size_t i, S h, S l) {
             return "20240102," + std::to_string(93000 + i * 100) + "," + h + "," + l;
         }),
         "", ""},
        {"<DTYYYYMMDD> and <TIME>", Rows("<TICKER>,<PER>,<DTYYYYMMDD>,<TIME>,<OPEN>,<HIGH>,<LOW>,<CLOSE>,<VOL>",
                                         [](std::size_t i, S h, S l) {
             return "SBER,1,20240102," + Two(10 + static_cast<long>(i) / 60) + Two(static_cast<long>(i) % 60) + "00," + l + "," +
                    h + "," + l + "," + h + ",1500";
         }),
         "", ""},
        {"zone abbreviations in the text, mixed", Rows("Date,High,Low", [](std::size_t i, S h, S l) {
             // Even rows in New York's winter time, odd ones in UTC: only the
             // zones put them in order.
             const Clock utc = Clock{std::chrono::sys_days{std::chrono::year{2024} / 1 / 2}} + std::chrono::hours{14} +
                               std::chrono::minutes{30 + 7 * static_cast<long>(i)};
             return i % 2 == 0 ? Iso(utc - std::chrono::hours{5}) + " EST," + h + "," + l : Iso(utc) + " UTC," + h + "," + l;
         }),
         "", ""},
        {"Nasdaq.com: prices in dollars, Close/Last, newest first",
         Rows("Date,Close/Last,Volume,Open,High,Low", [](std::size_t i, S h, S l) {
             const Civil d = CivilOf(Day(i));
             return Two(d.mo) + "/" + Two(d.d) + "/2024,$" + h + ",58414460,$" + l + ",$" + h + ",$" + l;
         }, 30, true),
         "", ":2: the prices carry a currency, '$' ('$", true},
        {"prices with a euro sign after them", Rows("Date;High;Low", [](std::size_t i, S h, S l) {
             return IsoDate(Day(i)) + ";" + h + " \u20AC;" + l + " \u20AC";
         }),
         "", "the prices carry a currency, '\u20AC'", false, 30, true, ';'},
        {"a leap second", Rows("Timestamp,High,Low", [](std::size_t i, S h, S l) {
             return "2016-12-31 23:59:" + Two(31 + static_cast<long>(i)) + "," + h + "," + l;
         }),
         "", ":31: the leap second '2016-12-31 23:59:60' is read as 23:59:59.999999999, the last instant of its minute"},
    };
#if !defined(_WIN32)
    // Local times of New York across the night its clocks go back: the
    // hour from 01:00 comes twice; in the rows' order, the second pass is the
    // later one.
    const auto nightOfChange = [](std::size_t i) {
        const Clock utc = Clock{std::chrono::sys_days{std::chrono::year{2024} / 11 / 3}} + std::chrono::hours{4} +
                          std::chrono::minutes{10 * static_cast<long>(i)};
        const bool summer = utc < Clock{std::chrono::sys_days{std::chrono::year{2024} / 11 / 3}} + std::chrono::hours{6};
        return utc - std::chrono::hours{summer ? 4 : 5};
    };
    cases.push_back({"--timezone: the hour the clocks repeat", Rows("Date,High,Low", [&](std::size_t i, S h, S l) {
                         return Iso(nightOfChange(i)).substr(0, 16) + "," + h + "," + l;
                     }),
                     "--timezone America/New_York",
                     ":14: '2024-11-03 01:00' falls in the hour the clocks repeat as they go back; as the rows run, it "
                     "is read as that hour's second pass, the later one (2024-11-03 06:00:00 UTC)"});
    cases.push_back({"--timezone, newest first", Rows("Date,High,Low", [&](std::size_t i, S h, S l) {
                         return Iso(nightOfChange(i)).substr(0, 16) + "," + h + "," + l;
                     }, 30, true),
                     "--timezone America/New_York", "falls in the hour the clocks repeat", true});
    cases.push_back({"IANA zone names in the text", Rows("Date,High,Low", [](std::size_t i, S h, S l) {
                         const Clock utc = Clock{std::chrono::sys_days{std::chrono::year{2024} / 7 / 2}} +
                                           std::chrono::hours{13} + std::chrono::minutes{30 + 7 * static_cast<long>(i)};
                         return i % 2 == 0 ? Iso(utc - std::chrono::hours{4}) + " US/Eastern," + h + "," + l
                                           : Iso(utc + std::chrono::hours{2}) + " Europe/Berlin," + h + "," + l;
                     }),
                     "", ""});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = Write("in.csv", c.bytes);
        const std::vector<std::string> expected = Expected(c.bars);
        Check(*this, c, expected, Host(c.args + " " + Quoted(file)), false);
        if (c.newestFirst || !c.live)
            continue;
        Check(*this, c, expected, Host("--mode live " + c.args + " " + Quoted(file)), true);
    }
}

// Column names as people write them: units, vendors' prefixes, short forms,
// and the languages traders export in (one case each), all from the one
// table of names; the symbol under its other names.
TEST_F(UnlistedTest, ColumnNamesAsPeopleWriteThem)
{
    const auto file = [&](const std::string& header, char d = ',') {
        return Rows(header, [d](std::size_t i, const std::string& h, const std::string& l) {
            const std::string s(1, d);
            return IsoDate(Day(i)) + s + l + s + h + s + l + s + h + s + "1500";
        });
    };
    std::vector<Case> cases = {
        {"units in brackets", file("Date,Open ($),High ($),Low ($),Close ($),Volume (shares)"), "", ""},
        {"a unit word after the name", file("Date,Open Price,High Price,Low Price,CLOSE PRICE,Volume"), "", ""},
        {"a currency after the name", file("Date,Open USD,High USD,Low USD,Close USD,Volume BTC"), "", ""},
        {"a vendor's prefix", file("Date,PX_OPEN,PX_HIGH,PX_LOW,PX_LAST,PX_VOLUME"), "", "'PX_LAST' is taken as the close"},
        {"an instrument before a dot", file("Date,AAPL.Open,AAPL.High,AAPL.Low,AAPL.Close,AAPL.Volume"), "", ""},
        {"short forms", file("Date,Op,Hi,Lo,Cl,Vol"), "", ""},
        {"adjusted figures beside the prices", file("Date,Adj. High,High,Low,Adj. Low,Volume"), "", ""},
        {"camelCase with a unit word", file("time,openPrice,highPrice,lowPrice,closePrice,volume"), "", ""},
        {"letters", file("Date,O,H,L,C,V"), "", ""},
        {"German", file("Datum;Eröffnung;Hoch;Tief;Schluss;Volumen", ';'), "", "", false, 30, true, ';'},
        {"French", file("Date;Ouverture;Plus haut;Plus bas;Clôture;Volume", ';'), "", "", false, 30, true, ';'},
        {"Spanish", file("Fecha,Apertura,Máximo,Mínimo,Cierre,Volumen"), "", ""},
        {"Italian", file("Data,Apertura,Massimo,Minimo,Chiusura,Volume"), "", ""},
        {"Portuguese", file("Data,Abertura,Máxima,Mínima,Fechamento,Volume"), "", ""},
        {"Russian", file("Дата,Открытие,Максимум,Минимум,Закрытие,Объём"), "", ""},
        {"Japanese", file("日付,始値,高値,安値,終値,出来高"), "", ""},
        {"Chinese", file("日期,开盘,最高,最低,收盘,成交量"), "", ""},
        {"Korean", file("날짜,시가,고가,저가,종가,거래량"), "", ""},
    };
    for (const char* symbol : {"Instrument", "Code", "Pair", "Market"}) {
        // Two symbols' rows interleaved: each its own series.
        std::string text = std::string(symbol) + ",Date,High,Low\n";
        for (std::size_t i = 0; i < 30; ++i)
            text += "A," + IsoDate(Day(i)) + "," + m_bars[i].high + "," + m_bars[i].low + "\nB," + IsoDate(Day(i)) +
                    ",2,1\n";
        cases.push_back({symbol, text, "--symbol A", ""});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path in = Write("in.csv", c.bytes);
        Check(*this, c, Expected(30), Host(c.args + " " + Quoted(in)), false);
        Check(*this, c, Expected(30), Host("--mode live " + c.args + " " + Quoted(in)), true);
    }
    // A lone letter is no price.
    const Outcome lone = Host(Quoted(Write("lone.csv", "Date,High,Low,C\n2024-01-02,2,1,x\n")));
    EXPECT_EQ(lone.exitCode, 0) << lone.err;
}

// Times the file contradicts or that do not exist: refused, naming the line
// and what is wrong.
TEST_F(UnlistedTest, TimesThatCannotBe)
{
    struct Refused {
        const char* what;
        std::string bytes;
        std::string args;
        std::string message;
    };
    std::vector<Refused> cases = {
        {"an impossible date", "Date,High,Low\n2024-02-28,2,1\n2024-02-30,2,1\n", "",
         "in.csv:3: the date '2024-02-30' does not exist: February 2024 has 29 days"},
        {"an impossible day-first date", "Date,High,Low\n13/02/2024,2,1\n30/02/2024,2,1\n", "",
         "in.csv:3: the date '30/02/2024' does not exist: February 2024 has 29 days"},
        {"a column of both orders", "Date,High,Low\n13/01/2024,2,1\n01/14/2024,2,1\n", "",
         "in.csv:3: cannot read the date '01/14/2024' day first (--date-format %d/%m/%Y), the reading of the column as "
         "line 2's '13/01/2024' tells; it reads only month first: the column holds dates of both orders"},
        {"a date of neither reading", "Date,High,Low\n13/01/2024,2,1\n14/13/2024,2,1\n", "",
         "in.csv:3: cannot read the date '14/13/2024' day first (--date-format %d/%m/%Y), the reading of the column as "
         "line 2's '13/01/2024' tells; it reads neither way"},
        {"two currencies", "Date,High,Low\n2024-01-02,$2,$1\n2024-01-03,2 EUR,1 EUR\n", "",
         "in.csv:3: '2 EUR' is in 'EUR' where the prices from line 2 are in '$': plugin-host does not mix currencies"},
        {"a zone abbreviation of several zones", "Date,High,Low\n2024-01-02 09:30 CST,2,1\n", "",
#if defined(_WIN32)
         // The Windows builds have no zone data: they read offsets and one-offset abbreviations only.
         "in.csv:2: the time zone 'CST' cannot be read: this plugin-host was built without time zone data"},
#else
         "in.csv:2: the time zone 'CST' is not known"},
#endif
        {"a value of a column told by its values that is no time", "Session,High,Low\n2024-01-02,2,1\nlater,2,1\n", "",
         "in.csv:3: cannot read the date 'later' in column 1 ('Session'), taken as the bars' times as its first row "
         "reads as one"},
    };
#if !defined(_WIN32)
    cases.push_back({"the hour the clocks skip", "Date,High,Low\n2024-03-10 01:30,2,1\n2024-03-10 02:30,2,1\n",
                     "--timezone America/New_York",
                     "in.csv:3: the time '2024-03-10 02:30' does not exist in America/New_York: the clocks went forward "
                     "from 02:00 EST to 03:00 EDT on 2024-03-10"});
    cases.push_back({"an unknown --timezone", "Date,High,Low\n2024-01-02,2,1\n", "--timezone Mars/Olympus",
                     "--timezone Mars/Olympus: the time zone 'Mars/Olympus' is not known"});
#endif
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = Write("in.csv", c.bytes);
        for (const char* mode : {"", "--mode live "}) {
            SCOPED_TRACE(mode);
            const Outcome r = Host(mode + c.args + " " + Quoted(file));
            EXPECT_EQ(r.exitCode, 2);
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        }
    }
}

// A price as written with a thousands group every three digits and
// `decimals` after the mark: Grouped(17559.79, 2, '.', ',') is "17.559,79";
// no `group` ('\0'), "17559,79".
std::string Grouped(double v, int decimals, char group, char point)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
    std::string digits = buffer;
    const std::size_t dot = digits.find('.');
    std::string whole = digits.substr(0, dot);
    const std::string fraction = dot == std::string::npos ? std::string() : digits.substr(dot + 1);
    if (group != '\0')
        for (std::size_t at = whole.size(); at > 3; at -= 3)
            whole.insert(at - 3, 1, group);
    return fraction.empty() ? whole : whole + point + fraction;
}

// The plotted values of plugin-host's output: each data row's last field,
// unquoted, its decimal comma (if any) made a point.
std::vector<std::string> Stops(const std::string& csv, char delimiter)
{
    std::vector<std::string> values;
    std::istringstream lines(csv);
    bool header = true;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || std::exchange(header, false))
            continue;
        std::string last;
        if (line.back() == '"') {
            const std::size_t open = line.rfind('"', line.size() - 2);
            last = line.substr(open + 1, line.size() - open - 2);
        } else {
            last = line.substr(line.rfind(delimiter) + 1);
        }
        std::replace(last.begin(), last.end(), ',', '.');
        values.push_back(last);
    }
    return values;
}

class NumbersTest : public UnlistedTest {
protected:
    // The stops of the bars whose highs and lows `price` writes plainly
    // (a point, no groups), read from a plain ISO CSV.
    std::vector<std::string> PlainStops(const std::function<std::string(double)>& price)
    {
        const Outcome r = Host(Quoted(Write("plain-numbers.csv", Rows("Date,High,Low", [&](std::size_t i, const std::string& h,
                                                                                           const std::string& l) {
            return IsoDate(Day(i)) + "," + price(std::stod(h)) + "," + price(std::stod(l));
        }))));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return Stops(r.out, ',');
    }

    // A file of the bars, `price` writing each high and low as the file
    // does, in `d`-delimited fields.
    std::string File(const std::function<std::string(double)>& price, char d = ',')
    {
        const std::string s(1, d);
        return Rows("Date" + s + "High" + s + "Low", [&](std::size_t i, const std::string& h, const std::string& l) {
            return IsoDate(Day(i)) + s + price(std::stod(h)) + s + price(std::stod(l));
        });
    }
};

// A price with two decimals grouped as India writes it: "10,12,345.00".
std::string Lakh(double v)
{
    std::string text = Grouped(v, 2, '\0', '.');
    for (std::size_t at = text.find('.') - 3; at > 0 && text[at - 1] != '-'; at = at >= 2 ? at - 2 : 0)
        text.insert(at, 1, ',');
    return text;
}

const auto kCents = [](double v) { return Grouped(v * 100, 2, '\0', '.'); };
// A price made a whole number (100 times it, 10123 for 101.2345), then as
// written: grouped thousands ("10,123"), three decimals ("10.123"), plainly.
double Whole(double v)
{
    return static_cast<double>(std::llround(v * 100));
}
const auto kThousands = [](double v) { return Grouped(Whole(v), 0, ',', '.'); };
const auto kWhole = [](double v) { return Grouped(Whole(v), 0, '\0', '.'); };
const auto kThreeDecimals = [](double v) { return Grouped(Whole(v) / 1000, 3, '\0', '.'); };

// Prices as the file writes them, read as the README's table says: the
// stops of the same bars written plainly, batch and live, and the note.
TEST_F(NumbersTest, PricesAsTheFileWritesThem)
{
    const auto quoted = [](std::string text) { return "\"" + text + "\""; };
    struct Numbers {
        const char* what;
        std::function<std::string(double)> price; // a high or low as the file writes it
        char delimiter;
        std::string args;
        std::function<std::string(double)> plain; // the same, plainly
        std::string said = {};                    // in the notes
    };
    const std::vector<Numbers> cases = {
        {"quoted decimal commas in a comma file", [&](double v) { return quoted(Grouped(v * 100, 2, '.', ',')); }, ',',
         "--decimal-comma", kCents},
        {"decimal commas in a ';' file", [](double v) { return Grouped(v * 100, 2, '.', ','); }, ';', "--decimal-comma",
         kCents},
        {"decimal commas in a tab file", [](double v) { return Grouped(v * 100, 2, '\0', ','); }, '\t',
         "--decimal-comma", kCents},
        {"quoted thousands with a point in a comma file", [&](double v) { return quoted(Grouped(v * 100, 2, ',', '.')); },
         ',', "", kCents},
        {"thousands with a point in a ';' file", [](double v) { return Grouped(v * 100, 2, ',', '.'); }, ';', "", kCents},
        {"quoted whole thousands in a comma file", [&](double v) { return quoted(kThousands(v)); }, ',', "", kWhole,
         ":2: the price '"},
        {"three decimals in a comma file", kThreeDecimals, ',', "", kThreeDecimals},
        {"spaces grouping thousands, decimal commas, in a ';' file", [](double v) { return Grouped(v * 100, 2, ' ', ','); },
         ';', "--decimal-comma", kCents},
        {"no-break spaces grouping thousands, in a tab file", [](double v) {
             std::string text = Grouped(v * 100, 2, ' ', ',');
             for (std::size_t at = text.find(' '); at != std::string::npos; at = text.find(' ', at))
                 text.replace(at, 1, "\xC2\xA0");
             return text;
         }, '\t', "--decimal-comma", kCents},
        {"apostrophes grouping thousands, decimal points", [](double v) { return Grouped(v * 100, 2, '\'', '.'); }, ';', "",
         kCents},
        {"plus signs", [](double v) { return "+" + kCents(v); }, ',', "", kCents},
        {"India's lakh groups, quoted in a comma file", [&](double v) { return quoted(Lakh(v * 10000)); }, ',', "",
         [](double v) { return Grouped(v * 10000, 2, '\0', '.'); }},
    };
    // Whole thousands in a ';' file, the first row's low with a decimal:
    // its point tells the comma of the rows after it.
    std::string shown = File(kThousands, ';');
    const std::size_t firstLow = shown.find('\n', shown.find('\n') + 1);
    shown.insert(firstLow, ".5");
    std::string plainText = File(kWhole);
    plainText.insert(plainText.find('\n', plainText.find('\n') + 1), ".5");
    const Outcome plain = Host(Quoted(Write("told-plain.csv", plainText)));
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    for (const char* mode : {"", "--mode live "}) {
        SCOPED_TRACE(mode);
        const Outcome told = Host(mode + Quoted(Write("told.csv", shown)));
        ASSERT_EQ(told.exitCode, 0) << told.err;
        EXPECT_NE(told.err.find("told.csv:2: the price '"), std::string::npos) << told.err;
        EXPECT_NE(told.err.find("the comma grouping thousands, as line 2's '"), std::string::npos) << told.err;
        EXPECT_EQ(Stops(told.out, ';'), Stops(plain.out, ','));
    }

    for (const Numbers& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = Write("in.csv", File(c.price, c.delimiter));
        const std::vector<std::string> expected = PlainStops(c.plain);
        for (const char* mode : {"", "--mode live "}) {
            SCOPED_TRACE(mode);
            const Outcome r = Host(mode + c.args + " " + Quoted(file));
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(Stops(r.out, c.delimiter), expected);
            EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("error"), std::string::npos) << r.err;
        }
    }
}

// Each message of the numbers and of the clocks that names a command or an
// option: typed as shown, on the file that gave it, it gives the stops of
// the bars the command reads, written plainly.
TEST_F(NumbersTest, TheirSuggestionsWorkWhenTyped)
{
    struct Suggestion {
        const char* what;
        std::string bytes;
        std::string args;    // the run that gives the message
        int exitCode;        // of that run
        std::string before;  // the text just before the command shown (or the option)
        std::string after;   // the text that ends it; empty: the line's end
        std::vector<std::string> expected; // the stops the command typed gives
        bool whole = true;   // the message shows a whole command, else an option
    };
    std::vector<Suggestion> cases = {
        {"quoted decimal commas in a comma file, the option not given",
         File([](double v) { return "\"" + Grouped(v * 100, 2, '.', ',') + "\""; }), "", 2, "give --decimal-comma: ", "",
         PlainStops(kCents)},
        {"whole thousands in a ';' file read as thousands", File(kThousands, ';'), "", 2,
         "give --decimal-point if it groups thousands: ", " (no price before it", PlainStops(kWhole)},
        {"whole thousands in a ';' file read with a decimal comma", File(kThousands, ';'), "", 2,
         "give --decimal-comma if the comma is the decimal mark: ", "; give --decimal-point", PlainStops(kThreeDecimals)},
        {"quoted whole thousands in a comma file, read with a decimal comma",
         File([](double v) { return "\"" + kThousands(v) + "\""; }), "", 0,
         "if the comma is the decimal mark, give --decimal-comma: ", "", PlainStops(kThreeDecimals)},
        {"three decimals in a ';' file, read as thousands", File(kThreeDecimals, ';'), "", 0,
         "if the point groups thousands, give --decimal-comma: ", "", PlainStops(kWhole)},
        {"--decimal-comma on prices with a point", File(kCents), "--decimal-comma", 2, "leave out --decimal-comma: ", "",
         PlainStops(kCents)},
    };
#if !defined(_WIN32)
    // New York's local times, every ten minutes across the night its clocks
    // go back, without an offset: the hour from 01:00 comes twice.
    const auto newYork = [&](bool hourly) {
        return Rows("Date,High,Low", [hourly](std::size_t i, const std::string& h, const std::string& l) {
            const auto step = hourly ? std::chrono::minutes{60} : std::chrono::minutes{10};
            const Clock utc = Clock{std::chrono::sys_days{std::chrono::year{2024} / 11 / 3}} + std::chrono::hours{hourly ? 0 : 4} +
                              step * static_cast<long>(i);
            const bool summer = utc < Clock{std::chrono::sys_days{std::chrono::year{2024} / 11 / 3}} + std::chrono::hours{6};
            return Iso(utc - std::chrono::hours{summer ? 4 : 5}).substr(0, 16) + "," + h + "," + l;
        });
    };
    cases.push_back({"a step back into the hour the clocks repeat", newYork(false), "", 2, "e.g. ", "", Expected(30), false});
    cases.push_back({"a time repeated in the hour the clocks repeat", newYork(true), "", 2, "e.g. ", "", Expected(30), false});
#endif
    for (const Suggestion& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = Write("in.csv", c.bytes);
        for (const char* mode : {"", "--mode live "}) {
            SCOPED_TRACE(mode);
            const Outcome r = Host(mode + c.args + " " + Quoted(file));
            if (*mode != '\0' && c.exitCode == 2 && r.exitCode == 0)
                continue; // live takes a repeated time as the bar's update
            EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
            const std::size_t at = r.err.find(c.before);
            ASSERT_NE(at, std::string::npos) << r.err;
            const std::size_t from = at + c.before.size();
            const std::size_t end = c.after.empty() ? r.err.find_first_of("\r\n", from) : r.err.find(c.after, from);
            ASSERT_NE(end, std::string::npos) << r.err;
            std::string typed = r.err.substr(from, end - from);
            if (c.whole) {
                ASSERT_EQ(typed.rfind("plugin-host ", 0), 0u) << typed;
                typed = typed.substr(12); // the command as shown, its file too
            } else {
                typed += " " + Quoted(file);
            }
            SCOPED_TRACE(typed);
            const Outcome fixed = Host(mode + typed);
            ASSERT_EQ(fixed.exitCode, 0) << fixed.err;
            EXPECT_EQ(Stops(fixed.out, c.bytes.find(';') < c.bytes.find('\n') ? ';' : ','), c.expected);
        }
    }
}

} // namespace
