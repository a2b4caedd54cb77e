// plugin-host on files that are not CSV text: a workbook, a columnar file of
// the data tools, a database, a report. Each is named for what it is and
// never read as text; the command the error gives, typed as shown (the
// file's name quoted as a shell takes it, spaces and a quote in it), makes a
// CSV that gives the stops of the plain file.

#include "tests/support/HostRun.h"
#include "tests/support/NotTextFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace host_run;
using namespace not_text_files;

namespace {

#if !defined(_WIN32)

// The last field of each data row.
std::vector<std::string> Plotted(const std::string& csv)
{
    std::vector<std::string> values;
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line))
        if (!line.empty())
            values.push_back(line.substr(line.rfind(',') + 1));
    return values;
}

// A word as sh takes it back unchanged.
std::string Sh(const std::string& word)
{
    std::string quoted = "'";
    for (const char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Commands are typed where Debian's python3 is the one found first (a
// developer's own Python, earlier on PATH, may lack Debian's modules), with
// plugin-host on PATH as an installed one would be.
std::string DebianPath()
{
    return fs::path(SAR_PLUGIN_HOST).parent_path().string() + ":/usr/bin:/bin";
}

// A shell command run in `dir` with Debian's PATH (after `first`, where
// given): its status.
int Shell(const fs::path& dir, const std::string& command, const fs::path& out, const fs::path& err,
          const std::string& first = "")
{
    const fs::path script = dir / "typed.sh";
    Spit(script, command + "\n");
    const std::string path = (first.empty() ? "" : first + ":") + DebianPath();
    const std::string line = "cd " + Quoted(dir) + " && PATH=" + Quoted(path) + " sh " + Quoted(script) + " > " +
                             Quoted(out) + " 2> " + Quoted(err);
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool PythonHas(const std::string& modules)
{
    return std::system(("PATH=" + Quoted(DebianPath()) + " python3 -c 'import " + modules + "' 2>/dev/null").c_str()) == 0;
}

// Prices of four decimals, as quotes are: a workbook keeps them exactly
// (openpyxl writes a double to 16 digits, not all 17 its last bit needs).
std::string PlainCsv()
{
    std::string text = "Date,High,Low\n";
    std::size_t i = 0;
    for (const auto& b : PriceWalk(40, 9)) {
        char row[96];
        std::snprintf(row, sizeof row, "%s,%.4f,%.4f\n", IsoDay(i++).c_str(), b.high, b.low);
        text += row;
    }
    return text;
}

struct Case {
    const char* kind;       // as the error names it
    std::string name;       // the file's name
    const char* make;       // python3's program that makes it, or null: `bytes`
    const char* modules;    // what that and the suggested command import
    bool debianHasModules;  // else the test skips where they are absent, in CI too
    std::string bytes = {}; // the file when the modules are absent (its first bytes are what tells)
};

std::string Joined(const std::vector<std::string>& lines)
{
    std::string list;
    for (const std::string& l : lines)
        list += "\n  " + l;
    return list;
}

class NotTextTest : public RunnerTest {
protected:
    // The test folder's files, but for those the test itself writes.
    std::set<std::string> Listing() const
    {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(Dir()))
            names.insert(e.path().filename().string());
        for (const char* own : {"stdout.txt", "stderr.txt", "typed.sh", "made.txt"})
            names.erase(own);
        return names;
    }

    // Each case: named, never read; then its command typed, where python3
    // has what the command and the making of the file need. Returns what
    // was not typed, and why.
    std::vector<std::string> Check(const std::vector<Case>& cases)
    {
        const fs::path plain = Write("plain.csv", PlainCsv());
        // A user's own python3 first on PATH, without Debian's modules (as
        // pyenv's shims or a virtual environment are).
        const fs::path own = Dir() / "own-python";
        fs::create_directories(own);
        Spit(own / "python3", "#!/bin/sh\necho 'No module named pandas' >&2\nexit 1\n");
        fs::permissions(own / "python3", fs::perms::owner_all, fs::perm_options::add);
        const Outcome reference = Host(Quoted(plain));
        EXPECT_EQ(reference.exitCode, 0) << reference.err;
        const std::vector<std::string> expected = Plotted(reference.out);
        EXPECT_EQ(expected.size(), 40u);
        std::vector<std::string> skipped;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.kind);
            const fs::path file = Dir() / c.name;
            const bool canMake = c.make != nullptr && PythonHas(c.modules);
            if (c.make != nullptr && !canMake) {
                if (c.debianHasModules && SAR_REQUIRE_CONVERTERS)
                    ADD_FAILURE() << "python3 cannot import " << c.modules << " (script/bootstrap --ci installs them)";
                skipped.push_back(std::string(c.kind) + " (python3 cannot import " + c.modules + ")");
            }
            if (canMake) {
                const fs::path made = Dir() / "made.txt";
                if (Shell(Dir(), "python3 -c " + Sh(c.make) + " plain.csv " + Sh(c.name), made, made) != 0) {
                    ADD_FAILURE() << "cannot make the file: " << Slurp(made);
                    continue;
                }
            } else {
                Spit(file, c.bytes);
            }

            // Named, never read: batch and live, from the file, from standard
            // input and from a pipe; nothing written, nothing left beside it.
            const auto before = Listing();
            for (const std::string mode : {"", "--mode live "}) {
                SCOPED_TRACE(mode);
                for (const Outcome& r : {Host(mode + Quoted(file)), Host(mode + "-", file.string())}) {
                    EXPECT_EQ(r.exitCode, 2);
                    EXPECT_EQ(r.out, "");
                    EXPECT_NE(r.err.find("this is " + std::string(c.kind) + ", not CSV text"), std::string::npos) << r.err;
                }
                const fs::path out = Dir() / "piped.txt", err = Dir() / "piped-err.txt";
                EXPECT_EQ(Shell(Dir(), "cat " + Sh(c.name) + " | plugin-host " + mode + "-", out, err), 2);
                EXPECT_NE(Slurp(err).find("this is " + std::string(c.kind)), std::string::npos) << Slurp(err);
                fs::remove(out);
                fs::remove(err);
            }
            EXPECT_EQ(Listing(), before);

            const Outcome r = Host(Quoted(file));
            const std::string marker = "then read that: ";
            const std::size_t at = r.err.find(marker);
            if (std::string(c.kind) == "a PDF document") {
                EXPECT_EQ(at, std::string::npos);
                EXPECT_NE(r.err.find("pdftotext -layout"), std::string::npos) << r.err;
                continue;
            }
            EXPECT_NE(at, std::string::npos) << r.err;
            if (!canMake || at == std::string::npos)
                continue; // what it would convert is only its first bytes
            std::string command = r.err.substr(at + marker.size());
            command.erase(command.find_last_not_of('\n') + 1);
            // Typed as shown, the user's own python3 first on PATH: it makes a
            // CSV beside the file (the plain one's name is taken, so not that
            // one) and reads it.
            const fs::path out = Dir() / "typed-out.txt", err = Dir() / "typed-err.txt";
            EXPECT_EQ(Shell(Dir(), command, out, err, own.string()), 0) << command << "\n" << Slurp(err);
            EXPECT_EQ(Plotted(Slurp(out)), expected) << command;
            EXPECT_EQ(Slurp(plain), PlainCsv()) << "the command replaced a file that was there";
            fs::remove(out);
            fs::remove(err);
        }
        return skipped;
    }
};

// Workbooks and a database: Debian's python3 converts each.
TEST_F(NotTextTest, WorkbooksAndDatabasesNamedWithACommandThatConverts)
{
    const std::vector<Case> cases = {
        {"an Excel workbook (XLSX)", "my prices.xlsx", kMakeXlsx, "pandas, openpyxl", true},
        {"an OpenDocument spreadsheet (ODS)", "Bob's prices.ods", kMakeOds, "pandas, odf", true},
        {"an Excel 97-2003 workbook (XLS)", "old prices.xls", kMakeXls, "xlwt, xlrd", true},
        {"an SQLite database", "prices 2024.db", kMakeSqlite, "sqlite3", true},
        {"a Feather file (version 1)", "old.feather", nullptr, "", false, std::string("FEA1\0\0\0\0", 8)},
        {"a PDF document", "statement.pdf", nullptr, "", false, "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"},
    };
    const std::vector<std::string> skipped = Check(cases);
    if (!skipped.empty())
        GTEST_SKIP() << "the conversion was not typed for:" << Joined(skipped);
}

// Parquet and Arrow are named all the same; their command needs pyarrow,
// which Debian 12 does not package: typed where it is there, else skipped.
TEST_F(NotTextTest, ColumnarFilesNamedWithACommandThatConverts)
{
    const std::vector<Case> cases = {
        {"a Parquet file", "prices.parquet", kMakeParquet, "pandas, pyarrow", false, "PAR1\x15\x04\x15\x10PAR1"},
        {"an Arrow IPC file (Feather)", "prices.feather", kMakeFeather, "pandas, pyarrow", false,
         std::string("ARROW1\0\0\xFF\xFF\xFF\xFF", 12)},
    };
    const std::vector<std::string> skipped = Check(cases);
    if (!skipped.empty())
        GTEST_SKIP() << "named, but the conversion was not typed for:" << Joined(skipped);
}

#endif

} // namespace
