// plugin-host: plays the host for an indicator plug-in on price data.

#include "runner/input/BarTime.h"
#include "runner/chart/ChartData.h"
#include "runner/input/Csv.h"
#include "runner/output/CsvOutput.h"
#include "runner/platform/Descriptor.h"
#include "runner/text/Error.h"
#include "runner/session/HostSession.h"
#include "runner/chart/HtmlChart.h"
#include "runner/chart/ChartLibrary.h"
#include "runner/input/InputBytes.h"
#include "runner/program/LiveRun.h"
#include "runner/output/Outputs.h"
#include "runner/session/PluginLibrary.h"
#include "runner/session/Study.h"
#include "runner/input/PriceTable.h"
#include "runner/text/Progress.h"
#include "runner/platform/StandardStreams.h"
#include "runner/chart/SvgChart.h"
#include "runner/text/Text.h"
#include "runner/platform/Utf8Path.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <chrono>
#include <cstring>
#include <limits>
#include <filesystem>
#include <iostream>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace {


struct Options {
    std::string input;
    std::string pluginPath;
    PriceTableOptions table;
    RunOptions run;
    std::string outputPath; // empty: standard output
    std::string svgPath;
    std::string htmlPath;
    bool follow = false;
};

// Every message goes out here, as a terminal may show it: text from the
// input or the command line cannot act on the terminal (TerminalText).
void Say(const char* kind, std::string_view what)
{
    std::cerr << "plugin-host: " << kind << ": " << TerminalText(what) << '\n';
}

void Warn(const std::string& what)
{
    Say("warning", what);
}

// How the input was read, where it is not plain (no header row, a close
// taken from another column, several symbols): said, but no warning.
void Note(const std::string& what)
{
    Say("note", what);
}

double ParseParam(const std::string& text)
{
    double value = 0.0;
    std::string_view number = Trim(text);
    // "+0.02" as people write a positive number (the number reader takes
    // only a minus).
    if (number.size() > 1 && number[0] == '+' && number[1] != '-' && number[1] != '+')
        number.remove_prefix(1);
    if (ParseFinite(number, value) != NumberText::Finite)
        throw UsageError("--param " + text + ": not a finite number");
    return value;
}

char ParseDelimiter(const std::string& text)
{
    if (text == "\\t" || text == "tab")
        return '\t';
    if (text.size() != 1 || text == "\"" || text == "\n" || text == "\r")
        throw UsageError("--delimiter " + text + ": give one character (or 'tab'), not a quote or line break");
    return text[0];
}

// `symbol`: the one the bars are of, where the input names it.
ChartTitle Title(const Options& o, const std::string& symbol)
{
    ChartTitle title;
    title.lead = utf8::Text(utf8::Path(o.pluginPath).stem());
    if (title.lead.rfind("lib", 0) == 0 && title.lead.size() > 3)
        title.lead.erase(0, 3); // libParabolicSAR.so is the ParabolicSAR plug-in
    title.lead += " on ";
    title.name = o.input == "-" ? std::string("standard input") : utf8::Text(utf8::Path(o.input).filename());
    if (!symbol.empty())
        title.rest += ", " + symbol;
    if (o.run.params.empty()) {
        title.rest += " (no inputs passed: the plug-in's defaults)";
        return title;
    }
    title.rest += " (inputs ";
    for (std::size_t i = 0; i < o.run.params.size(); ++i) {
        ShortestBuffer buffer;
        title.rest += (i > 0 ? ", " : "") + std::string(Shortest(o.run.params[i], buffer));
    }
    title.rest += ")";
    return title;
}

// The edits (a letter put in, left out, changed, or two swapped) that turn
// `a` into `b`, for the options a slip of the keyboard meant.
std::size_t Edits(std::string_view a, std::string_view b)
{
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// What the command line says of an option: its short name where it has one
// (-o), as the messages name it.
std::string Shown(const CLI::Option& option)
{
    return option.get_snames().empty() ? option.get_name() : "-" + option.get_snames().front();
}

// The words for an argument CLI11 had no place for: an option it does not
// know (and the one meant, when one is near), or a word past INPUT.
std::string Unexpected(const CLI::App& app, const std::string& arg, const std::string& input)
{
    if (arg.size() < 2 || arg[0] != '-')
        return "'" + arg + "' is one argument too many: plugin-host reads one INPUT" +
               (input.empty() ? std::string() : ", here '" + input + "'") +
               " (an option's value comes right after the option)";
    const std::string name = arg.substr(0, arg.find('='));
    // A guess for a word of three letters or more: a name it begins, or the
    // nearest within two edits.
    std::string meant;
    std::size_t nearest = 3;
    if (name.size() - std::min(name.find_first_not_of('-'), name.size()) >= 3)
        for (const CLI::Option* option : app.get_options())
            for (const std::string& l : option->get_lnames()) {
                const std::string n = "--" + l;
                const std::size_t edits = n.rfind(name, 0) == 0 ? 0 : Edits(name, n);
                if (edits < nearest) {
                    nearest = edits;
                    meant = n;
                }
            }
    return "unknown option " + name + (meant.empty() ? std::string() : " (did you mean " + meant + "?)");
}

// Returns the options, or the exit status when the command line says to
// stop (help, version, a parse error).
std::variant<Options, int> ParseCommandLine(int argc, char** argv)
{
    CLI::App app{"Runs an indicator plug-in on price bars from a CSV file, as its host would, and writes\n"
                 "what it plotted as CSV (and, with --svg, as a chart).",
                 "plugin-host"};
    app.set_version_flag("--version", "plugin-host " SAR_VERSION);
    app.get_formatter()->column_width(30);
    // Options are --long or -s everywhere; a leading / is a path, not an option.
    app.allow_windows_style_options(false);
    // Arguments it has no place for are said below, in plugin-host's words.
    app.allow_extras();

    Options o;
    std::vector<std::string> columnsGiven;
    std::string delimiterText;
    std::vector<std::string> paramsGiven;
    std::string modeGiven;

    app.add_option("INPUT", o.input, "CSV file of price bars, or - for standard input")->required();
    app.add_option("--plugin", o.pluginPath,
                   "plug-in library to load (default: the one built beside this program, or installed with it)");
    app.add_option("--column", columnsGiven,
                   "ROLE=NAME: take ROLE (date, time, open, high, low, close, volume, symbol) from the column "
                   "NAME, or from the N-th column (ROLE=N, counting from 1)")
        ->type_name("ROLE=NAME|N")
        ->allow_extra_args(false); // one value each time: INPUT may follow
    std::string headerGiven;
    app.add_option("--header", headerGiven,
                   "the input has no header row: NAMES (comma-separated, in order) name its columns")
        ->type_name("NAMES");
    std::string symbolGiven;
    app.add_option("--symbol", symbolGiven,
                   "only the rows of the symbol S (a Symbol or Ticker column, or a three-row header's tickers)")
        ->type_name("S");
    app.add_flag("--output-header", o.table.outputHeader,
                 "write a header row even where the input has none (a headerless input gives headerless output)");
    app.add_option("--delimiter", delimiterText,
                   "field delimiter: one character, or 'tab' (default: detected from the first line)");
    app.add_flag("--decimal-comma", o.table.decimalComma, "numbers are written with a decimal comma (1234,5)");
    app.add_option("--date-format", o.table.dateFormat,
                   "strftime-style form of the date column (with the time column's, joined by a space), "
                   "e.g. '%d.%m.%Y %H:%M'")
        ->type_name("FMT");
    ShortestBuffer step, limit;
    app.add_option("--param", paramsGiven,
                   "study input, repeatable, in order: " + std::string(study::kInputs) + " (default " +
                       std::string(Shortest(study::kDefaultStep, step)) + " " +
                       std::string(Shortest(study::kDefaultLimit, limit)) + ")")
        ->type_name("VALUE")
        ->allow_extra_args(false);
    app.add_option("--mode", modeGiven,
                   "batch: one Execute over all bars; live: bars arrive one at a time, Execute after each")
        ->check(CLI::Validator(
            [](std::string& value) {
                return SameIgnoringCase(value, "batch") || SameIgnoringCase(value, "live")
                           ? std::string()
                           : "give batch or live, not '" + value + "'";
            },
            ""))
        ->type_name("batch|live")
        ->default_str("batch");
    app.add_option("--ticks", o.run.ticks,
                   "live mode: each bar arrives at its open, then its range widens to its high and low over K "
                   "updates, one Execute each")
        ->type_name("K")
        ->check(CLI::Validator(
            [](std::string& value) {
                int k = -1;
                const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), k);
                return error == std::errc() && end == value.data() + value.size() && k >= 0 && k <= 1000000
                           ? std::string()
                           : "give a whole number from 0 to 1000000, not '" + value + "'";
            },
            ""));
    app.add_flag("--follow", o.follow,
                 "live mode: at the end of INPUT wait for more rows, following the file by name as tail -F does, "
                 "until interrupted");
    const std::vector<std::pair<CLI::Option*, const std::string*>> outputOptions = {
        {app.add_option("-o,--output", o.outputPath, "write the CSV to FILE (- for standard output, the default)")
             ->type_name("FILE"),
         &o.outputPath},
        {app.add_option("--svg", o.svgPath, "draw the chart to FILE (SVG)")->type_name("FILE"), &o.svgPath},
        {app.add_option("--html", o.htmlPath, "write an interactive chart page to FILE (one HTML file, opens offline)")
             ->type_name("FILE"),
         &o.htmlPath},
    };

    // An option of one value given twice is said below; CLI11 would keep
    // one in its own words.
    for (CLI::Option* option : app.get_options())
        if (option->get_items_expected_max() == 1 && option->get_expected_min() == 1)
            option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

    // Help and version go to standard output, which must be there.
    const auto print = [&app](const CLI::Error& e) {
        if (StandardStreamClosed(1))
            throw Failure("cannot write standard output: it is closed");
        return app.exit(e);
    };
    // Unknown options first: what follows one may be its value, taken for
    // INPUT.
    const auto refuseExtras = [&app, &o] {
        std::vector<std::string> extras = app.remaining();
        // "--" ends the options: what follows is INPUT, even "-x".
        extras.erase(std::remove(extras.begin(), extras.end(), "--"), extras.end());
        std::stable_partition(extras.begin(), extras.end(),
                              [](const std::string& a) { return a.size() > 1 && a[0] == '-'; });
        if (!extras.empty())
            throw UsageError(Unexpected(app, extras.front(), o.input));
    };
    // Each option that takes a value takes one (--column and --param: one
    // each time).
    const auto refuseRepeats = [&app] {
        for (const CLI::Option* option : app.get_options())
            if (option->get_items_expected_max() == 1 && option->count() > 1) {
                std::string values;
                for (const std::string& v : option->results())
                    values += (values.empty() ? "'" : ", '") + v + "'";
                throw UsageError(Shown(*option) + " given " +
                                 (option->count() == 2 ? std::string("twice")
                                                       : std::to_string(option->count()) + " times") +
                                 " (" + values + "); give it once");
            }
    };
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return print(e);
    } catch (const CLI::CallForVersion& e) {
        return print(e);
    } catch (const CLI::RequiredError&) {
        refuseExtras();
        refuseRepeats();
        throw UsageError("no INPUT given: name the CSV file of price bars, or - for standard input");
    } catch (const CLI::ArgumentMismatch& e) {
        // An option at the end of the command line, without its value.
        for (const CLI::Option* option : app.get_options())
            if (std::string_view(e.what()).rfind(option->get_name() + ":", 0) == 0)
                throw UsageError(Shown(*option) + " needs a value (" + option->get_type_name() + ")");
        throw UsageError(e.what());
    } catch (const CLI::ConversionError& e) {
        // A switch given a value it cannot take (--follow=maybe).
        for (const CLI::Option* option : app.get_options())
            if (option->get_expected_max() == 0 &&
                std::string_view(e.what()).find(" " + option->get_name() + " = ") != std::string_view::npos)
                throw UsageError(option->get_name() + " takes no value (or true or false)");
        throw UsageError(e.what());
    } catch (const CLI::ParseError& e) {
        // The program's one shape for every error.
        throw UsageError(e.what());
    }
    refuseExtras();
    refuseRepeats();

    // An empty name is a slip (an unset shell variable), never standard
    // output or nothing.
    for (const auto& [option, value] : outputOptions)
        if (option->count() > 0 && value->empty())
            throw UsageError(option->get_name() + " needs a file name (or - for standard output), not an empty one");
    if (!delimiterText.empty())
        o.table.delimiter = ParseDelimiter(delimiterText);
    for (const std::string& given : columnsGiven) {
        const std::size_t eq = given.find('=');
        const auto role = eq == std::string::npos ? std::nullopt : ParseColumnName(given.substr(0, eq));
        if (!role || eq + 1 >= given.size())
            throw UsageError("--column " + given +
                             ": expected ROLE=NAME or ROLE=N, ROLE one of date, time, open, high, low, close, volume, "
                             "symbol");
        o.table.named[static_cast<std::size_t>(*role)] = given.substr(eq + 1);
    }
    if (!headerGiven.empty()) {
        for (std::size_t at = 0;;) {
            const std::size_t comma = headerGiven.find(',', at);
            o.table.header.emplace_back(Trim(std::string_view(headerGiven).substr(at, comma - at)));
            if (comma == std::string::npos)
                break;
            at = comma + 1;
        }
    }
    if (!symbolGiven.empty())
        o.table.symbol = std::string(Trim(symbolGiven));
    for (const std::string& p : paramsGiven)
        o.run.params.push_back(ParseParam(p));
    if (SameIgnoringCase(modeGiven, "live"))
        o.run.mode = RunMode::Live;
    if (o.run.ticks > 0 && o.run.mode != RunMode::Live)
        throw UsageError("--ticks needs --mode live");
    if (!o.table.dateFormat.empty() && !DateFormatIsReadable(o.table.dateFormat))
        throw UsageError("--date-format " + o.table.dateFormat + ": a UTC offset (%z) can only come at its end");
    if (o.follow && o.run.mode != RunMode::Live)
        throw UsageError("--follow needs --mode live");
    if (o.pluginPath.empty()) {
        // Beside the program in the build; in the library folder once installed.
        const std::filesystem::path self = utf8::Path(ExecutableDirectory());
        const std::filesystem::path beside = self / SAR_PLUGIN_FILE_NAME;
        const std::filesystem::path installed = self / SAR_INSTALLED_PLUGIN_DIR / SAR_PLUGIN_FILE_NAME;
        std::error_code error;
        o.pluginPath = utf8::Text(std::filesystem::exists(beside, error) || !std::filesystem::exists(installed, error)
                                      ? beside
                                      : installed.lexically_normal());
    }
    return o;
}

// A live run stops on SIGINT or SIGTERM, and once an output is lost.
bool StopRequested()
{
    return StopSignal() != 0 || WriteFailed();
}

// How messages name the input.
std::string SourceName(const Options& o)
{
    return o.input == "-" ? "<stdin>" : o.input;
}

// The input opened for reading: standard input (borrowed) for "-".
// Whatever keeps it from being read is an input error (exit 2), the same in
// batch and live.
FileDescriptor OpenInput(const std::string& path, const std::string& source)
{
    FileDescriptor fd = FileDescriptor::Borrowed(0);
    if (path == "-") {
        if (StandardStreamClosed(0))
            throw ReadError(source, "it is closed");
    } else {
        if (const int closed = ClosedStandardStreamNamed(path); closed >= 0)
            throw ReadError(path, std::string(StandardStreamName(closed)) + " is closed");
        std::error_code error;
        if (std::filesystem::is_directory(utf8::Path(path), error))
            throw ReadError(path, "it is a directory");
        fd = FileDescriptor(descriptor::Open(path, O_RDONLY));
        if (!fd.Valid())
            throw ReadError(path, errno);
    }
    // Standard input may be a directory too (< /).
    struct stat st {};
    if (::fstat(fd.Get(), &st) == 0 && (st.st_mode & S_IFMT) == S_IFDIR)
        throw ReadError(source, "it is a directory");
    return fd;
}

// The whole input (decompressed), with the system's reason when it cannot
// be read. A plain file is read into pages of the program's own, which the
// writer can give back as it goes: the file can fill them again.
PageText ReadInput(const Options& o)
{
    const FileDescriptor fd = OpenInput(o.input, SourceName(o));
    if (o.input != "-") {
        char head[8] = {};
        const long n = descriptor::ReadAt(fd.Get(), head, sizeof head, 0);
        if (n == static_cast<long>(sizeof head) && !LooksCompressed(std::string_view(head, sizeof head)))
            if (PageText text = PageText::ReadPlainFile(fd.Get(), o.input, SourceName(o)); !text.empty())
                return text;
    }
    return InputBytes(fd.Get(), SourceName(o)).ReadAll();
}

// The charts' copy of the prices as written, bar by bar.
PriceTexts TextsOf(const PriceTable& table)
{
    PriceTexts texts;
    std::vector<std::size_t> rowOfBar(table.bars.size());
    for (std::size_t row = 0; row < table.RowCount(); ++row)
        if (const std::uint32_t bar = table.BarOfRow(row); bar != PriceTable::kNoBar)
            rowOfBar[bar] = row;
    CsvRecord record;
    for (std::size_t row : rowOfBar) {
        const std::string_view text = table.RowText(row);
        CsvReader reader(text, table.layout.source, table.layout.delimiter, 0);
        if (!reader.Next(record))
            record.fields.clear();
        texts.Add(table.layout, record.fields);
    }
    return texts;
}

struct Charts {
    std::ostream* svg = nullptr;
    std::ostream* html = nullptr;

    bool Any() const { return svg != nullptr || html != nullptr; }

    // `symbol`: the one the bars are of, where the input names it.
    void Write(const Options& o, const HostSession& session, const PriceLayout& layout, const PriceTexts* texts,
               const std::string& symbol) const
    {
        const ChartInput input{session.Bars(), session.Plots(), Title(o, symbol), layout.timed,
                               layout.Has(Column::Open),     layout.Has(Column::Close), texts};
        if (svg != nullptr)
            WriteSvgChart(*svg, input);
        if (html != nullptr)
            WriteHtmlChart(*html, input);
    }

    // Those that can be shown before the end of the run: files.
    Charts Refreshable(const Outputs& outputs) const
    {
        return {svg != nullptr && outputs.Refreshable(*svg) ? svg : nullptr,
                html != nullptr && outputs.Refreshable(*html) ? html : nullptr};
    }
};

int RunBatch(const Options& o, const PluginLibrary& plugin, Outputs& outputs, std::ostream& csv, const Charts& charts)
{
    Progress progress(StandardErrorIsTerminal());
    PriceTable table = ReadPriceTable(ReadInput(o), SourceName(o), o.table, &progress);
    progress.Done();
    for (const std::string& n : table.notes)
        Note(n);
    // Row by row first, then the whole file's: as live mode, which can only
    // tell of the whole file at its end.
    RowWarnings(Warn, SourceName(o)).End(table.rowWarnings);
    for (const std::string& w : table.warnings)
        Warn(w);
    if (table.series.size() > 1 && (charts.svg != nullptr || charts.html != nullptr)) {
        std::string symbols;
        for (std::size_t i = 0; i < table.series.size() && i < 10; ++i)
            symbols += (i > 0 ? ", " : "") + table.series[i].symbol;
        throw InputError(SourceName(o), 0,
                         "the file holds " + std::to_string(table.series.size()) + " symbols (" + symbols +
                             (table.series.size() > 10 ? ", ..." : "") +
                             "); a chart shows one: add --symbol " + table.series[0].symbol + " (or another of them)");
    }
    if (const std::string w = study::ToleranceWarning(table.bars, SourceName(o)); !w.empty())
        Warn(w);

    if (table.series.size() > 1) {
        WriteCsv(csv, table, RunEachSeries(plugin.Execute(), o.run, table));
        outputs.Commit();
        return 0;
    }
    const PriceTexts texts = charts.Any() ? TextsOf(table) : PriceTexts();
    HostSession session(plugin.Execute(), o.run);
    if (!table.series[0].newestFirst && outputs.Rewindable(csv)) {
        // Lines go out while Execute runs; the rare plug-in that changes a
        // line already written has the whole output written again after.
        CsvAlongside alongside(csv, table, session, true);
        session.RunAll(std::move(table.bars));
        if (!alongside.Finish()) {
            outputs.Rewind(csv);
            table.text.Restore();
            WriteCsv(csv, table, session.Plots());
        }
    } else {
        // Standard output and the like cannot take back what they were
        // given: all is written once Execute has returned.
        session.RunAll(std::move(table.bars));
        WriteCsv(csv, table, session.Plots());
    }
    charts.Write(o, session, table.layout, &texts, table.series[0].symbol);
    outputs.Commit();
    return 0;
}

// Live: rows as they arrive. A bad row or a step back in time ends the run
// with the lines before it kept, as does SIGINT or SIGTERM (exit 128 + the
// signal); the chart shows the bars seen. While it runs, the chart files are
// redrawn whole as RedrawSchedule says, when the feed has nothing more at
// once.
int RunFeed(const Options& o, const PluginLibrary& plugin, Outputs& outputs, std::ostream& csv, const Charts& charts)
{
    StopGracefullyOnSignals();
    // Held here, so that it is closed however the run ends.
    FileDescriptor inputFd = OpenInput(o.input, SourceName(o));
    const LiveInput input{inputFd.Get(), SourceName(o), o.follow, StopRequested, o.input == "-" ? "" : o.input};
    HostSession session(plugin.Execute(), o.run);
    // Room for the bars to come, so that a tick never waits while the whole
    // history is copied to grow: as many as a file's size allows (rows of
    // prices are rarely shorter than 32 bytes), a million from a feed (48 MB
    // of address space, touched only as bars come; past that the bars grow
    // by a quarter at a time).
    struct stat st {};
    const bool file = ::fstat(input.fd, &st) == 0 && (st.st_mode & S_IFMT) == S_IFREG;
    // A compressed file holds more rows than its size says: text packs to
    // a quarter or less.
    std::size_t unpacked = file ? static_cast<std::size_t>(st.st_size) : 0;
    if (file) {
        char head[4] = {};
        const long n = descriptor::Read(input.fd, head, sizeof head);
        if (descriptor::Rewind(input.fd) != 0)
            throw ReadError(input.source, errno);
        if (n > 0 && LooksCompressed(std::string_view(head, static_cast<std::size_t>(n))))
            unpacked *= 8;
    }
    session.Expect(file ? unpacked / 32 : std::size_t{1} << 20);
    PriceLayout layout;
    PriceTexts texts;
    const Charts redrawn = charts.Refreshable(outputs);
    RedrawSchedule schedule(RedrawSchedule::Clock::now());
    std::size_t drawn = 0; // the session's updates the charts on disk show
    const LiveIdle idle = [&](std::size_t updates) {
        using namespace std::chrono;
        if (!redrawn.Any() || updates == drawn)
            return milliseconds::zero();
        const auto begin = RedrawSchedule::Clock::now();
        const auto due = schedule.Due(session.Bars().size());
        if (begin < due)
            return ceil<milliseconds>(due - begin);
        redrawn.Write(o, session, layout, &texts, layout.ticker);
        if (redrawn.svg != nullptr)
            outputs.Refresh(*redrawn.svg);
        if (redrawn.html != nullptr)
            outputs.Refresh(*redrawn.html);
        schedule.Drawn(session.Bars().size(), begin, RedrawSchedule::Clock::now());
        drawn = updates;
        return milliseconds::zero();
    };
    std::optional<Error> failure;
    try {
        ::RunLive(input, o.table, session, layout, csv, Warn, Note, charts.Any() ? &texts : nullptr, idle);
    } catch (const Error& e) {
        if (e.Kind() != ErrorKind::Input || session.Bars().empty())
            throw;
        failure = e;
    }
    inputFd.Close();
    if (const std::string w = study::ToleranceWarning(session.Bars(), SourceName(o)); !w.empty())
        Warn(w);
    if (!session.Bars().empty())
        charts.Write(o, session, layout, &texts, layout.ticker);
    outputs.Commit();
    if (failure)
        throw *failure;
    return StopSignal() != 0 ? 128 + StopSignal() : 0;
}

int Run(const Options& o)
{
    for (const std::string& w : study::ParamWarnings(o.run.params))
        Warn(w);
    // What can fail without reading the input fails first: the plug-in, then
    // the outputs, each opened now and (but for a live run's lines and
    // charts) written only once all is computed.
    const PluginLibrary plugin(o.pluginPath);
    Outputs outputs(o.input);
    // A live run's lines go out as they come, to a file that a reader can
    // follow; a batch run's all at once.
    std::ostream& csv = outputs.Add(o.outputPath.empty() ? "the CSV output" : "-o",
                                    o.outputPath.empty() ? "-" : o.outputPath,
                                    o.run.mode == RunMode::Live ? Outputs::Mode::Growing : Outputs::Mode::Whole);
    if (!o.htmlPath.empty())
        RequireChartLibrary();
    Charts charts;
    charts.svg = o.svgPath.empty() ? nullptr : &outputs.Add("--svg", o.svgPath);
    charts.html = o.htmlPath.empty() ? nullptr : &outputs.Add("--html", o.htmlPath);
    return o.run.mode == RunMode::Live ? RunFeed(o, plugin, outputs, csv, charts) : RunBatch(o, plugin, outputs, csv, charts);
}

} // namespace

namespace {

int Main(int argc, char** argv)
{
    // Before anything is opened: no output may take a closed stream's number.
    GuardStandardStreams();
    UseBinaryStandardStreams();
    utf8::UseUtf8Console();
    try {
        const auto parsed = ParseCommandLine(argc, argv);
        if (const int* code = std::get_if<int>(&parsed))
            return *code;
        return Run(std::get<Options>(parsed));
    } catch (const Error& e) {
        // A reader that went away wants no more, not even a message.
        if (e.Kind() != ErrorKind::ReaderGone)
            Say("error", e.what());
        if (e.Kind() == ErrorKind::Usage)
            std::cerr << "Run with --help for more information.\n";
        return e.ExitCode();
    } catch (const std::exception& e) {
        Say("error", e.what());
        return 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The arguments as typed, whatever the code page, made UTF-8 here once.
    std::vector<std::string> args = utf8::Arguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& a : args)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    return Main(static_cast<int>(args.size()), pointers.data());
}
