// plugin-host: plays the host for an indicator plug-in on price data.

#include "runner/CsvOutput.h"
#include "runner/HostSession.h"
#include "runner/InputError.h"
#include "runner/OutputFile.h"
#include "runner/PluginLibrary.h"
#include "runner/PriceTable.h"
#include "runner/SvgChart.h"
#include "runner/Text.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#if defined(_WIN32)
#  include <fcntl.h>
#  include <io.h>
#endif

namespace {

// Ends the run for failures that are not the user's input or options: whatever reaches the last
// handler in main, such as standard output that cannot be written.
constexpr int kExitFailure = 1;
constexpr int kExitBadInput = 2;
constexpr std::size_t kMaxWarnings = 20;

// Thrown for option values that CLI11's own checks do not cover. It has its own handler in main,
// so that the message is followed by the hint about --help.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The whole input is held in one string, with bytes kept as they are: a file is opened in binary
// mode, and main switches standard input to binary on Windows.
std::string ReadAll(const std::string& path)
{
    if (path == "-") {
        std::ostringstream text;
        text << std::cin.rdbuf();
        return text.str();
    }
    std::error_code error;
    // On some systems a directory opens like a file and fails only when read, so it is ruled out
    // first. With the error_code overload a missing path gives false instead of throwing, and is
    // reported by the open below.
    if (std::filesystem::is_directory(path, error))
        throw InputError(path, 0, "is a directory, not a file");
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // Copied at once, since building the message may itself change errno.
        const int why = errno;
        throw InputError(path, 0, std::string("cannot open: ") + (why != 0 ? std::strerror(why) : "unknown error"));
    }
    // The extra parentheses around the first iterator keep this from being parsed as the
    // declaration of a function.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw InputError(path, 0, "cannot read");
    return text;
}

double ParseParam(const std::string& text)
{
    double value = 0.0;
    if (ParseFinite(text, value) != NumberText::Finite)
        throw UsageError("--param " + text + ": not a finite number");
    return value;
}

// Tab can be given as the word or as a backslash and a t, which many shells pass on unchanged. The
// length is counted in bytes, so a character that takes several in UTF-8 is refused, as is an
// empty text.
char ParseDelimiter(const std::string& text)
{
    if (text == "\\t" || text == "tab")
        return '\t';
    if (text.size() != 1 || text == "\"" || text == "\n" || text == "\r")
        throw UsageError("--delimiter " + text + ": give one character (or 'tab'), not a quote or line break");
    return text[0];
}

// Names the values the study runs with, filling in the defaults for what was not given: params
// {0.03} gives "(step 0.03, limit 0.2)". Values after the second do not appear.
std::string Title(const std::string& input, const std::vector<double>& params)
{
    std::string title = "Parabolic SAR of " +
                        (input == "-" ? std::string("standard input") : std::filesystem::path(input).filename().string());
    if (params.empty())
        return title + " (step 0.02, limit 0.2)";
    // The fixed words take 16 characters and %g at most 13 for each number (-1.23457e-308), so 42
    // and the terminator fit.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, " (step %g, limit %g)", params[0], params.size() > 1 ? params[1] : 0.2);
    return title + buffer;
}

} // namespace

// Options are checked before the input is read, the input is read before the plug-in is loaded,
// and outputs are opened only once the run has succeeded. A failure in an early step therefore
// leaves existing output files untouched.
int main(int argc, char** argv)
{
#if defined(_WIN32)
    // Data in and out byte for byte, as on every other system.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    CLI::App app{"Runs an indicator plug-in on price bars from a CSV file, as its host would, and writes\n"
                 "what it plotted as CSV (and, with --svg, as a chart).",
                 "plugin-host"};
    app.set_version_flag("--version", "plugin-host " SAR_VERSION);
    app.get_formatter()->column_width(30);
    // Options are --long or -s everywhere; a leading / is a path, not an option.
    app.allow_windows_style_options(false);

    std::string input;
    std::string pluginPath;
    std::vector<std::string> columnsGiven;
    std::string delimiterText = ",";
    std::vector<std::string> paramsGiven;
    std::string modeText = "batch";
    int ticks = 0;
    std::string outputPath;
    std::string svgPath;

    app.add_option("INPUT", input, "CSV file of price bars, or - for standard input")->required();
    app.add_option("--plugin", pluginPath, "plug-in library to load (default: the one built beside this program)");
    app.add_option("--column", columnsGiven,
                   "ROLE=NAME: take ROLE (date, time, open, high, low, close, volume) from the column NAME")
        ->type_name("ROLE=NAME");
    app.add_option("--delimiter", delimiterText, "field delimiter: one character, or 'tab'")->capture_default_str();
    // One value per --param: without allow_extra_args(false) a vector option would go on taking
    // the words after it, INPUT among them.
    app.add_option("--param", paramsGiven,
                   "study input, repeatable, in order: acceleration step, then limit (default 0.02 0.2)")
        ->type_name("VALUE")
        ->allow_extra_args(false);
    app.add_option("--mode", modeText,
                   "batch: one Execute over all bars; live: bars arrive one at a time, Execute after each")
        ->check(CLI::IsMember({"batch", "live"}))
        ->capture_default_str();
    app.add_option("--ticks", ticks,
                   "live mode: each bar arrives at its open, then its range widens to its high and low over K "
                   "updates, one Execute each")
        ->type_name("K")
        ->check(CLI::Range(0, 1000000));
    app.add_option("-o,--output", outputPath, "write the CSV to FILE instead of standard output")->type_name("FILE");
    app.add_option("--svg", svgPath, "draw the chart to FILE (SVG)")->type_name("FILE");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // exit() prints the help, the version or the error. It gives 0 for the first two; CLI11's
        // various error codes all become the one for bad input.
        const int code = app.exit(e);
        return code == 0 ? 0 : kExitBadInput;
    }

    try {
        PriceTableOptions tableOptions;
        tableOptions.delimiter = ParseDelimiter(delimiterText);
        for (const std::string& given : columnsGiven) {
            // Split at the first '=', so "close=a=b" takes close from the column "a=b". Without an
            // '=' the role is empty and the test below ends there, before eq + 1 could wrap round
            // to 0. "close=" is refused too: eq + 1 is 6, the size of the text.
            const std::size_t eq = given.find('=');
            const auto role = eq == std::string::npos ? std::nullopt : ParseColumnName(given.substr(0, eq));
            if (!role || eq + 1 >= given.size())
                throw UsageError("--column " + given +
                                 ": expected ROLE=NAME, ROLE one of date, time, open, high, low, close, volume");
            // One slot per role, so when a role is given twice the later name holds.
            tableOptions.named[static_cast<std::size_t>(*role)] = given.substr(eq + 1);
        }
        RunOptions run;
        for (const std::string& p : paramsGiven)
            run.params.push_back(ParseParam(p));
        run.mode = modeText == "live" ? RunMode::Live : RunMode::Batch;
        run.ticks = ticks;
        // CLI11 checks each option by itself; this rule joins two of them, so it is tested here.
        if (ticks > 0 && run.mode != RunMode::Live)
            throw UsageError("--ticks needs --mode live");

        const std::string source = input == "-" ? std::string("<stdin>") : input;
        const PriceTable table = ReadPriceTable(ReadAll(input), source, tableOptions);
        // Counts every warning, printed or not. With 25 of them, 20 are printed and the line after
        // the loop reports 5 more.
        std::size_t shown = 0;
        for (const std::string& w : table.warnings)
            if (shown++ < kMaxWarnings)
                std::cerr << "plugin-host: warning: " << w << " (the study reads only High and Low)\n";
        if (table.warnings.size() > kMaxWarnings)
            std::cerr << "plugin-host: warning: " << table.warnings.size() - kMaxWarnings << " more such rows\n";

        // Looked up beside the program, not in the working directory, so the default works
        // wherever the command is run from.
        if (pluginPath.empty())
            pluginPath = (std::filesystem::path(ExecutableDirectory()) / SAR_PLUGIN_FILE_NAME).string();
        // Declared outside the call so that the library object outlives the run that calls into
        // it.
        const PluginLibrary plugin(pluginPath);
        const RunResult result = RunPlugin(plugin.Execute(), table.bars, run);

        // Every output is complete before any replaces its target.
        std::unique_ptr<OutputFile> csvFile;
        // A null pointer here means that the option was not given.
        std::unique_ptr<OutputFile> svgFile;
        if (!outputPath.empty()) {
            csvFile = std::make_unique<OutputFile>(outputPath);
            WriteCsv(csvFile->Stream(), table, result, tableOptions.delimiter);
        }
        if (!svgPath.empty()) {
            svgFile = std::make_unique<OutputFile>(svgPath);
            WriteSvgChart(svgFile->Stream(), table, result, Title(input, run.params));
        }
        // Standard output cannot be taken back, so the CSV goes there only now: an exception while
        // the chart is drawn leaves it empty.
        if (csvFile)
            csvFile->Commit();
        else
            WriteCsv(std::cout, table, result, tableOptions.delimiter);
        if (svgFile)
            svgFile->Commit();
        // Buffered text may fail to go out only when flushed. Without this the test below could
        // pass and the run return 0 with output lost.
        std::cout.flush();
        if (!std::cout)
            throw std::runtime_error("cannot write to standard output");
        return 0;
    } catch (const UsageError& e) {
        // This handler and the next must stand before the one for std::exception, which would
        // otherwise take a UsageError and return 1 instead of 2.
        std::cerr << "plugin-host: " << e.what() << "\nRun with --help for more information.\n";
        return kExitBadInput;
    } catch (const InputError& e) {
        std::cerr << "plugin-host: error: " << e.what() << '\n';
        return kExitBadInput;
    } catch (const std::exception& e) {
        std::cerr << "plugin-host: error: " << e.what() << '\n';
        return kExitFailure;
    }
}
