/*
 * Turns the command line's words into one checked set of options. ParseCommandLine has
 * ParseArguments split the line, and either passes on the exit status it gives or hands the words
 * to Resolve. Resolve converts them in place, in the options they came with, and throws a
 * UsageError at the first value it refuses, so the order of its checks decides which message a
 * line with several slips gets. The order also carries data: the mode is set before the options
 * that need live mode are checked, and the date format is checked before the chart window's times
 * are read with it.
 */
#include "runner/program/options/CommandLine.h"
#include "runner/program/live/LivePage.h"

#include "runner/input/rows/MessageParts.h"
#include "runner/input/time/BarTime.h"
#include "runner/input/time/TimeZone.h"
#include "runner/platform/Utf8Path.h"
#include "runner/session/Study.h"
#include "runner/text/Error.h"
#include "runner/text/Text.h"

#include <charconv>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>

namespace {

// One leading plus is dropped, but not before a second sign: "+-1" keeps its plus and is refused
// rather than read as -1. The message quotes the text as given, spaces and plus included.
double ParseParam(const std::string& option, const std::string& text)
{
    double value = 0.0;
    std::string_view number = Trim(text);
    // "+0.02" as people write a positive number (the number reader takes
    // only a minus).
    if (number.size() > 1 && number[0] == '+' && number[1] != '-' && number[1] != '+')
        number.remove_prefix(1);
    if (ParseFinite(number, value) != NumberText::Finite)
        throw UsageError(option + " " + text + ": not a finite number");
    return value;
}

// The text is not trimmed, so a single space is a valid delimiter. The length is counted in bytes:
// a character that UTF-8 writes in several bytes is refused.
char ParseDelimiter(const std::string& text)
{
    if (text == "\\t" || text == "tab")
        return '\t';
    if (text.size() != 1 || text == "\"" || text == "\n" || text == "\r")
        throw UsageError("--delimiter " + text + ": give one character (or 'tab'), not a quote or line break");
    return text[0];
}

// A whole number of pixels or bars from `least` to `most`.
std::size_t ParseCount(const std::string& option, const std::string& text, std::size_t least, std::size_t most,
                       const char* what)
{
    const std::string_view digits = Trim(text);
    std::size_t value = 0;
    // from_chars stops at the first character that is no digit, so "12px" reads as 12 and only the
    // test of `end` refuses it. A minus sign or a number too large for size_t comes back as an
    // error.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value < least ||
        value > most)
        throw UsageError(option + " " + text + ": give " + what + " from " + std::to_string(least) + " to " +
                         std::to_string(most));
    return value;
}

// A time of the window as the file writes its times (with --date-format,
// as that format reads them).
double ParseWindowTime(const std::string& option, const std::string& text, const std::string& dateFormat)
{
    BarTimeReader reader(dateFormat);
    if (const std::optional<double> t = reader.Read(Trim(text)))
        return *t;
    throw UsageError(option + " " + text + ": not a time plugin-host reads; write it as the file writes its times (" +
                     (dateFormat.empty() ? std::string("2024-01-02, 2024-01-02 09:30, 1/2/2024 9:30 and the like")
                                         : "--date-format " + dateFormat) +
                     ")");
}

// The static charts' size and bars: given only for an --svg or --png.
void ResolveChartView(const Arguments& args, Options& o)
{
    // An empty text stands for an option not given. The pairs let one loop name the first option
    // that has no static chart to act on.
    const std::pair<const char*, const std::string*> given[] = {
        {"--width", &args.width}, {"--height", &args.height}, {"--last", &args.last},
        {"--from", &args.from},   {"--to", &args.to}};
    for (const auto& [option, text] : given)
        if (!text->empty() && o.svgPath.empty() && o.pngPath.empty())
            throw UsageError(std::string(option) + " sets what the --svg and --png charts show (not the --html page); "
                             "add --svg FILE or --png FILE");
    constexpr auto kMax = static_cast<std::size_t>(ChartView::kMaxSide);
    if (!args.width.empty())
        o.chartView.width = static_cast<double>(
            ParseCount("--width", args.width, static_cast<std::size_t>(ChartView::kMinWidth), kMax, "a width in pixels"));
    if (!args.height.empty())
        o.chartView.height = static_cast<double>(ParseCount(
            "--height", args.height, static_cast<std::size_t>(ChartView::kMinHeight), kMax, "a height in pixels"));
    // With all three given, the message names --from.
    if (!args.last.empty() && (!args.from.empty() || !args.to.empty()))
        throw UsageError(std::string("--last ") + args.last + " and " + (args.from.empty() ? "--to" : "--from") +
                         " both choose the bars; give --last, or --from and --to");
    // A cap that a 32-bit build holds too.
    if (!args.last.empty())
        o.chartWindow.last = ParseCount("--last", args.last, 1, std::size_t{1000000000}, "a number of bars");
    // The window keeps the time as a number, for comparing, and beside it the words it was given
    // in.
    if (!args.from.empty()) {
        o.chartWindow.from = ParseWindowTime("--from", args.from, o.table.dateFormat);
        o.chartWindow.fromText = args.from;
    }
    if (!args.to.empty()) {
        o.chartWindow.to = ParseWindowTime("--to", args.to, o.table.dateFormat);
        o.chartWindow.toText = args.to;
    }
    // Equal times pass. With only one end given there is nothing to compare.
    if (o.chartWindow.from && o.chartWindow.to && *o.chartWindow.from > *o.chartWindow.to)
        throw UsageError("--from " + args.from + " is later than --to " + args.to);
}

} // namespace

// `args` is the function's own copy, and the references below point into it, so they hold until
// the options are moved out at the end.
Options Resolve(Arguments args)
{
    Options& o = args.options;
    const std::vector<std::string>& columnsGiven = args.columns;
    const std::string& delimiterText = args.delimiter;
    const std::vector<std::string>& paramsGiven = args.params;
    const std::string& modeGiven = args.mode;
    const std::string& headerGiven = args.header;
    const std::string& symbolGiven = args.symbol;
    if (!args.emptyOutputs.empty())
        throw UsageError(args.emptyOutputs.front() + " needs a file name (or - for standard output), not an empty one");
    if (!delimiterText.empty())
        o.table.delimiter = ParseDelimiter(delimiterText);
    // The split is at the first '=', so "close=Adj=Close" takes close from the column "Adj=Close".
    // Without an '=' the role is empty, and that is tested first, before `eq + 1` could wrap round
    // to 0. A role given twice keeps its last column.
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
        // "Date,Open,Close" is cut at 0, 5 and 10. The last name has no comma after it, and substr
        // shortens the oversized count to what is left. An empty name between two commas is kept,
        // so the names after it stay on their own columns.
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
    // run.params and paramOptions grow together, one entry each, so that an index names the same
    // input in both.
    for (const std::string& p : paramsGiven) {
        o.run.params.push_back(ParseParam("--param", p));
        o.paramOptions.emplace_back("--param");
    }
    // The inputs by name take their places in the list the plug-in reads by
    // position; one given both ways is a slip.
    const std::pair<const std::optional<std::string>*, const char*> named[] = {{&args.acceleration, "--acceleration"},
                                                                               {&args.maximum, "--maximum"}};
    // In the same order as `named` and study::kInputNames: one index serves all three.
    const double defaults[] = {study::kDefaultStep, study::kDefaultLimit};
    for (std::size_t i = 0; i < std::size(named); ++i) {
        const auto& [value, option] = named[i];
        if (!value->has_value())
            continue;
        // More than i values means that --param already filled place i. Two --param values and
        // --maximum clash (2 > 1), while one --param value and --maximum go together.
        if (o.run.params.size() > i)
            throw UsageError(std::string(option) + " and --param both give the " + std::string(study::kInputNames[i]) +
                             " (--param's " + (i == 0 ? "first" : "second") + " value); give it once");
        // --maximum alone finds an empty list, so the default step goes in first, with an empty
        // option name to mark it as filled in, and the maximum lands second. --acceleration alone
        // leaves a list of one.
        while (o.run.params.size() < i) {
            o.run.params.push_back(defaults[o.run.params.size()]);
            o.paramOptions.emplace_back();
        }
        o.run.params.push_back(ParseParam(option, **value));
        o.paramOptions.emplace_back(option);
    }
    // Any other text, or none, leaves the mode as RunOptions sets it.
    if (SameIgnoringCase(modeGiven, "live"))
        o.run.mode = RunMode::Live;
    if (o.run.ticks > 0 && o.run.mode != RunMode::Live)
        throw UsageError("--ticks needs --mode live");
    if (!o.table.dateFormat.empty() && !DateFormatIsReadable(o.table.dateFormat))
        throw UsageError("--date-format " + o.table.dateFormat + ": a UTC offset (%z) can only come at its end");
    // Only the zone's name goes on in the options; the lookup here is for its refusal, worded in
    // `problem`.
    if (!o.table.timezone.empty()) {
        std::string problem;
        if (!TimeZone::Find(o.table.timezone, problem))
            throw UsageError("--timezone " + o.table.timezone + ": " + problem);
    }
    if (o.follow && o.run.mode != RunMode::Live)
        throw UsageError("--follow needs --mode live");
    // The parsed address is dropped and o.serve stays as text. A bad address is reported before a
    // missing live mode.
    if (!o.serve.empty()) {
        (void)ParseServeAddress(o.serve);
        if (o.run.mode != RunMode::Live)
            throw UsageError("--serve needs --mode live: plugin-host --mode live --serve " + ShellWord(o.serve) + " " +
                             ShellWord(o.input));
    }
    // An empty --plugin value counts as none given.
    if (o.pluginPath.empty())
        o.pluginPath = DefaultPluginPath();
    ResolveChartView(args, o);
    // `o` is a reference into `args`, so without the move the options would be copied.
    return std::move(args.options);
}

std::string DefaultPluginPath()
{
    // Beside the program in the build; in the library folder once installed.
    const std::filesystem::path self = utf8::Path(ExecutableDirectory());
    const std::filesystem::path beside = self / SAR_PLUGIN_FILE_NAME;
    const std::filesystem::path installed = self / SAR_INSTALLED_PLUGIN_DIR / SAR_PLUGIN_FILE_NAME;
    // With an error code, exists() answers false on a failed lookup instead of throwing. The
    // installed path is chosen only when it exists and the one beside does not; when neither
    // exists, the path beside the program is returned all the same.
    std::error_code error;
    return utf8::Text(std::filesystem::exists(beside, error) || !std::filesystem::exists(installed, error)
                          ? beside
                          : installed.lexically_normal());
}

// The int is an exit status for a line already dealt with, such as --help or --version, and the
// caller should stop with it. Refused values arrive as exceptions, not as a status.
std::variant<Options, int> ParseCommandLine(int argc, char** argv)
{
    auto parsed = ParseArguments(argc, argv);
    if (const int* code = std::get_if<int>(&parsed))
        return *code;
    return Resolve(std::move(std::get<Arguments>(parsed)));
}
