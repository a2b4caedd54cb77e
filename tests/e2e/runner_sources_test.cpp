// plugin-host on files as they come from common sources (the README's table
// "Files from common sources"): each shape, read with the command the table
// gives, yields the stops of the same bars written as a plain ISO CSV. Then
// what goes wrong with such files, and the messages that say what to type.

#include "tests/support/Compress.h"
#include "tests/support/CsvText.h"
#include "tests/support/HostRun.h"
#include "examples/PriceWalk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#if !defined(_WIN32)
#  include <sys/resource.h>
#endif

namespace fs = std::filesystem;
using namespace host_run;

namespace {

// Two decimals, with thousands grouped by `group` (none when 0) and the
// decimal mark `point`.
std::string Price(double v, char group = 0, char point = '.')
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", v);
    std::string digits(buffer);
    const std::size_t dot = digits.find('.');
    std::string whole = digits.substr(0, dot);
    std::string out;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (group != 0 && i > 0 && (whole.size() - i) % 3 == 0)
            out += group;
        out += whole[i];
    }
    return out + point + digits.substr(dot + 1);
}

std::string Two(int v)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d", v);
    return buffer;
}

// Minute i from 2024-01-02 09:30 UTC.
constexpr std::int64_t kFirstMinute = 1704187800;

struct Bar {
    double high, low;
};

class SourcesTest : public RunnerTest {
protected:
    void SetUp() override
    {
        RunnerTest::SetUp();
        // Prices in the thousands, so that grouped forms have a separator.
        for (const auto& b : PriceWalk(30, 11))
            m_bars.push_back({b.high * 15.0, b.low * 15.0});
        // The reference: the same bars as a plain ISO CSV.
        const Outcome r = Host(Quoted(Write("plain.csv", Rows("Date,High,Low", [](std::size_t i, const std::string& h,
                                                                                   const std::string& l) {
                                   return "2024-01-02 " + Two(9 + static_cast<int>(30 + i) / 60) + ":" +
                                          Two(static_cast<int>(30 + i) % 60) + "," + h + "," + l;
                               }))));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        m_expected = Plotted(r.out);
        ASSERT_EQ(m_expected.size(), m_bars.size());
    }

    // The header, then `row(i, high, low)` for each bar; line ends `eol`.
    std::string Rows(const std::string& header, const std::function<std::string(std::size_t, const std::string&, const std::string&)>& row,
                     const std::string& eol = "\n", char group = 0, char point = '.') const
    {
        return CsvLines(header, m_bars.size(), [&](std::size_t i) {
            return row(i, Price(m_bars[i].high, group, point), Price(m_bars[i].low, group, point));
        }, eol);
    }

    std::vector<Bar> m_bars;
    std::vector<std::string> m_expected;
};

std::string Epoch(std::size_t i, const char* below)
{
    return std::to_string(kFirstMinute + 60 * static_cast<std::int64_t>(i)) + below;
}

// Each row of the README's table, by the command it gives.
TEST_F(SourcesTest, FilesFromCommonSources)
{
    using S = const std::string&;
    const std::string polygon = Rows("ticker,volume,open,close,high,low,window_start,transactions", [](std::size_t i, S h, S l) {
        return "X:BTCUSD,12.5," + h + "," + l + "," + h + "," + l + "," + Epoch(i, "000000000") + ",7";
    });
    const auto binance = [&](const char* below) {
        return Rows("open_time,open,high,low,close,volume,close_time,quote_volume,count,taker_buy_volume,"
                    "taker_buy_quote_volume,ignore",
                    [below](std::size_t i, S h, S l) {
                        return Epoch(i, below) + "," + l + "," + h + "," + l + "," + h + ",10.5," + Epoch(i + 1, below) +
                               ",1.5,3,1.25,0.5,0";
                    });
    };
    // Investing.com: quoted, grouped, US dates, newest first.
    std::string investing = "\"Date\",\"Price\",\"Open\",\"High\",\"Low\",\"Vol.\",\"Change %\"\n";
    for (std::size_t k = m_bars.size(); k-- > 0;) {
        const std::string h = Price(m_bars[k].high, ','), l = Price(m_bars[k].low, ',');
        investing += "\"01/" + Two(static_cast<int>(k) + 1) + "/2024\",\"" + l + "\",\"" + h + "\",\"" + h + "\",\"" + l +
                     "\",\"1.23K\",\"0.15%\"\n";
    }
    const std::string german = Rows("Datum;Erster;Hoch;Tief;Schlusskurs;Volumen", [](std::size_t i, S h, S l) {
        return Two(static_cast<int>(i) + 1) + ".01.2024;" + l + ";" + h + ";" + l + ";" + h + ";12.345";
    }, "\n", '.', ',');
    const std::string excel = "\xEF\xBB\xBF" + Rows("Date,Open,High,Low,Close", [](std::size_t i, S h, S l) {
        return "1/" + std::to_string(i + 1) + "/2024," + l + "," + h + "," + l + "," + h;
    }, "\r\n");
    const std::string isoNanos = Rows("time,high,low", [](std::size_t i, S h, S l) {
        return "2024-01-02T09:" + Two(static_cast<int>(10 + i)) + ":00." + std::to_string(100000000 + i * 7) + "Z," + h + "," + l;
    });
    const std::string epochText = Rows("Date,High,Low", [](std::size_t i, S h, S l) { return std::to_string(i * 60) + "," + h + "," + l; });

    struct Case {
        const char* what;
        std::string name;
        std::string bytes;
        std::string args;
        bool built;            // this build has the decoder
        std::string needs;     // the message when it has not
        char delimiter = ',';
        bool decimalComma = false;
        bool newestFirst = false;
    };
    const std::vector<Case> cases = {
        {"gzip flat file, Polygon-style, window_start in nanoseconds", "minute_aggs.csv.gz",
#if defined(SAR_HAVE_ZLIB)
         packed::Gzip(polygon), "", true, ""},
#else
         "\x1F\x8B\x08junk", "", false, "built without gzip support; decompress first: gzip -dc"},
#endif
#if defined(SAR_HAVE_ZLIB)
        // As `cat a.csv.gz b.csv.gz` makes; the second member starts mid-row.
        {"gzip in two members", "two.csv.gz",
         packed::Gzip(polygon.substr(0, polygon.size() / 2)) + packed::Gzip(polygon.substr(polygon.size() / 2)), "", true, ""},
#endif
        {"Polygon-style window_start, uncompressed", "minute_aggs.csv", polygon, "", true, ""},
        {"zstd", "prices.csv.zst",
#if defined(SAR_HAVE_ZSTD)
         packed::Zstd(polygon), "", true, ""},
#else
         "\x28\xB5\x2F\xFDjunk", "", false, "built without zstd support; decompress first: zstd -d"},
#endif
        {"exchange daily ZIP, Binance klines, open_time in milliseconds", "BTCUSDT-1m-2024-01-02.zip",
#if defined(SAR_HAVE_LIBARCHIVE)
         packed::Zip({{"BTCUSDT-1m-2024-01-02.csv", binance("000")}}), "", true, ""},
#else
         std::string("PK\x03\x04junk", 8), "", false, "built without ZIP support; take the file out first: unzip"},
#endif
        {"bzip2", "prices.csv.bz2",
#if defined(SAR_HAVE_LIBARCHIVE)
         packed::Bzip2(polygon), "", true, ""},
#else
         "BZh9junk", "", false, "built without bzip2 support; decompress first: bzip2 -dc"},
#endif
        {"xz", "prices.csv.xz",
#if defined(SAR_HAVE_LIBARCHIVE)
         packed::Xz(polygon), "", true, ""},
#else
         std::string("\xFD" "7zXZ\0junk", 10), "", false, "built without xz support; decompress first: xz -dc"},
#endif
        {"Binance klines, open_time in microseconds", "BTCUSDT-1m-2025-01-02.csv", binance("000000"), "", true, ""},
        {"Investing.com: thousands separators, newest first", "investing.csv", investing, "", true, "", ',', false, true},
        {"German ';' file with decimal commas", "kurse.csv", german,
         "--decimal-comma --date-format %d.%m.%Y --column date=Datum --column high=Hoch --column low=Tief", true, "", ';',
         true},
        {"Excel CSV UTF-8: byte-order mark, CRLF", "excel.csv", excel, "", true, ""},
        {"ISO times to the nanosecond", "ticks.csv", isoNanos, "", true, ""},
        {"epoch seconds of any length, --date-format %s", "epoch.csv", epochText, "--date-format %s", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = Write(c.name, c.bytes);
        for (const char* mode : {"", "--mode live "}) {
            SCOPED_TRACE(mode);
            if (*mode != '\0' && c.newestFirst)
                continue; // newest first is read whole only
            const Outcome r = Host(mode + c.args + " " + Quoted(file));
            if (!c.built) {
                EXPECT_EQ(r.exitCode, 1);
                EXPECT_NE(r.err.find(c.needs), std::string::npos) << r.err;
                continue;
            }
            ASSERT_EQ(r.exitCode, 0) << r.err;
            std::vector<std::string> values = Plotted(r.out, c.delimiter);
            if (c.newestFirst)
                std::reverse(values.begin(), values.end());
            if (c.decimalComma)
                for (std::string& v : values)
                    std::replace(v.begin(), v.end(), ',', '.');
            EXPECT_EQ(values, m_expected);
        }
    }
}

// The output is written as the input was: a byte-order mark kept, CRLF (or
// CR) line ends kept, in batch and live mode alike.
TEST_F(SourcesTest, OutputAsTheInputWroteIt)
{
    using S = const std::string&;
    const auto row = [](std::size_t i, S h, S l) { return "2024-01-" + Two(static_cast<int>(i) + 1) + "," + h + "," + l; };
    struct Case {
        const char* what;
        std::string bom;
        std::string eol;
    };
    for (const Case& c : {Case{"LF", "", "\n"}, Case{"CRLF", "", "\r\n"}, Case{"BOM and CRLF", "\xEF\xBB\xBF", "\r\n"},
                          Case{"BOM and LF", "\xEF\xBB\xBF", "\n"}, Case{"CR only", "", "\r"}}) {
        SCOPED_TRACE(c.what);
        const fs::path file = Write("in.csv", c.bom + Rows("Date,High,Low", row, c.eol));
        const Outcome batch = Host(Quoted(file));
        ASSERT_EQ(batch.exitCode, 0) << batch.err;
        EXPECT_EQ(batch.out.substr(0, c.bom.size() + 4), c.bom + "Date");
        EXPECT_EQ(batch.out.find("\xEF\xBB\xBF", c.bom.size()), std::string::npos);
        // Every line ends as the input's do, and nothing else breaks a line.
        std::size_t ends = 0;
        for (std::size_t at = batch.out.find(c.eol); at != std::string::npos; at = batch.out.find(c.eol, at + c.eol.size()))
            ++ends;
        EXPECT_EQ(ends, m_bars.size() + 1);
        EXPECT_EQ(std::count(batch.out.begin(), batch.out.end(), '\n') + std::count(batch.out.begin(), batch.out.end(), '\r'),
                  static_cast<std::ptrdiff_t>((m_bars.size() + 1) * c.eol.size()));
        EXPECT_EQ(Plotted(batch.out), m_expected);
        const Outcome live = Host("--mode live " + Quoted(file));
        ASSERT_EQ(live.exitCode, 0) << live.err;
        EXPECT_EQ(live.out, batch.out);
        const Outcome piped = Host("--mode live -", file.string());
        EXPECT_EQ(piped.out, batch.out);
    }
}

// The header line is written as the input wrote it, its quotes and spaces
// kept as the data rows' are, then the added columns: in batch, and live
// from the file and from a pipe, after a byte-order mark too.
TEST_F(SourcesTest, TheHeaderLineAsTheInputWroteIt)
{
    const std::string rows = "2024-01-02,10,9\r\n2024-01-03,11,10\r\n";
    for (const std::string header : {"Date,\" High \",Low", "\"Date\",\"High\",\"Low\"", "Date ,High , Low",
                                     "\"Date\",High,\"Low \""}) {
        for (const std::string bom : {"", "\xEF\xBB\xBF"}) {
            SCOPED_TRACE(bom + header);
            const fs::path file = Write("in.csv", bom + header + "\r\n" + rows);
            for (const std::string& args : {std::string(), std::string("--mode live "), std::string("--state ")}) {
                SCOPED_TRACE(args);
                const Outcome r = Host(args + Quoted(file));
                ASSERT_EQ(r.exitCode, 0) << r.err;
                const std::string added = args == "--state " ? ",ParCl,Position,Factor,NextStop,Extreme,Turn" : ",ParCl";
                EXPECT_EQ(r.out.substr(0, r.out.find("\r\n") + 2), bom + header + added + "\r\n");
                EXPECT_EQ(Lines(r.out).at(1).substr(0, 16), "2024-01-02,10,9,");
            }
            EXPECT_EQ(Host("--mode live -", file.string()).out, Host(Quoted(file)).out);
        }
    }
}

// Compressed files that cannot be read, and numbers and times that read two
// ways: each an error that says what is wrong (and what to type).
TEST_F(SourcesTest, WhatCannotBeRead)
{
    const std::string plain = "Date,High,Low\n2024-01-02,2,1\n2024-01-03,3,1\n";
    struct Case {
        const char* what;
        std::string bytes;
        std::string args;
        int exitCode;
        std::string message;
        bool nothingWritten = false; // in live mode too
    };
    std::vector<Case> cases = {
        {"'1,234' in a ';' file", "Date;High;Low\n2024-01-02;1,234;1\n", "", 2,
         "bad:2: High '1,234' reads two ways: a thousands separator or a decimal comma; give --decimal-comma"},
        {"a decimal comma not given", "Date;High;Low\n2024-01-02;1,10000;1,0\n", "", 2,
         "bad:2: High '1,10000' is not a number; it reads with a decimal comma: give --decimal-comma"},
        {"grouped with a decimal comma, not given", "Date\tHigh\tLow\n2024-01-02\t1.234,50\t1\n", "", 2,
         "bad:2: High '1.234,50' is not a number; it reads with a decimal comma: give --decimal-comma"},
        {"groups of two digits", "Date,High,Low\n2024-01-02,\"1,23.5\",1\n", "", 2, "bad:2: High '1,23.5' is not a number"},
        {"a group of four digits", "Date,High,Low\n2024-01-02,\"1,2345.5\",1\n", "", 2, "bad:2: High '1,2345.5' is not a number"},
        {"a point after a decimal comma", "Date;High;Low\n2024-01-02;1,234.5;1\n", "--decimal-comma", 2,
         "bad:2: High '1,234.5' is not a number"},
        {"times closer than a serial day holds",
         "window_start,High,Low\n1704187800000000000,2,1\n1704187800000000100,3,1\n", "", 2,
         "bad:3: the time 2024-01-02 09:30:00.000000100 and 2024-01-02 09:30:00.000000000 on line 2 are too close"},
        {"ten fractional digits", "Date,High,Low\n2024-01-02 09:30:00.1234567891,2,1\n", "", 2,
         "bad:2: cannot read the date '2024-01-02 09:30:00.1234567891'"},
        {"epoch text not of --date-format %s", "Date,High,Low\n1704187800x,2,1\n", "--date-format %s", 2,
         "bad:2: cannot read the date '1704187800x' as %s"},
    };
#if defined(SAR_HAVE_ZLIB)
    const std::string gz = packed::Gzip(plain);
    cases.push_back({"gzip cut short", gz.substr(0, gz.size() / 2), "", 2, "bad: the gzip data ends early: the file is cut short"});
    std::string corrupt = gz;
    corrupt[12] = static_cast<char>(corrupt[12] ^ 0x55);
    corrupt[13] = static_cast<char>(corrupt[13] ^ 0x55);
    cases.push_back({"gzip corrupt", corrupt, "", 2, "bad: the gzip data is corrupt"});
    cases.push_back({"gzip, then other bytes", gz + "more", "", 2, "bad: unexpected bytes after the end of the gzip data"});
#endif
#if defined(SAR_HAVE_ZSTD)
    const std::string zst = packed::Zstd(plain);
    cases.push_back({"zstd cut short", zst.substr(0, zst.size() - 3), "", 2, "bad: the zstd data ends early"});
#endif
#if defined(SAR_HAVE_LIBARCHIVE)
    for (const auto& [format, bytes] : {std::pair<std::string, std::string>{"bzip2", packed::Bzip2(plain)},
                                        std::pair<std::string, std::string>{"xz", packed::Xz(plain)}}) {
        cases.push_back({"cut short", bytes.substr(0, bytes.size() * 2 / 3), "", 2,
                         "bad: the " + format + " data ends early: the file is cut short"});
        std::string broken = bytes;
        for (std::size_t k = bytes.size() / 2; k < bytes.size() / 2 + 3; ++k)
            broken[k] = static_cast<char>(broken[k] ^ 0x55);
        cases.push_back({"corrupt", broken, "", 2, "bad: the " + format + " data is corrupt"});
    }
    cases.push_back({"a ZIP of several files",
                     packed::Zip({{"BTCUSDT-1m-2024-01-02.csv", plain}, {"ETHUSDT-1m-2024-01-02.csv", plain}}), "", 2,
                     "bad: the ZIP archive holds 2 files (BTCUSDT-1m-2024-01-02.csv, ETHUSDT-1m-2024-01-02.csv); "
                     "plugin-host reads one: take it out first, e.g. unzip -p ", true});
    cases.push_back({"a ZIP of a folder and a Mac's resource fork beside one file",
                     packed::Zip({{"__MACOSX/._p.csv", "x"}, {"p.csv", "Date,High,Low\n2024-01-02,2,1\n2024-01-01,3,1\n"}}),
                     "", 0, "newest first"});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = Write("bad", c.bytes);
        for (const char* mode : {"", "--mode live "}) {
            SCOPED_TRACE(mode);
            const Outcome r = Host(mode + c.args + " " + Quoted(file));
            if (c.exitCode == 0 && *mode != '\0')
                continue;
            EXPECT_EQ(r.exitCode, c.exitCode);
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            if ((*mode == '\0' || c.nothingWritten) && c.exitCode != 0) {
                EXPECT_EQ(r.out, "");
            }
        }
    }
}

#if defined(SAR_HAVE_LIBARCHIVE) && !defined(_WIN32)
// bzip2 and xz give exactly the plain file's bytes: batch and live, from a
// file and from standard input (a pipe, read as it comes).
TEST_F(SourcesTest, Bzip2AndXzReadAsThePlainFile)
{
    const fs::path plain = Dir() / "plain.csv";
    const std::string text = Slurp(plain);
    for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"prices.csv.bz2", packed::Bzip2(text)},
                                      std::pair<std::string, std::string>{"prices.csv.xz", packed::Xz(text)}}) {
        SCOPED_TRACE(name);
        const fs::path file = Write(name, bytes);
        for (const char* mode : {"", "--mode live "}) {
            SCOPED_TRACE(mode);
            const Outcome reference = Host(mode + Quoted(plain));
            ASSERT_EQ(reference.exitCode, 0) << reference.err;
            const Outcome fromFile = Host(mode + Quoted(file));
            EXPECT_EQ(fromFile.exitCode, 0) << fromFile.err;
            EXPECT_EQ(fromFile.out, reference.out);
            const Outcome redirected = Host(mode + std::string("-"), file.string());
            EXPECT_EQ(redirected.exitCode, 0) << redirected.err;
            EXPECT_EQ(redirected.out, reference.out);
            // A pipe: no size, no seeking, the bytes as cat writes them.
            const fs::path out = Dir() / "piped.txt";
            const std::string command = "cat " + Quoted(file) + " | \"" + Native(SAR_PLUGIN_HOST) + "\" " + mode + "- > " +
                                        Quoted(out);
            EXPECT_EQ(std::system(command.c_str()), 0);
            EXPECT_EQ(Slurp(out), reference.out);
        }
    }
}
#endif

#if defined(SAR_HAVE_ZLIB) && !defined(_WIN32)
// A gzip file's trailer says how long its text is; a corrupt or hostile one
// may claim 4 GiB for a few bytes. It is refused as corrupt without the
// program taking memory for what it claims.
TEST_F(SourcesTest, AGzipTrailerClaimingGigabytesTakesNoMemory)
{
    std::string gz = packed::Gzip("Date,High,Low\n2024-01-02,2,1\n2024-01-03,3,1\n");
    gz.replace(gz.size() - 4, 4, "\xFF\xFF\xFF\xFF");
    const fs::path file = Write("claims.csv.gz", gz);
    const Outcome r = Host(Quoted(file));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("the gzip data is corrupt"), std::string::npos) << r.err;
    // The largest resident size of any program this test binary has run
    // (each run here is small; the claim would make it 4 GiB).
    rusage usage{};
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 1L << 20) << "KiB at the peak of a program this test ran";
}
#endif

// Numbers as the command line writes them.
TEST_F(SourcesTest, ParamsAsPeopleWriteThem)
{
    const fs::path file = Write("walk.csv", WalkCsv(30));
    const Outcome plain = Host("--param 0.02 " + Quoted(file));
    const Outcome plus = Host("--param +0.02 " + Quoted(file));
    ASSERT_EQ(plus.exitCode, 0) << plus.err;
    EXPECT_EQ(plus.err, "");
    EXPECT_EQ(plus.out, plain.out);
    const Outcome tiny = Host("--param 1e-320 " + Quoted(file));
    EXPECT_EQ(tiny.exitCode, 0);
    EXPECT_NE(tiny.err.find("plugin-host: warning: --param 1e-320: so small that it acts as zero"),
              std::string::npos)
        << tiny.err;
    const Outcome twoSigns = Host("--param +-0.02 " + Quoted(file));
    EXPECT_EQ(twoSigns.exitCode, 2);
}

} // namespace
