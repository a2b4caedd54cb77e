#include "runner/program/options/CommandLine.h"
#include "runner/program/options/Manual.h"

#include "runner/platform/StandardStreams.h"
#include "runner/session/Study.h"
#include "runner/text/Error.h"
#include "runner/text/Text.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace {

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

// The options whose value is looked at once the line is parsed: the
// study's inputs by name (given or not) and the outputs (given empty or not).
struct Bound {
    std::string acceleration, maximum;
    CLI::Option* accelerationOption = nullptr;
    CLI::Option* maximumOption = nullptr;
    std::vector<std::pair<CLI::Option*, const std::string*>> outputOptions;
};

// INPUT and how it reads: the plug-in, the columns, the header, the
// symbol, the delimiter, numbers, dates and zones.
void AddInputOptions(CLI::App& app, Arguments& given)
{
    Options& o = given.options;
    app.add_option("INPUT", o.input, "CSV file of price bars, or - for standard input")->required();
    app.add_option("--plugin", o.pluginPath,
                   "plug-in library to load (default: the one built beside this program, or installed with it)")
        ->type_name("FILE");
    app.add_option("--column", given.columns,
                   "ROLE=NAME: take ROLE (date, time, open, high, low, close, volume, symbol) from the column "
                   "NAME, or from the N-th column (ROLE=N, counting from 1)")
        ->type_name("ROLE=NAME|N")
        ->allow_extra_args(false); // one value each time: INPUT may follow
    app.add_option("--header", given.header,
                   "the input has no header row: NAMES (comma-separated, in order) name its columns")
        ->type_name("NAMES");
    app.add_option("--symbol", given.symbol,
                   "only the rows of the symbol S (a Symbol or Ticker column, or a three-row header's tickers)")
        ->type_name("S");
    app.add_flag("--output-header", o.table.outputHeader,
                 "write a header row even where the input has none (a headerless input gives headerless output)");
    app.add_option("--delimiter", given.delimiter,
                   "field delimiter: one character, or 'tab' (default: detected from the first line)");
    auto* decimalComma =
        app.add_flag("--decimal-comma", o.table.decimalComma, "numbers are written with a decimal comma (1234,5)");
    app.add_flag("--decimal-point", o.table.decimalPoint,
                 "numbers are written with a decimal point, a comma only grouping thousands (1,234 is 1234)")
        ->excludes(decimalComma);
    app.add_option("--skip-lines", o.table.skipLines,
                   "the first N lines (after a sep= line) are not the table: a title, a disclaimer (default: "
                   "lines of far fewer fields than the table, told by themselves; 0: none)")
        ->type_name("N")
        ->check(CLI::Validator(
            [](std::string& value) {
                return !value.empty() && value.size() <= 9 && value.find_first_not_of("0123456789") == std::string::npos
                           ? std::string()
                           : "give a whole number of lines, not '" + value + "'";
            },
            ""));
    app.add_option("--date-format", o.table.dateFormat,
                   "strftime-style form of the date column (with the time column's, joined by a space), "
                   "e.g. '%d.%m.%Y %H:%M'")
        ->type_name("FMT");
    app.add_option("--timezone", o.table.timezone,
                   "times written without an offset are local times of ZONE (an IANA name: America/New_York); "
                   "default: taken as written")
        ->type_name("ZONE");
}

// The study's inputs (in order, or by name) and its state in the output.
void AddStudyOptions(CLI::App& app, Arguments& given, Bound& bound)
{
    ShortestBuffer step, limit;
    app.add_option("--param", given.params,
                   "study input, repeatable, in order: " + std::string(study::kInputs) + " (default " +
                       std::string(Shortest(study::kDefaultStep, step)) + " " +
                       std::string(Shortest(study::kDefaultLimit, limit)) + ")")
        ->type_name("VALUE")
        ->allow_extra_args(false);
    bound.accelerationOption =
        app.add_option("--acceleration,--af", bound.acceleration,
                       "the factor's step, and its value on the first bar of every trend (default " +
                           std::string(Shortest(study::kDefaultStep, step)) + ")")
            ->type_name("VALUE");
    bound.maximumOption =
        app.add_option("--maximum,--max-af", bound.maximum,
                       "the factor's limit (default " + std::string(Shortest(study::kDefaultLimit, limit)) + ")")
            ->type_name("VALUE");
    app.add_flag("--state", given.options.state,
                 "add the study's state after each bar as columns: Position (1 long, -1 short), Factor, NextStop "
                 "(the next bar's stop), Extreme (highest high while long, lowest low while short), Turn (1 on a "
                 "reversal)");
}

// How the bars arrive: batch or live, ticks, following, the served page.
void AddRunOptions(CLI::App& app, Arguments& given)
{
    Options& o = given.options;
    app.add_option("--mode", given.mode,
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
    app.add_option("--serve", o.serve,
                   "live mode: serve the chart page over HTTP at [ADDRESS:]PORT (address 127.0.0.1 unless given; "
                   "port 0: any free one), each bar sent to every open page as it comes")
        ->type_name("[ADDRESS:]PORT");
}

// The files written: the CSV, the charts, the page, the turns.
void AddOutputOptions(CLI::App& app, Options& o, Bound& bound)
{
    bound.outputOptions = {
        {app.add_option("-o,--output", o.outputPath, "write the CSV to FILE (- for standard output, the default)")
             ->type_name("FILE"),
         &o.outputPath},
        {app.add_option("--svg", o.svgPath, "draw the chart to FILE (SVG)")->type_name("FILE"), &o.svgPath},
        {app.add_option("--html", o.htmlPath, "write an interactive chart page to FILE (one HTML file, opens offline)")
             ->type_name("FILE"),
         &o.htmlPath},
        {app.add_option("--turns", o.turnsPath,
                        "write the study's turns to FILE (CSV): one line per reversal, its time, the side it turned "
                        "to, the stop and the close")
             ->type_name("FILE"),
         &o.turnsPath},
        {app.add_option("--png", o.pngPath, "draw the chart to FILE as a PNG picture (the SVG's picture)")
             ->type_name("FILE"),
         &o.pngPath},
    };
}

// The static charts' size and bars; the page shows every bar.
void AddChartOptions(CLI::App& app, Arguments& given)
{
    app.add_option("--width", given.width, "the --svg and --png charts' width in pixels (default 1200)")
        ->type_name("PX");
    app.add_option("--height", given.height, "the --svg and --png charts' height in pixels (default 640)")
        ->type_name("PX");
    app.add_option("--last", given.last, "the --svg and --png charts show the last N bars")->type_name("N");
    app.add_option("--from", given.from,
                   "the --svg and --png charts show the bars from TIME on (written as the file writes its times)")
        ->type_name("TIME");
    app.add_option("--to", given.to,
                   "the --svg and --png charts show the bars up to TIME (written as the file writes its times)")
        ->type_name("TIME");
}

// Unknown options first: what follows one may be its value, taken for
// INPUT.
void RefuseExtras(const CLI::App& app, const std::string& input)
{
    std::vector<std::string> extras = app.remaining();
    // "--" ends the options: what follows is INPUT, even "-x".
    extras.erase(std::remove(extras.begin(), extras.end(), "--"), extras.end());
    std::stable_partition(extras.begin(), extras.end(),
                          [](const std::string& a) { return a.size() > 1 && a[0] == '-'; });
    if (!extras.empty())
        throw UsageError(Unexpected(app, extras.front(), input));
}

// Each option that takes a value takes one (--column and --param: one each
// time).
void RefuseRepeats(const CLI::App& app)
{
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
}

// CLI11's parse, its errors said in the program's one shape; the exit
// status where the line says to stop (help, version).
std::optional<int> Parse(CLI::App& app, int argc, char** argv, const std::string& input)
{
    // Help and version go to standard output, which must be there.
    const auto print = [&app](const CLI::Error& e) {
        if (StandardStreamClosed(1))
            throw Failure("cannot write standard output: it is closed");
        return app.exit(e);
    };
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return print(e);
    } catch (const CLI::CallForVersion& e) {
        return print(e);
    } catch (const CLI::RequiredError&) {
        RefuseExtras(app, input);
        RefuseRepeats(app);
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
    RefuseExtras(app, input);
    RefuseRepeats(app);
    return std::nullopt;
}

} // namespace

std::variant<Arguments, int> ParseArguments(int argc, char** argv)
{
    CLI::App app{"Runs an indicator plug-in on price bars from a CSV file, as its host would, and writes\n"
                 "what it plotted as CSV (and, with --svg or --html, as a chart or an interactive page).",
                 "plugin-host"};
    app.set_version_flag("--version", VersionText);
    app.footer(HelpFooter());
    app.get_formatter()->column_width(30);
    // Options are --long or -s everywhere; a leading / is a path, not an option.
    app.allow_windows_style_options(false);
    // Arguments it has no place for are said below, in plugin-host's words.
    app.allow_extras();

    Arguments given;
    Bound bound;
    AddInputOptions(app, given);
    AddStudyOptions(app, given, bound);
    AddRunOptions(app, given);
    AddOutputOptions(app, given.options, bound);
    AddChartOptions(app, given);
    // An option of one value given twice is said below; CLI11 would keep
    // one in its own words.
    for (CLI::Option* option : app.get_options())
        if (option->get_items_expected_max() == 1 && option->get_expected_min() == 1)
            option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

    // The manual page and the completion, which the build writes from these
    // very options.
    if (const std::optional<int> generated = WriteGenerated(app, argc, argv))
        return *generated;
    if (const std::optional<int> stop = Parse(app, argc, argv, given.options.input))
        return *stop;

    if (bound.accelerationOption->count() > 0)
        given.acceleration = bound.acceleration;
    if (bound.maximumOption->count() > 0)
        given.maximum = bound.maximum;
    // An empty name is a slip (an unset shell variable), never standard
    // output or nothing: refused once the names are resolved.
    for (const auto& [option, value] : bound.outputOptions)
        if (option->count() > 0 && value->empty())
            given.emptyOutputs.push_back(option->get_name());
    return given;
}
