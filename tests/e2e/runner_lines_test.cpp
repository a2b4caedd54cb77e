// plugin-host on files with lines around the table (the README's table
// "Files from common sources": a sep= line, lines before the header, lines
// after the rows): each gives the stops of the same bars written as a plain
// ISO CSV, in batch and in live mode, and its output keeps every line in
// place, byte for byte. A line that is not a row followed by rows is an
// error naming it; the --skip-lines a note shows, typed, reads the file the
// same way.

#include "tests/support/CsvText.h"
#include "tests/support/HostRun.h"
#include "examples/PriceWalk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace host_run;

namespace {

// How a case's file is written: its delimiter, line end, byte-order mark,
// its header line (empty: the plain names), and the lines before its
// header and after its rows, as they stand.
struct Shape {
    const char* what;
    char delimiter = ',';
    std::string eol = "\n";
    bool byteOrderMark = false;
    std::string header = "";
    std::vector<std::string> before = {};
    std::vector<std::string> after = {};
    std::vector<std::string> notes = {}; // in standard error, each
};

class LinesTest : public RunnerTest {
protected:
    void SetUp() override
    {
        RunnerTest::SetUp();
        for (const auto& b : PriceWalk(30, 23))
            m_rows.push_back({Price(b.low), Price(b.high), Price(b.low), Price(b.high)});
        std::string plain = "Date,Open,High,Low,Close,Volume\n";
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            plain += Row(i, ',') + "\n";
        const Outcome r = Host(Quoted(Write("plain.csv", plain)));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::istringstream lines(r.out);
        std::string line;
        std::getline(lines, line); // the header
        while (std::getline(lines, line))
            m_stops.push_back(line.substr(line.rfind(',') + 1));
        ASSERT_EQ(m_stops.size(), m_rows.size());
    }

    std::string Row(std::size_t i, char d) const
    {
        const auto& r = m_rows[i];
        return IsoDay(i) + d + r[0] + d + r[1] + d + r[2] + d + r[3] + d + std::to_string(1000 + i);
    }
    static std::string Header(char d)
    {
        return std::string("Date") + d + "Open" + d + "High" + d + "Low" + d + "Close" + d + "Volume";
    }
    static std::string Header(const Shape& s) { return s.header.empty() ? Header(s.delimiter) : s.header; }

    // The file of `s`.
    std::string Input(const Shape& s) const
    {
        std::string text = s.byteOrderMark ? "\xEF\xBB\xBF" : "";
        for (const std::string& line : s.before)
            text += line + s.eol;
        text += Header(s) + s.eol;
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            text += Row(i, s.delimiter) + s.eol;
        for (const std::string& line : s.after)
            text += line + s.eol;
        return text;
    }
    // Its output: every line in place, the header's and the table's with
    // their stops, the others as they stand (blank lines left out, as
    // everywhere).
    std::string Output(const Shape& s) const
    {
        std::string text = s.byteOrderMark ? "\xEF\xBB\xBF" : "";
        for (const std::string& line : s.before)
            if (!line.empty())
                text += line + s.eol;
        text += Header(s) + s.delimiter + "ParCl" + s.eol;
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            text += Row(i, s.delimiter) + s.delimiter + m_stops[i] + s.eol;
        for (const std::string& line : s.after)
            if (!line.empty())
                text += line + s.eol;
        return text;
    }

    std::vector<std::vector<std::string>> m_rows; // open, high, low, close
    std::vector<std::string> m_stops;
};

std::vector<Shape> Shapes()
{
    return {
        {.what = "sep=; before a header of ';'", .delimiter = ';', .before = {"sep=;"}},
        {.what = "sep=, with CRLF, a header of quoted and padded names", .eol = "\r\n",
         .header = "\"Date\", Open ,\" High \",\"Low\",Close ,\"Volume\"", .before = {"sep=,"}},
        {.what = "sep=; before a Windows-1252 header, quoted and padded", .delimiter = ';',
         .header = "\"Datum\";\"Er\xF6" "ffnung\";\" H\xF6" "chst \";Tief ;\"Schlu\xDF\";Volumen",
         .before = {"sep=;"}, .notes = {"in.csv:2: the text is not UTF-8 ('Er\xC3\xB6" "ffnung' first)"}},
        {.what = "sep= and a tab", .delimiter = '\t', .before = {"sep=\t"}},
        {.what = "sep=| after a byte-order mark, CRLF", .delimiter = '|', .eol = "\r\n", .byteOrderMark = true,
         .before = {"sep=|"}},
        {.what = "a title, a blank line, a symbol",
         .before = {"Daily prices", "", "Symbol: AAPL"},
         .notes = {"in.csv: the first 3 lines ('Daily prices', ...) are not of the table and were skipped "
                   "(--skip-lines 3 says so by hand)"}},
        {.what = "a disclaimer of commas before a header of ';'", .delimiter = ';',
         .before = {"Data provided by Example, Inc., for information only"},
         .notes = {"in.csv: the first line ('Data provided by Example, Inc., for info...') is not of the table and "
                   "was skipped"}},
        {.what = "exactly half the table's fields", .before = {"Symbol,AAPL,NASDAQ"}, .notes = {"--skip-lines 1"}},
        {.what = "a title after a byte-order mark, CRLF", .eol = "\r\n", .byteOrderMark = true, .before = {"Export"},
         .notes = {"--skip-lines 1"}},
        {.what = "a title before a Windows-1252 header, quoted and padded",
         .header = "\"Datum\",\" Er\xF6" "ffnung \",H\xF6" "chst,Tief ,\"Schlu\xDF\",Volumen",
         .before = {"Kurse vom 31.01.2024"},
         .notes = {"--skip-lines 1", "in.csv:2: the text is not UTF-8 (' Er\xC3\xB6" "ffnung ' first)"}},
        {.what = "a sep= line and a symbol line", .delimiter = ';', .before = {"sep=;", "Symbol: AAPL"},
         .notes = {"--skip-lines 1 "}},
        {.what = "two lines of three fields before the header", .before = {"Report,Daily prices,2024-01-31", "Account,Main,USD"},
         .notes = {"in.csv: the first 2 lines ('Report,Daily prices,2024-01-31', ...) are not of the table and were "
                   "skipped (--skip-lines 2 says so by hand)"}},
        {.what = "two lines as wide as the table before it",
         .before = {"Exported,by,Example Broker,for,account,12345", "Generated,on,a Sunday,at,noon,UTC"},
         .notes = {"--skip-lines 2 "}},
        {.what = "a credit after the rows", .after = {"Downloaded from example.com"},
         .notes = {"in.csv: line 32 ('Downloaded from example.com') is not a row: the table ends before it, and it "
                   "is written back as it stands"}},
        {.what = "a totals line and a credit, blank lines between and after", .eol = "\r\n",
         .after = {"", "Total,,,,,45000", "Data provided by Example, Inc.", "", ""},
         .notes = {"in.csv: lines 33 to 34 (2 lines, the first 'Total') are not rows: the table ends before them"}},
        {.what = "an average and a totals line of prices, labelled where the date goes",
         .after = {"Average,100.1,101.2,99.3,100.5,45000", "Total,,,,,1800000"},
         .notes = {"in.csv: lines 32 to 33 (2 lines, the first 'Average') are not rows: the table ends before them"}},
        {.what = "lines before and after, a byte-order mark", .delimiter = ';', .byteOrderMark = true,
         .before = {"sep=;", "Prices as of 2024-01-31"}, .after = {"Downloaded from example.com"},
         .notes = {"--skip-lines 1 ", "line 34 ('Downloaded from example.com') is not a row"}},
    };
}

TEST_F(LinesTest, TheTableReadAsThePlainFileAndEveryLineKept)
{
    for (const Shape& s : Shapes()) {
        SCOPED_TRACE(s.what);
        const fs::path file = Write("in.csv", Input(s));
        for (const char* mode : {"", "--mode live "}) {
            SCOPED_TRACE(mode);
            const Outcome r = Host(std::string(mode) + Quoted(file));
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.out, Output(s));
            for (const std::string& note : s.notes)
                EXPECT_NE(r.err.find(note), std::string::npos) << r.err;
        }
    }
}

// The number of lines a note names, typed as --skip-lines: the same file read
// the same way, without the note.
TEST_F(LinesTest, TheSkipLinesANoteShowsWorksWhenTyped)
{
    for (const Shape& s : Shapes()) {
        if (s.before.empty() || s.before.back().rfind("sep=", 0) == 0)
            continue;
        SCOPED_TRACE(s.what);
        const fs::path file = Write("in.csv", Input(s));
        for (const char* mode : {"", "--mode live "}) {
            SCOPED_TRACE(mode);
            const Outcome told = Host(std::string(mode) + Quoted(file));
            const std::size_t at = told.err.find("--skip-lines ");
            ASSERT_NE(at, std::string::npos) << told.err;
            const std::string typed = told.err.substr(at, told.err.find(' ', at + 13) - at);
            const Outcome r = Host(std::string(mode) + typed + " " + Quoted(file));
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.out, Output(s));
            EXPECT_EQ(r.err.find("skipped"), std::string::npos) << r.err;
        }
    }
}

// What is not the table, and cannot be told so: an error naming the line.
TEST_F(LinesTest, ALineThatIsNotARowFollowedByRows)
{
    std::string text = Header(',') + "\n";
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        text += (i == 10 ? std::string("Downloaded from example.com") : Row(i, ',')) + "\n";
    const fs::path file = Write("in.csv", text);
    for (const char* mode : {"", "--mode live "}) {
        SCOPED_TRACE(mode);
        const Outcome r = Host(std::string(mode) + Quoted(file));
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("in.csv:12: line 12 ('Downloaded from example.com') is not a row: too few fields: 1 "
                             "where the header has 6; it would end the table, but line 13 after it is a row: mend or "
                             "remove line 12"),
                  std::string::npos)
            << r.err;
    }
}

// --skip-lines counts lines, blank ones too, after a sep= line; a number too
// small leaves a line of too few fields for the header, one too large takes
// the header away; 0 skips nothing.
TEST_F(LinesTest, SkipLinesByHand)
{
    const Shape s{.what = "", .before = {"Daily prices", "", "Symbol: AAPL"}};
    const fs::path file = Write("in.csv", Input(s));
    EXPECT_EQ(Host("--skip-lines 3 " + Quoted(file)).out, Output(s));
    const Outcome none = Host("--skip-lines 0 " + Quoted(file));
    EXPECT_EQ(none.exitCode, 2) << none.err;
    EXPECT_EQ(none.err.find("skipped"), std::string::npos) << none.err;
    const Outcome bad = Host("--skip-lines x " + Quoted(file));
    EXPECT_EQ(bad.exitCode, 2) << bad.err;
    EXPECT_NE(bad.err.find("give a whole number of lines, not 'x'"), std::string::npos) << bad.err;
    const Shape sep{.what = "", .delimiter = ';', .before = {"sep=;", "Symbol: AAPL"}};
    const fs::path sepFile = Write("sep.csv", Input(sep));
    for (const char* mode : {"", "--mode live "}) {
        const Outcome r = Host(std::string(mode) + "--skip-lines 1 " + Quoted(sepFile));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, Output(sep));
    }
}

} // namespace
