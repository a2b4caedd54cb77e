// plugin-host on text that is not UTF-8. Windows-1252 is read as its
// letters: names match, messages show them in UTF-8, the output keeps the
// input's bytes. Shift_JIS, GB18030 and EUC-KR are refused with the iconv
// command that converts them; typed as shown on a file whose name holds
// spaces and an apostrophe, it makes a file that gives the plain file's
// stops. UTF-16 reads in live mode as in batch. Each against the stops of
// the same bars written as a plain ISO CSV, in batch and live mode.

#include "tests/support/HostRun.h"
#include "examples/PriceWalk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace host_run;

namespace {

std::vector<std::string> Lines(std::string text)
{
    std::replace(text.begin(), text.end(), '\r', '\n');
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// The last field of each data row.
std::vector<std::string> Plotted(const std::string& csv, char delimiter = ',')
{
    std::vector<std::string> values;
    const std::vector<std::string> lines = Lines(csv);
    for (std::size_t i = 1; i < lines.size(); ++i)
        values.push_back(lines[i].substr(lines[i].rfind(delimiter) + 1));
    return values;
}

std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class EncodingTest : public RunnerTest {
protected:
    void SetUp() override
    {
        RunnerTest::SetUp();
        std::size_t i = 0;
        for (const auto& b : PriceWalk(30, 23)) {
            char row[96];
            std::snprintf(row, sizeof row, "%s,%.4f,%.4f", IsoDay(i++).c_str(), b.high, b.low);
            m_rows.emplace_back(row);
        }
        const Outcome plain = Host(Quoted(Write("plain.csv", Table("Date,High,Low", ","))));
        EXPECT_EQ(plain.exitCode, 0) << plain.err;
        m_expected = Plotted(plain.out);
    }

    // The header, then each bar as date, high, low and `more`, its fields
    // delimited by `d`.
    std::string Table(const std::string& header, const std::string& d, const std::string& more = "") const
    {
        std::string text = header + "\n";
        for (std::string row : m_rows) {
            for (std::size_t at = row.find(','); at != std::string::npos; at = row.find(',', at + d.size()))
                row.replace(at, 1, d);
            text += row + more + "\n";
        }
        return text;
    }

    std::vector<std::string> m_rows;
    std::vector<std::string> m_expected;
};

TEST_F(EncodingTest, Windows1252ReadAsItsLetters)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::string args;
        std::string note; // as the terminal shows it, in UTF-8
        char delimiter = ',';
    };
    std::string symbols = "Symbol,Date,High,Low\n";
    for (const std::string& row : m_rows)
        symbols += "M\xFCller," + row + "\nB\xE4" "cker," + row.substr(0, 10) + ",2,1\n";
    // Each price followed by the euro sign.
    std::string euros = "Date;High;Low\n";
    for (const std::string& row : m_rows) {
        const std::size_t a = row.find(','), b = row.find(',', a + 1);
        euros += row.substr(0, a) + ";" + row.substr(a + 1, b - a - 1) + " \x80;" + row.substr(b + 1) + " \x80\n";
    }
    const std::vector<Case> cases = {
        {"German names", Table("Datum;H\xF6" "chst;Tiefst", ";"), "",
         "in.csv:1: the text is not UTF-8 ('H\xC3\xB6" "chst' first); it is read as Windows-1252", ';'},
        {"German names quoted and padded", Table("\"Datum\";\" H\xF6" "chst \";Tiefst ", ";"), "",
         "in.csv:1: the text is not UTF-8 (' H\xC3\xB6" "chst ' first)", ';'},
        {"the euro sign, 0x80, in a unit", Table("Date,High,Low,Close (\x80)", ",", ",1"), "",
         "in.csv:1: the text is not UTF-8 ('Close (\xE2\x82\xAC)' first)"},
        {"a lone e acute in the rows", Table("Date,High,Low,Name", ",", ",Soci\xE9t\xE9"), "",
         "in.csv:2: the text is not UTF-8 ('Soci\xC3\xA9t\xC3\xA9' first)"},
        {"prices in euros", euros, "", "the prices carry a currency, '\xE2\x82\xAC'", ';'},
        {"a symbol column, the symbol typed in UTF-8", symbols, "--symbol M\xC3\xBCller",
         "in.csv:2: the text is not UTF-8 ('M\xC3\xBCller' first)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string& bytes = c.bytes;
#if defined(_WIN32)
        if (!c.args.empty())
            continue; // a command line in UTF-8 is not what cmd.exe passes on
#endif
        const fs::path in = Write("in.csv", bytes);
        for (const std::string mode : {"", "--mode live "}) {
            SCOPED_TRACE(mode);
            const Outcome r = Host(mode + c.args + " " + Quoted(in));
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(Plotted(r.out, c.delimiter), m_expected);
            EXPECT_EQ(Count(r.err, c.note), 1u) << r.err;
            EXPECT_EQ(Count(r.err, "is not UTF-8"), 1u) << r.err;
            // Each line of the output is the input's, byte for byte, and the stop.
            const std::vector<std::string> lines = Lines(bytes);
            std::vector<std::string> out = Lines(r.out);
            std::vector<std::string> kept;
            for (const std::string& line : lines)
                if (c.args.empty() || line.rfind("B\xE4", 0) != 0)
                    kept.push_back(line);
            ASSERT_EQ(out.size(), kept.size());
            for (std::size_t i = 0; i < kept.size(); ++i) {
                ASSERT_EQ(out[i].substr(0, kept[i].size()), kept[i]) << i;
                EXPECT_EQ(out[i][kept[i].size()], c.delimiter);
            }
        }
    }
}

// Messages quote a Windows-1252 file's names and symbols in UTF-8, after
// the note that says it was read so, and symbols that differ only past
// ASCII are told apart.
TEST_F(EncodingTest, MessagesShowWindows1252AsItsLetters)
{
    // Each error after the note: a layout error (no High), a row that is
    // not one, the encoding told by the header or by that row itself.
    struct Bad {
        fs::path file;
        std::string error;
        std::string note;
    };
    std::string told = Table("Datum;H\xF6" "chst;Tief", ";");
    told.insert(told.find('\n', told.find('\n') + 1) + 1, "2024-01-03;x;1\n");
    const Bad bad[] = {
        {Write("names.csv", Table("Datum;Er\xF6" "ffnung;Spitze;Tief", ";")),
         "found 4 columns: 'Datum', 'Er\xC3\xB6" "ffnung', 'Spitze', 'Tief'", "names.csv:1: the text is not UTF-8"},
        {Write("told.csv", told), "told.csv:3: High 'x' is not a number", "told.csv:1: the text is not UTF-8"},
        {Write("telling.csv", Table("Date;High;Low", ";") + "2099-01-01;h\xF6" "ch;1\n"),
         "telling.csv:32: High 'h\xC3\xB6" "ch' is not a number", "telling.csv:32: the text is not UTF-8"},
    };
    std::string two = "Symbol,Date,High,Low\n";
    for (const std::string& row : m_rows)
        two += "M\xFCller," + row + "\nM\xFBller," + row.substr(0, 10) + ",2,1\n";
    const fs::path symbols = Write("symbols.csv", two);
    for (const std::string mode : {"", "--mode live "}) {
        SCOPED_TRACE(mode);
        for (const Bad& b : bad) {
            const Outcome r = Host(mode + Quoted(b.file));
            EXPECT_EQ(r.exitCode, 2);
            const std::size_t error = r.err.find("plugin-host: error: ");
            EXPECT_NE(r.err.find(b.error, error), std::string::npos) << r.err;
            EXPECT_LT(r.err.find(b.note), error) << r.err;
            EXPECT_EQ(Count(r.err, "is not UTF-8"), 1u) << r.err;
        }
        EXPECT_NE(Host(mode + Quoted(bad[0].file)).err.find("--column high=Spitze"), std::string::npos);
    }
    const Outcome batch = Host(Quoted(symbols));
    EXPECT_EQ(batch.exitCode, 0) << batch.err;
    EXPECT_NE(batch.err.find("2 symbols, each computed as a series of its own"), std::string::npos) << batch.err;
    const Outcome live = Host("--mode live " + Quoted(symbols));
    EXPECT_EQ(live.exitCode, 2);
    EXPECT_NE(live.err.find("the symbol M\xC3\xBBller after M\xC3\xBCller (line 2)"), std::string::npos) << live.err;
}

// UTF-16 with its mark (a spreadsheet's "Unicode text"): live reads it as
// batch does, as it streams.
TEST_F(EncodingTest, Utf16ReadInLiveModeAsInBatch)
{
    // The names in UTF-16 (an o umlaut past ASCII), the rows ASCII; the
    // header line is written as UTF-8, its quotes and spaces kept.
    struct Header {
        std::u16string text;
        std::string written;
    };
    const Header headers[] = {
        {u"Date\tH\u00F6chst\tTiefst", "Date\tH\xC3\xB6" "chst\tTiefst"},
        {u"\"Date\"\t\" H\u00F6chst \"\tTiefst ", "\"Date\"\t\" H\xC3\xB6" "chst \"\tTiefst "},
    };
    for (const auto& [header, written] : headers) {
        SCOPED_TRACE(written);
        std::u16string text = header + u"\r\n";
        for (const char c : Table("", "\t").substr(1))
            text += c == '\n' ? std::u16string(u"\r\n") : std::u16string(1, static_cast<char16_t>(c));
        for (const bool little : {true, false}) {
            SCOPED_TRACE(little ? "little endian" : "big endian");
            std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
            for (const char16_t u : text) {
                const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
                bytes += little ? std::string{lo, hi} : std::string{hi, lo};
            }
            const fs::path in = Write("unicode.txt", bytes);
            const Outcome batch = Host(Quoted(in));
            const Outcome live = Host("--mode live " + Quoted(in));
            ASSERT_EQ(batch.exitCode, 0) << batch.err;
            ASSERT_EQ(live.exitCode, 0) << live.err;
            EXPECT_EQ(Plotted(batch.out, '\t'), m_expected);
            EXPECT_EQ(live.out, batch.out);
            EXPECT_EQ(Lines(batch.out)[0], written + "\tParCl");
        }
    }
}

#if !defined(_WIN32)

// A shell command run in `dir`, plugin-host on PATH as an installed one
// is: its status.
int Shell(const fs::path& dir, const std::string& command, const fs::path& err, const fs::path& out = "/dev/null")
{
    const fs::path script = dir / "typed.sh";
    Spit(script, command + "\n");
    const std::string path = fs::path(SAR_PLUGIN_HOST).parent_path().string() + ":/usr/bin:/bin";
    const std::string line = "cd " + Quoted(dir) + " && PATH=" + Quoted(path) + " sh " + Quoted(script) + " > " +
                             Quoted(out) + " 2> " + Quoted(err);
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> Listing(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each made from the UTF-8 file by iconv, as the vendor's system wrote it;
// the names are those of the table, in the language of the encoding.
TEST_F(EncodingTest, EastAsianEncodingsNamedWithTheIconvThatConverts)
{
    struct Case {
        const char* iconvName;
        const char* named; // in the message
        const char* header;
        const char* file;
        bool taken; // a file of the suggested name is there already
    };
    const Case cases[] = {
        {"CP932", "likely Shift_JIS (Japanese), which", "日付,高値,安値", "Bob's prices 2024.csv", false},
        {"GB18030", "likely GB18030 (Chinese), which", "日期,最高,最低", "Bob's 上海 prices.csv", true},
        {"CP949", "likely EUC-KR (Korean), which", "날짜,고가,저가", "Bob's prices.csv", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iconvName);
        const fs::path dir = Dir() / c.iconvName;
        fs::create_directories(dir);
        Spit(dir / "utf8.txt", Table(c.header, ","));
        const fs::path err = dir / "err.txt";
        ASSERT_EQ(Shell(dir, std::string("iconv -f UTF-8 -t ") + c.iconvName + " utf8.txt > '" +
                                 std::string(c.file).replace(3, 1, "'\\''") + "' && rm utf8.txt",
                        err),
                  0)
            << Slurp(err);
        const fs::path file = dir / c.file;
        const std::string stem = file.stem().string();
        if (c.taken)
            Spit(dir / (stem + "-utf8.csv"), "not to be replaced\n");
        const std::vector<std::string> before = Listing(dir);
        std::string command;
        for (const std::string mode : {"", "--mode live "}) {
            SCOPED_TRACE(mode);
            const Outcome r = Host(mode + Quoted(file));
            EXPECT_EQ(r.exitCode, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find(":1: the text is not UTF-8 but " + std::string(c.named)), std::string::npos) << r.err;
            EXPECT_EQ(Listing(dir), before);
            // The commands for this encoding, as shown (the conversion, then
            // plugin-host on what it made): up to the next choice or the
            // line's end.
            const std::size_t at = r.err.find(std::string("iconv -f ") + c.iconvName);
            ASSERT_NE(at, std::string::npos) << r.err;
            command = r.err.substr(at, r.err.find_first_of(";\r\n", at) - at);
        }
        const std::string made = stem + (c.taken ? "-utf8-2.csv" : "-utf8.csv");
        EXPECT_NE(command.find(made.substr(made.find(' '))), std::string::npos) << command;
        const fs::path out = dir / "typed-out.txt";
        ASSERT_EQ(Shell(dir, command, err, out), 0) << command << "\n" << Slurp(err);
        EXPECT_EQ(Plotted(Slurp(out)), m_expected) << command;
        fs::remove(out);
        if (c.taken) {
            EXPECT_EQ(Slurp(dir / (stem + "-utf8.csv")), "not to be replaced\n");
        }
        const Outcome live = Host("--mode live " + Quoted(dir / made));
        ASSERT_EQ(live.exitCode, 0) << live.err;
        EXPECT_EQ(Plotted(live.out), m_expected);
    }
}

#endif

} // namespace
