// File names are text in any script: plugin-host runs from a folder named in
// Latin, Cyrillic or symbols, loads a plug-in from one, reads an input and
// writes every output there under the names given, and names them right in
// its charts and messages. On Windows this takes the wide-character calls
// throughout (the narrow ones read names in the code page); on Linux names
// are bytes and pass unchanged.

#include "tests/support/HostRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

namespace fs = std::filesystem;
using namespace host_run;

namespace {

// Paths from UTF-8 text and back, by the library's own char8_t conversions
// (a narrow string would be read in the code page on Windows).
fs::path U8(std::string_view text)
{
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string Text(const fs::path& p)
{
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

std::string Q(const fs::path& p)
{
    return "\"" + Text(fs::absolute(p).make_preferred()) + "\"";
}

struct Names {
    const char* script;
    const char* folder;
    const char* file; // without extension
};

void PrintTo(const Names& n, std::ostream* os)
{
    *os << n.folder << "/" << n.file;
}

const Names kNames[] = {
    {"Latin", "accent é", "été"},
    {"Cyrillic", "Кириллица", "Котировки"},
    {"Symbols", "€ ★", "cours € ★"},
};

class UnicodeNames : public RunnerTest, public ::testing::WithParamInterface<Names> {
protected:
    // Runs `program` with `args` (UTF-8) in `folder`; both streams to files
    // in the work folder.
    Outcome Run(const fs::path& program, const std::string& args, const fs::path& folder) const
    {
        const fs::path out = Dir() / "stdout.txt";
        const fs::path err = Dir() / "stderr.txt";
#if defined(_WIN32)
        std::string command = "cd /d " + Q(folder) + " && " + Q(program) + " " + args + " > " + Q(out) + " 2> " + Q(err);
        // cmd.exe strips the outer quotes of a command line that starts with one.
        command = "\"" + command + "\"";
        const int code = ::_wsystem(U8(command).wstring().c_str());
#else
        const std::string command = "cd " + Q(folder) + " && " + Q(program) + " " + args + " > " + Q(out) + " 2> " + Q(err);
        const int status = std::system(command.c_str());
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
        return Outcome{code, Slurp(out), Slurp(err)};
    }

    // plugin-host copied, with the plug-in and the stand-in host library,
    // into `folder`: the plug-in is found beside the program.
    fs::path CopyProgram(const fs::path& folder) const
    {
        fs::create_directories(folder);
        for (const fs::path& from : {fs::path(SAR_PLUGIN_HOST), fs::path(SAR_PLUGIN_PATH), fs::path(SAR_SYSFUNCS_PATH)})
            fs::copy_file(from, folder / from.filename());
        return folder / fs::path(SAR_PLUGIN_HOST).filename();
    }

    static std::set<std::string> Listing(const fs::path& folder)
    {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.insert(Text(e.path().filename()));
        return names;
    }
};

TEST_P(UnicodeNames, ProgramInputAndOutputsInAFolderOfThatName)
{
    const Names& n = GetParam();
    const fs::path folder = Dir() / U8(n.folder);
    const fs::path program = CopyProgram(folder / U8(std::string("bin ") + n.folder));
    const std::string base = n.file;
    fs::copy_file(SAR_EXAMPLE_DATA, folder / U8(base + ".csv"));
    const bool html = SAR_HAVE_CHART_LIBRARY;

    // Relative names from the folder it runs in, and absolute ones.
    std::string args = Q(folder / U8(base + ".csv")) + " -o \"" + base + " SAR.csv\"" + " --svg \"" + base + ".svg\"";
    if (html)
        args += " --html " + Q(folder / U8(base + ".html"));
    const Outcome r = Run(program, args, folder);
    ASSERT_EQ(r.exitCode, 0) << r.err;

    std::set<std::string> expected{std::string("bin ") + n.folder, base + ".csv", base + " SAR.csv", base + ".svg"};
    if (html)
        expected.insert(base + ".html");
    EXPECT_EQ(Listing(folder), expected);
    EXPECT_TRUE(Slurp(folder / U8(base + " SAR.csv")) == Slurp(SAR_EXAMPLE_REFERENCE));
    // The titles name the input as UTF-8, not in a code page.
    const std::string title = "ParabolicSAR on " + base + ".csv";
    EXPECT_NE(Slurp(folder / U8(base + ".svg")).find(">" + title + " (no inputs passed"), std::string::npos);
    if (html) {
        EXPECT_NE(Slurp(folder / U8(base + ".html")).find("<title>" + title), std::string::npos);
    }
}

TEST_P(UnicodeNames, PluginFromAFolderOfThatName)
{
    const Names& n = GetParam();
    const fs::path folder = Dir() / U8(n.folder);
    const fs::path copy = CopyProgram(folder);
    fs::copy_file(SAR_EXAMPLE_DATA, Dir() / "in.csv");

    const fs::path plugin = folder / fs::path(SAR_PLUGIN_PATH).filename();
    const Outcome r = Run(SAR_PLUGIN_HOST, "in.csv --plugin " + Q(plugin) + " --svg " + Q(folder / U8(std::string(n.file) + ".svg")), Dir());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.out == Slurp(SAR_EXAMPLE_REFERENCE));
    EXPECT_TRUE(fs::is_regular_file(folder / U8(std::string(n.file) + ".svg")));
    (void)copy;
}

TEST_P(UnicodeNames, MessagesNameFilesInUtf8)
{
    const Names& n = GetParam();
    const fs::path folder = Dir() / U8(n.folder);
    fs::create_directories(folder);
    const std::string missing = std::string(n.file) + ".csv";

    const Outcome r = Run(SAR_PLUGIN_HOST, "\"" + missing + "\"", folder);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("cannot read '" + missing + "': "), std::string::npos) << r.err;

    // A plug-in that is not there is named as given.
    const std::string plugin = std::string(n.file) + ".dll";
    fs::copy_file(SAR_EXAMPLE_DATA, folder / "in.csv");
    const Outcome p = Run(SAR_PLUGIN_HOST, "in.csv --plugin \"" + plugin + "\"", folder);
    EXPECT_EQ(p.exitCode, 1);
    EXPECT_NE(p.err.find("cannot load plug-in '" + plugin + "'"), std::string::npos) << p.err;
}

INSTANTIATE_TEST_SUITE_P(Scripts, UnicodeNames, ::testing::ValuesIn(kNames),
                         [](const ::testing::TestParamInfo<Names>& p) { return std::string(p.param.script); });

} // namespace
