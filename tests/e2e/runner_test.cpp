// plugin-host, run as a person runs it: real program, real files.

#include "tests/support/SharedData.h"
#include "tests/support/Bits.h"
#include "plugin/Execute.h"
#include "tests/support/HostRun.h"
#include "examples/PriceWalk.h"
#include "tests/support/TestRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <cmath>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#  include <sys/wait.h>
#endif

namespace fs = std::filesystem;
using namespace host_run;

namespace {

// The same bars take two routes: as a CSV file through the program, and straight into Execute
// through a TestRecord. The comparison holds only while WalkCsv(250), with its second argument
// left out, writes the bars that PriceWalk(250, 5) returns.
TEST_F(RunnerTest, GoodFileEndToEnd)
{
    const auto bars = PriceWalk(250, 5);
    const fs::path input = Write("walk.csv", WalkCsv(250));
    const fs::path output = Dir() / "out.csv";
    const fs::path chart = Dir() / "out.svg";
    const Outcome r = Host(Quoted(input) + " -o " + Quoted(output) + " --svg " + Quoted(chart));
    // An assertion rather than an expectation, since the lines below read files that a failed run
    // would not have written.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");

    const std::string csv = Slurp(output);
    // The plot's column comes after the input's own three columns, which is why LastColumn can be
    // used to pick out the stops.
    EXPECT_EQ(csv.substr(0, csv.find('\n')), "Date,High,Low,ParCl");
    TestRecord direct(bars);
    Execute(&direct.record);
    // No tolerance is given: the numbers have passed through text, so a column written with too
    // few digits to restore each double would fail here.
    EXPECT_TRUE(SameBits(LastColumn(csv), direct.Plotted()));

    const std::string svg = Slurp(chart);
    // Searching backwards from position 0 can match only at index 0, so this asks whether the text
    // starts with the tag without scanning the rest.
    EXPECT_EQ(svg.rfind("<svg", 0), 0u);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
    // Calendar ticks from the bars' times: the first names its year.
    EXPECT_NE(svg.find(">Jan 2000<"), std::string::npos) << svg;
    EXPECT_NE(svg.find(">Feb<"), std::string::npos) << svg;
    // Nothing left beside the outputs.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(Dir()))
        ++files;
    EXPECT_EQ(files, 5u); // walk.csv, out.csv, out.svg, stdout.txt, stderr.txt
}

// What a trader looks for first: the latest stop and its side, at the right
// edge; a legend in words; a marker for every stop, by side.
TEST_F(RunnerTest, ChartShowsTheLatestStopAndEveryStop)
{
    // The two sizes bring out the two ways of drawing stops that are told apart below: dots at 120
    // bars, trails at 5000. Both rounds write to the same chart name, so the second replaces the
    // first.
    for (const std::size_t bars : {std::size_t{120}, std::size_t{5000}}) {
        SCOPED_TRACE(bars);
        const fs::path chart = Dir() / "chart.svg";
        const Outcome r = Host(Quoted(Write("walk.csv", WalkCsv(bars, 9))) + " --svg " + Quoted(chart));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // No -o is given here, so the CSV arrives on standard output and the stops are read from
        // there.
        const std::vector<double> stops = LastColumn(r.out);
        const auto walk = PriceWalk(bars, 9);
        // The CSV holds the stop but not its side, so the side is worked out from the middle of
        // the bar. With a high of 12 and a low of 10 the middle is 11: a stop of 11 or less counts
        // as long, 11.5 as short.
        const auto isLong = [&](std::size_t b) { return stops[b] <= (walk[b].high + walk[b].low) / 2; };
        const std::string svg = Slurp(chart);
        // The tag reads the stop at the prices' own precision (here the
        // shortest forms of doubles, cut to 8 decimals).
        const std::string side = isLong(bars - 1) ? ", long<" : ", short<";
        // The leading '>' ties the match to the start of an element's text, and the space after
        // "stop" keeps the legend's "stop, long" and "stop, short" from matching.
        const std::size_t tag = svg.find(">stop ");
        ASSERT_NE(tag, std::string::npos);
        // The side expected from the last bar is part of the search, so a tag that names the other
        // side is not taken for a match.
        const std::size_t end = svg.find(side, tag);
        ASSERT_NE(end, std::string::npos) << svg.substr(tag, 40);
        // The 6 skips the characters of ">stop ", so in ">stop 101.25, long<" the text handed to
        // stod is "101.25". Cutting to 8 decimals moves a value by less than 1e-8, which the
        // tolerance allows.
        EXPECT_NEAR(std::stod(svg.substr(tag + 6, end - tag - 6)), stops.back(), 1e-8) << svg.substr(tag, 40);
        EXPECT_NE(svg.find("stop, long: below the price"), std::string::npos);
        EXPECT_NE(svg.find("stop, short: above the price"), std::string::npos);
        // Counts matches by restarting one character after the last one found, so overlapping
        // matches would count too.
        const auto count = [](const std::string& text, const std::string& what) {
            std::size_t n = 0;
            for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
                ++n;
            return n;
        };
        // A group or path of the chart by its class.
        const auto part = [&](const std::string& name) {
            // The slice runs from the class attribute to the next "</g>", so it suits a group with
            // no group inside it. A class that is absent gives an empty string, which counts as
            // zero marks: right for a side that has no stops.
            const std::size_t at = svg.find("class=\"" + name + "\"");
            return at == std::string::npos ? std::string() : svg.substr(at, svg.find("</g>", at) - at);
        };
        // Each bar has one stop on one side, so the short ones are simply bars - longs.
        std::size_t longs = 0;
        for (std::size_t b = 0; b < bars; ++b)
            longs += isLong(b) ? 1u : 0u;
        if (bars == 120) {
            // One dot a bar, by side, and no trail.
            EXPECT_EQ(count(part("stops-long"), "<circle"), longs);
            EXPECT_EQ(count(part("stops-short"), "<circle"), bars - longs);
            EXPECT_EQ(svg.find("class=\"trail-"), std::string::npos);
        } else {
            // Too many bars for dots: each side a trail, with a point in
            // every column that holds a stop of that side.
            const std::size_t note = svg.find(" bars a column");
            ASSERT_NE(note, std::string::npos);
            // Steps back from the note to the '>' that opens its text and reads the number there;
            // stoul stops at the first character that is not a digit. The number therefore has to
            // come first in that text, as in ">12 bars a column".
            const std::size_t perColumn = std::stoul(svg.substr(svg.rfind('>', note) + 1));
            std::size_t longColumns = 0;
            std::size_t shortColumns = 0;
            // Rebuilds the chart's columns from the bars. At 12 bars a column, 5000 bars make 416
            // full columns and a last one of 8 bars, which std::min keeps inside the data. A
            // column with stops of both sides counts once for each side.
            for (std::size_t first = 0; first < bars; first += perColumn) {
                bool hasLong = false;
                bool hasShort = false;
                // The conditional expression below yields one of the two flags itself, not a copy,
                // so the assignment sets the flag of this bar's side.
                for (std::size_t b = first; b < std::min(bars, first + perColumn); ++b)
                    (isLong(b) ? hasLong : hasShort) = true;
                longColumns += hasLong ? 1u : 0u;
                shortColumns += hasShort ? 1u : 0u;
            }
            // Returns the path data of one trail. A missing class is reported with EXPECT because
            // GoogleTest's ASSERT macros return without a value, which a function returning a
            // string cannot do.
            const auto trail = [&](const std::string& name) {
                const std::size_t at = svg.find("class=\"" + name + "\"");
                EXPECT_NE(at, std::string::npos) << name;
                // The space before d keeps the search from matching the end of another attribute,
                // such as id; the 4 skips the space, the letter, the equals sign and the quote.
                const std::size_t d = svg.find(" d=\"", at) + 4;
                return svg.substr(d, svg.find('"', d) - d);
            };
            const std::string longTrail = trail("trail-long");
            const std::string shortTrail = trail("trail-short");
            // A path point is written with M where a stretch starts and with L where it goes on,
            // so the two counts together give the number of points however often the trail is
            // broken.
            EXPECT_EQ(count(longTrail, "M") + count(longTrail, "L"), longColumns);
            EXPECT_EQ(count(shortTrail, "M") + count(shortTrail, "L"), shortColumns);
            // Without stops on both sides the counts above could agree at zero and prove nothing,
            // so the walk has to supply both.
            EXPECT_GT(shortColumns, 0u);
            EXPECT_GT(longColumns, 0u);
            // No mark a bar over the prices.
            EXPECT_EQ(count(svg, "<circle"), 0u);
        }
    }
}

namespace {

// A chart's elements of one kind, each as its attribute text and content.
struct Element {
    // Starts with the space that follows the tag name, which Number needs to find the first
    // attribute; for a self-closed element it also ends with the slash.
    std::string attributes;
    std::string text;
    double Number(const std::string& name) const
    {
        // The space in front and the equals sign behind make the name match whole: "y" finds
        // neither "ry" nor "y1". The 3 added to the name's length covers the space, the equals
        // sign and the opening quote, and stod stops at the closing quote. An absent attribute
        // gives -1.
        const std::size_t at = attributes.find(' ' + name + "=\"");
        return at == std::string::npos ? -1.0 : std::stod(attributes.substr(at + name.size() + 3));
    }
};

// Collects the elements whose opening tag starts at or after from and before to. The limit applies
// to the start only, so an element's text may run past it.
std::vector<Element> Elements(const std::string& svg, const std::string& tag, std::size_t from = 0,
                              std::size_t to = std::string::npos)
{
    std::vector<Element> found;
    // When nothing more is found, find returns npos, which is never less than to, so the loop ends
    // with the default limit as well. The space after the tag name keeps longer names with the
    // same beginning out.
    for (std::size_t at = svg.find('<' + tag + ' ', from); at < to; at = svg.find('<' + tag + ' ', at + 1)) {
        const std::size_t close = svg.find('>', at);
        Element e{svg.substr(at + tag.size() + 1, close - at - tag.size() - 1), ""};
        // A slash before the '>' means the element closes itself and has no text. Otherwise the
        // text runs to the next closing tag of that name, with markup inside it kept as it stands.
        if (svg[close - 1] != '/')
            e.text = svg.substr(close + 1, svg.find("</" + tag, close) - close - 1);
        found.push_back(e);
    }
    return found;
}

// The row function is given the row number from 0 and returns the line without its line end, which
// is added here.
std::string PricesCsv(std::size_t rows, const char* header, const std::function<std::string(std::size_t)>& row)
{
    std::string text = std::string(header) + "\n";
    for (std::size_t i = 0; i < rows; ++i)
        text += row(i) + "\n";
    return text;
}

} // namespace

// The SVG's edges: the latest bar's tags stay within the picture however
// long the price, a candle whose Open is absurd (warned about) stays in the
// plot, a year's start on a 24-hour market is named, and without Open and
// Close the bars run from high to low with no made-up close.
TEST_F(RunnerTest, ChartEdges)
{
    // One full swing takes about 44 bars (7 times 2 pi), so 80 bars cover nearly two, and the
    // prices both rise and fall.
    const auto wave = [](std::size_t i) { return std::sin(static_cast<double>(i) / 7.0); };
    struct Case {
        const char* what;
        std::string csv;
    };
    const std::vector<Case> cases = {
        {"tiny prices", PricesCsv(80, "Date,Open,High,Low,Close", [&](std::size_t i) {
             char row[160];
             const double mid = 1.09416e-05 * (1 + 0.01 * wave(i));
             // The minutes carry into the hour: row 79 is 09:19. %.6g keeps six significant digits
             // at this size and writes them with an exponent, as in 1.09416e-05, where a fixed
             // number of decimals would lose most of them.
             std::snprintf(row, sizeof row, "2024-03-04 %02zu:%02zu,%.6g,%.6g,%.6g,%.6g", 8 + i / 60, i % 60, mid,
                           mid * 1.001, mid * 0.999, mid * 1.0005);
             return std::string(row);
         })},
        {"an Open of 0", PricesCsv(80, "Date,Open,High,Low,Close", [&](std::size_t i) {
             char row[160];
             const double mid = 1.09 + 0.01 * wave(i);
             // Only bar 40 has the Open of 0. The other prices stay near 1.09, so a scale or a
             // candle body that followed that Open would leave the plot.
             std::snprintf(row, sizeof row, "2024-03-04 %02zu:%02zu,%.5f,%.5f,%.5f,%.5f", 8 + i / 60, i % 60,
                           i == 40 ? 0.0 : mid, mid + 0.001, mid - 0.001, mid + 0.0005);
             return std::string(row);
         })},
        {"24-hour bars across New Year", PricesCsv(120, "Date,High,Low", [&](std::size_t i) {
             char row[160];
             // Hours are counted from midnight on 29 December. Row 0 is hour 22 of that day, row 2
             // is hour 24 and so 30 December 00:00, and row 119 is hour 141, which is day 5 and 3
             // January 21:00.
             const long long hours = 22 + static_cast<long long>(i);
             const int day = static_cast<int>(hours / 24);
             // The date strings are temporaries, but they live until the end of this full
             // statement, so the pointers from c_str() stay valid while snprintf reads them.
             std::snprintf(row, sizeof row, "%s %02lld:00,%.2f,%.2f",
                           day < 3 ? ("2024-12-" + std::to_string(29 + day)).c_str()
                                   : ("2025-01-0" + std::to_string(day - 2)).c_str(),
                           hours % 24, 94000 + 500 * wave(i) + 80, 94000 + 500 * wave(i) - 80);
             return std::string(row);
         })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path chart = Dir() / "chart.svg";
        const Outcome r = Host(Quoted(Write("in.csv", c.csv)) + " -o " + Quoted(Dir() / "out.csv") + " --svg " +
                               Quoted(chart));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string svg = Slurp(chart);
        // The plot's frame, and the bars' group.
        const std::size_t axis = svg.find("<g class=\"time-axis\"");
        ASSERT_NE(axis, std::string::npos);
        // The frame is recognised by its x of 76 and is looked for from the time axis on, so a
        // change to the chart's left margin has to be made here too.
        const std::size_t frame = svg.find("<rect x=\"76\"", axis);
        ASSERT_NE(frame, std::string::npos);
        // A limit one past the start lets exactly one element through, so front() is the frame
        // itself.
        const Element plot = Elements(svg, "rect", frame, frame + 1).front();
        const double top = plot.Number("y");
        // SVG's y grows downwards, so the top is the smaller number, and being inside the plot
        // means at least top and at most bottom.
        const double bottom = top + plot.Number("height");
        const std::size_t barsAt = svg.find("<g class=\"price-bars\"");
        ASSERT_NE(barsAt, std::string::npos);
        const std::size_t barsEnd = svg.find("</g>", barsAt);
        for (const Element& body : Elements(svg, "rect", barsAt, barsEnd)) {
            EXPECT_GE(body.Number("y"), top) << body.attributes;
            EXPECT_LE(body.Number("y") + body.Number("height"), bottom) << body.attributes;
        }
        for (const Element& line : Elements(svg, "line", barsAt, barsEnd)) {
            // A line may be drawn in either direction, so its higher and lower ends are sorted out
            // before they are compared with the frame.
            EXPECT_GE(std::min(line.Number("y1"), line.Number("y2")), top) << line.attributes;
            EXPECT_LE(std::max(line.Number("y1"), line.Number("y2")), bottom) << line.attributes;
        }
        // The tags: within the picture, with room for their text at 7.5
        // pixels a character (wider than DejaVu Sans at 12 pixels).
        for (const Element& text : Elements(svg, "text", barsEnd)) {
            // Only the two price tags are measured. The space after each word leaves out the
            // legend's "stop, long" and "stop, short".
            if (text.text.rfind("stop ", 0) != 0 && text.text.rfind("close ", 0) != 0)
                continue;
            // For example, "stop 1.09416e-05, long" has 22 characters and is given 165 pixels, so
            // its x may be at most 1035 in a picture taken as 1200 wide.
            EXPECT_LE(text.Number("x") + 7.5 * static_cast<double>(text.text.size()), 1200.0) << text.text;
        }
        // The line end in the pattern makes it match the complete header, so only the case without
        // Open and Close takes this branch.
        const bool highLow = c.csv.rfind("Date,High,Low\n", 0) == 0;
        if (highLow) {
            EXPECT_EQ(svg.find(">close "), std::string::npos) << "no made-up close";
            EXPECT_NE(svg.find("price bars: high to low"), std::string::npos);
            // Bodies are the rectangles of this group, and a body needs an Open and a Close, so
            // none may appear here.
            EXPECT_TRUE(Elements(svg, "rect", barsAt, barsEnd).empty());
            std::vector<std::string> labels;
            for (const Element& t : Elements(svg, "text", axis, svg.find("</g>", axis)))
                labels.push_back(t.text);
            // The tick at the turn of the year reads "2025" where its neighbours carry a month and
            // a day.
            for (const char* want : {"Dec 31", "2025", "Jan 2"})
                EXPECT_NE(std::find(labels.begin(), labels.end(), want), labels.end()) << want;
        } else {
            EXPECT_NE(svg.find(">close "), std::string::npos);
        }
        if (std::string(c.what) == "tiny prices") {
            // The comma and space belong to the stop's tag, where the side follows the number, so
            // a bare number elsewhere in the chart does not satisfy this.
            EXPECT_NE(svg.find("e-05, "), std::string::npos) << "the stop in significant digits";
        }
    }
}

// The example's output is pinned byte for byte: every build, Linux or
// Windows, writes exactly this file.
TEST_F(RunnerTest, ExampleMatchesTheReferenceOutput)
{
    const Outcome r = Host(Quoted(SAR_EXAMPLE_DATA));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Compared inside EXPECT_TRUE so that a failure prints the reference's name and not both files
    // in full, as EXPECT_EQ would.
    EXPECT_TRUE(r.out == Slurp(SAR_EXAMPLE_REFERENCE)) << "differs from " << SAR_EXAMPLE_REFERENCE;
}

TEST_F(RunnerTest, StandardInputAndParameters)
{
    const fs::path input = Write("walk.csv", WalkCsv(80));
    const Outcome fromFile = Host(Quoted(input) + " --param 0.03 --param 0.3");
    // The dash names standard input as INPUT, and the second argument is the file that is fed to
    // it.
    const Outcome fromStdin = Host("- --param 0.03 --param 0.3", input.string());
    ASSERT_EQ(fromStdin.exitCode, 0) << fromStdin.err;
    EXPECT_EQ(fromStdin.out, fromFile.out);
    // Guards the comparison above: if both runs ignored --param they would still agree with each
    // other, but then they would also equal a run without it.
    EXPECT_NE(fromFile.out, Host(Quoted(input)).out);

    const Outcome bad = Host("- ", Write("bad.csv", "High,Low\n1,x\n").string());
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("<stdin>:2:"), std::string::npos) << bad.err;
}

// The first line where two outputs differ, or nothing: a failure names it
// instead of printing two long files.
std::string FirstDifference(const std::string& a, const std::string& b)
{
    std::istringstream la(a);
    std::istringstream lb(b);
    std::string x;
    std::string y;
    for (std::size_t line = 1;; ++line) {
        const bool moreA = static_cast<bool>(std::getline(la, x));
        const bool moreB = static_cast<bool>(std::getline(lb, y));
        if (!moreA && !moreB)
            return {};
        if (moreA != moreB || x != y)
            return "line " + std::to_string(line) + ": '" + (moreA ? x : "<end>") + "' vs '" + (moreB ? y : "<end>") + "'";
    }
}

TEST_F(RunnerTest, LiveAndBatchGiveTheSameBytes)
{
    // Highs more than twice the open: an update that reaches the high by
    // interpolation rather than exactly would end a hair off it.
    const std::string wide = "Date,Open,High,Low\n2024-01-02,6.29,14.4,6\n2024-01-03,6.29,14.4,6.2\n"
                             "2024-01-04,3.1,9.7,3\n2024-01-05,0.3,0.71,0.1\n2024-01-08,6.29,14.4,6.1\n";
    // The first entry spells out the pair type, and the braced entries after it are built as the
    // same type.
    for (const auto& [name, text] : {std::pair<std::string, std::string>{"example", Slurp(SAR_EXAMPLE_DATA)},
                                     {"wide", wide}, {"100k", WalkCsv(100000, 11)}}) {
        SCOPED_TRACE(name);
        const fs::path input = Write(name + ".csv", text);
        const Outcome batch = Host(Quoted(input));
        ASSERT_EQ(batch.exitCode, 0) << batch.err;
        EXPECT_EQ(FirstDifference(Host(Quoted(input) + " --mode live").out, batch.out), "");
        EXPECT_EQ(FirstDifference(Host(Quoted(input) + " --mode live --ticks 4").out, batch.out), "");
    }
}

// A later output that cannot be written leaves no earlier one behind.
TEST_F(RunnerTest, NoOutputUnlessEveryOutputIsWritten)
{
    const fs::path output = Dir() / "out.csv";
    // The CSV could be written, but the chart's directory does not exist. The exit code is 1,
    // where faults in the input or the command line give 2.
    const Outcome r = Host(Quoted(Write("walk.csv", WalkCsv(20))) + " -o " + Quoted(output) + " --svg " +
                           Quoted(Dir() / "missing-dir" / "x.svg"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("missing-dir"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(output));
    for (const auto& entry : fs::directory_iterator(Dir()))
        EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();
}

TEST_F(RunnerTest, BadInput)
{
    struct Case {
        const char* what;
        std::string text; // empty: the file does not exist
        std::string message;
    };
    // Line numbers in the messages count the file's own lines, with the header as 1 and blank
    // lines included: in "high below low" the empty third line puts the bad row at 4.
    const std::vector<Case> cases = {
        {"no High column", "Date,Peak,Low\n2024-01-02,2,1\n", "bad.csv:1: no High column"},
        {"no Low column", "Date,High,Close\n2024-01-02,2,1\n", "bad.csv:1: no Low column"},
        {"not a number", "High,Low\n2,1\n2,1\nabc,1\n", "bad.csv:4: High 'abc' is not a number"},
        {"trailing text", "High,Low\n2,1\n2x,1\n", "bad.csv:3: High '2x' is not a number"},
        {"NaN price", "High,Low\nnan,1\n", "bad.csv:2: High 'nan' is missing where the row has other prices"},
        {"infinite price", "High,Low\n2,-inf\n", "bad.csv:2: Low '-inf' is not a finite number"},
        {"out of range", "High,Low\n1e999,1\n", "bad.csv:2: High '1e999' is not a finite number"},
        {"high below low", "High,Low\n2,1\n\n1,2\n", "bad.csv:4: High 1 is below Low 2"},
        {"too few fields", "Date,High,Low\n2024-01-02,2,1\n2024-01-03,2\n", "bad.csv:3: too few fields: 2 where the header has 3"},
        {"too many fields", "High,Low\r\n2,1,0\r\n", "bad.csv:2: too many fields: 3 where the header has 2"},
        {"empty file", "", "bad.csv: the file is empty"},
        {"blank lines only", "\n \r\n\n", "bad.csv: the file is empty"},
        {"header without rows", "Date,High,Low\n\n", "bad.csv:1: the header is not followed by any row"},
        {"duplicate column", "High,Low,AAPL.High\n2,1,2\n", "bad.csv:1: duplicate High column: 'High' (column 1) and 'AAPL.High' (column 3); take one by its position: --column high=1"},
        {"unclosed quote", "High,Low\n2,1\n\"2,1\n", "bad.csv:3: quoted field is not closed"},
        {"missing file", "", "cannot read '"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The label decides whether a file is written, not the empty text: the "empty file" case
        // has empty text as well, but its file must exist to get its own message.
        const fs::path input = std::string(c.what) == "missing file" ? Dir() / "none.csv" : Write("bad.csv", c.text);
        const fs::path output = Dir() / "out.csv";
        const fs::path chart = Dir() / "out.svg";
        const Outcome r = Host(Quoted(input) + " -o " + Quoted(output) + " --svg " + Quoted(chart));
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // One line end means one message: the run stops at the first fault and adds neither
        // warnings nor the pointer to --help.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // The directory is shared by all the cases, so an output left by an earlier one would fail
        // here too.
        EXPECT_FALSE(fs::exists(output));
        EXPECT_FALSE(fs::exists(chart));
        for (const auto& entry : fs::directory_iterator(Dir()))
            EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();
    }
}

TEST_F(RunnerTest, BadUsage)
{
    const fs::path input = Write("walk.csv", WalkCsv(10));
    // Each entry ends with a space because the input's name is appended directly. "--column
    // high=Nope" is well formed and can only be refused once the file's header has been read.
    for (const std::string& args : {std::string("--mode sideways "), std::string("--ticks 3 "), std::string("--follow "),
                                    std::string("--date-format \"%z %Y\" "),
                                    std::string("--param abc "), std::string("--column height=H "),
                                    std::string("--column high=Nope "), std::string("--delimiter ab "),
                                    std::string("--no-such-option ")}) {
        SCOPED_TRACE(args);
        const Outcome r = Host(args + Quoted(input));
        EXPECT_EQ(r.exitCode, 2) << r.err;
        // One shape for every error, and the pointer to --help.
        EXPECT_EQ(r.err.rfind("plugin-host: error: ", 0), 0u) << r.err;
        // (A column the header lacks is the file's fault, not the command line's.)
        if (args.find("Nope") == std::string::npos) {
            EXPECT_NE(r.err.find("Run with --help for more information."), std::string::npos) << r.err;
        }
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(Host("").exitCode, 2); // no input named
    const Outcome help = Host("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Usage: plugin-host [OPTIONS] INPUT"), std::string::npos) << help.out;
    const Outcome version = Host("--version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("plugin-host ", 0), 0u) << version.out;
}

// An option's value is the one word after it, whatever the option: INPUT
// and other options may come before or after any of them, and the run is
// the same.
TEST_F(RunnerTest, OptionsBeforeAndAfterTheInput)
{
    const std::string walk = Quoted(Write("walk.csv", WalkCsv(30)));
    std::string headerless = WalkCsv(30);
    // Removes the first line together with its line end, leaving data rows only; the cases that
    // use this file name the columns by --header or by position.
    headerless.erase(0, headerless.find('\n') + 1);
    const std::string bare = Quoted(Write("bare.csv", headerless));
    struct Case {
        std::string input;
        std::string options; // each taking a value
    };
    for (const Case& c : {Case{walk, "--column high=High"}, Case{walk, "--column high=High --column low=3"},
                          Case{walk, "--param 0.03"}, Case{walk, "--param 0.03 --param 0.3"}, Case{walk, "--mode live"},
                          Case{walk, "--mode live --ticks 2"}, Case{walk, "--delimiter ,"},
                          Case{walk, "--date-format %Y-%m-%d"}, Case{walk, "--plugin " + Quoted(SAR_PLUGIN_PATH)},
                          Case{bare, "--header Date,High,Low"}, Case{bare, "--column date=1 --column high=2 --column low=3"}}) {
        SCOPED_TRACE(c.options);
        const fs::path csv = Dir() / "out.csv";
        // --output-header stands between two options that take values and takes none itself, so a
        // parser that gave it the next word would lose --svg.
        const std::string outputs = "-o " + Quoted(csv) + " --output-header --svg " + Quoted(Dir() / "out.svg");
        std::string first;
        // The same three pieces in four orders: the input comes first, last and in between, and
        // the options come before and after it.
        for (const std::string& args : {c.options + " " + c.input + " " + outputs, c.input + " " + c.options + " " + outputs,
                                        outputs + " " + c.options + " " + c.input, c.options + " " + outputs + " " + c.input}) {
            SCOPED_TRACE(args);
            // Without this, a run that wrote nothing would be judged by the file of the run
            // before. Removing a file that is not there is no error, so the first round passes as
            // well.
            fs::remove(csv);
            const Outcome r = Host(args);
            ASSERT_EQ(r.exitCode, 0) << r.err;
            const std::string written = Slurp(csv);
            // The header row is expected for the headerless file too, made from the roles or names
            // given on the command line.
            EXPECT_EQ(written.rfind("Date,High,Low,ParCl\n", 0), 0u) << written;
            // The first order sets the reference for the other three; each case starts with a new
            // one.
            if (first.empty())
                first = written;
            EXPECT_EQ(written, first);
        }
    }
}

// A command line plugin-host cannot take is said in its own words, naming
// the option and what is wrong with it.
TEST_F(RunnerTest, CommandLineErrorsSayWhatIsWrong)
{
    const std::string in = Quoted(Write("walk.csv", WalkCsv(10)));
    struct Case {
        std::string args;
        std::string message;
    };
    // The expected messages fix several choices: repeated options are listed with their values in
    // the order given, another spelling is reported under one name (--output as -o, --af as
    // --acceleration), a shortened name such as --date is refused, not completed, and a suggestion
    // appears only for some unknown names. The 2O case ends in a letter, not a zero.
    for (const Case& c : {
             Case{"-o a.csv -o b.csv " + in, "-o given twice ('a.csv', 'b.csv'); give it once"},
             Case{in + " --output a.csv -o b.csv", "-o given twice ('a.csv', 'b.csv'); give it once"},
             Case{in + " --svg a --svg b --svg c", "--svg given 3 times ('a', 'b', 'c'); give it once"},
             Case{in + " --mode live --mode batch", "--mode given twice ('live', 'batch'); give it once"},
             Case{in + " --colum high=High", "unknown option --colum (did you mean --column?)"},
             Case{"--colum high=High " + in, "unknown option --colum (did you mean --column?)"},
             Case{in + " --outptu x.csv", "unknown option --outptu (did you mean --output?)"},
             Case{in + " --date %Y", "unknown option --date (did you mean --date-format?)"},
             Case{in + " --colunm=high=High", "unknown option --colunm (did you mean --column?)"},
             Case{in + " --frobnicate", "unknown option --frobnicate"},
             Case{in + " -x", "unknown option -x"},
             Case{in + " more.csv", "'more.csv' is one argument too many: plugin-host reads one INPUT, here '" +
                                        Native(Dir() / "walk.csv") + "' (an option's value comes right after the option)"},
             Case{in + " --svg", "--svg needs a value (FILE)"},
             Case{in + " -o", "-o needs a value (FILE)"},
             Case{in + " --column", "--column needs a value (ROLE=NAME|N)"},
             Case{in + " --follow --mode", "--mode needs a value (batch|live)"},
             Case{in + " --mode live --ticks many", "--ticks: give a whole number from 0 to 1000000, not 'many'"},
             Case{in + " --follow=maybe", "--follow takes no value (or true or false)"},
             // An input by name and by position at once.
             Case{in + " --param 0.03 --acceleration 0.02",
                  "--acceleration and --param both give the acceleration (--param's first value); give it once"},
             Case{in + " --param 0.03 --param 0.3 --max-af 0.2",
                  "--maximum and --param both give the maximum (--param's second value); give it once"},
             Case{in + " --af 0.03 --acceleration 0.02", "--acceleration given twice ('0.03', '0.02'); give it once"},
             Case{in + " --maximum 2O", "--maximum 2O: not a finite number"},
             Case{"-o x.csv", "no INPUT given: name the CSV file of price bars, or - for standard input"},
         }) {
        SCOPED_TRACE(c.args);
        const Outcome r = Host(c.args);
        EXPECT_EQ(r.exitCode, 2);
        std::string err = r.err; // with LF line ends (Windows writes CRLF)
        err.erase(std::remove(err.begin(), err.end(), '\r'), err.end());
        // The whole text is compared, so anything printed besides the message and the pointer to
        // --help fails the case.
        EXPECT_EQ(err, "plugin-host: error: " + c.message + "\nRun with --help for more information.\n");
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(Dir() / "a.csv"));
        EXPECT_FALSE(fs::exists(Dir() / "b.csv"));
    }
}

// Three failures at different stages: a path with nothing there, a file that is no library, and a
// library that can be loaded but lacks Execute. Each exits with 1, since the command line and the
// input are in order.
TEST_F(RunnerTest, PluginThatDoesNotLoad)
{
    const fs::path input = Write("walk.csv", WalkCsv(10));
    const fs::path output = Dir() / "out.csv";
    const Outcome missing = Host("--plugin " + Quoted(Dir() / "no-plugin.so") + " -o " + Quoted(output) + " " + Quoted(input));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("cannot load plug-in"), std::string::npos) << missing.err;
    EXPECT_FALSE(fs::exists(output));

    const fs::path notALibrary = Write("fake.so", "not a library");
    EXPECT_EQ(Host("--plugin " + Quoted(notALibrary) + " " + Quoted(input)).exitCode, 1);

    const Outcome noEntry = Host("--plugin " + Quoted(SAR_SYSFUNCS_PATH) + " " + Quoted(input));
    EXPECT_EQ(noEntry.exitCode, 1);
    EXPECT_NE(noEntry.err.find("has no function named Execute"), std::string::npos) << noEntry.err;
}

#if defined(SAR_MISSING_SYMBOL_PLUGIN)
// A plug-in that needs a function nothing defines is refused when it is
// loaded, naming the function, before anything is read or written; bound
// lazily, it would be loaded and the run would die at its first call.
TEST_F(RunnerTest, APluginWithAMissingFunctionIsRefusedWhenLoaded)
{
    const fs::path output = Dir() / "out.csv";
    // The mode is put directly in front of --plugin, hence its trailing space; the empty string
    // runs the default mode.
    for (const std::string mode : {"", "--mode live "}) {
        SCOPED_TRACE(mode);
        const Outcome r = Host(mode + "--plugin " + Quoted(SAR_MISSING_SYMBOL_PLUGIN) + " -o " + Quoted(output) + " " +
                               Quoted(Write("walk.csv", WalkCsv(10))));
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("plugin-host: error: cannot load plug-in '" + std::string(SAR_MISSING_SYMBOL_PLUGIN) + "'"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("undefined symbol: SarNoSuchHostFunction"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(output));
    }
}
#endif

// A plug-in that stops short of the last bar is a failure, not a short file;
// in live mode too, where it fails on the first bar: a chart there was is
// kept, not replaced by one of the bars before the failure.
TEST_F(RunnerTest, PluginThatStopsShort)
{
    const fs::path output = Dir() / "out.csv";
    const Outcome r = Host("--plugin " + Quoted(SAR_STALLING_PLUGIN) + " -o " + Quoted(output) + " " +
                           Quoted(Write("walk.csv", WalkCsv(10))));
    EXPECT_EQ(r.exitCode, 1);
    // Batch hands over all 10 bars at once, so the message counts to 10. The live run below fails
    // when it has only the first bar, and its message says 1.
    EXPECT_NE(r.err.find("the plug-in stopped before the last bar: bar 0 of 10 was not checked out"), std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(output));

    // A chart with known text is put in place first, so that the check at the end can tell a kept
    // file from a replaced or emptied one.
    const fs::path chart = Write("old.svg", "<svg>the chart of the last run</svg>\n");
    const Outcome live = Host("--mode live --plugin " + Quoted(SAR_STALLING_PLUGIN) + " --svg " + Quoted(chart) + " " +
                              Quoted(Write("walk.csv", WalkCsv(10))));
    EXPECT_EQ(live.exitCode, 1);
    EXPECT_NE(live.err.find("the plug-in stopped before the last bar: bar 0 of 1 was not checked out"),
              std::string::npos)
        << live.err;
    EXPECT_EQ(Slurp(chart), "<svg>the chart of the last run</svg>\n");
}

// Real files name their columns in many ways.
TEST_F(RunnerTest, ColumnNamesAndFormats)
{
    struct Case {
        const char* what;
        std::string text;
        std::string args;
        std::string firstRow;
    };
    // Each first bar has a high of 2 and a low of 1, and its expected stop is the low, so the
    // added field is 1. The input's fields come back as written, quotes and spaces included. Where
    // the input already has a ParCl column, its 7 is dropped and the new column goes last, even if
    // the old one came first.
    const std::vector<Case> cases = {
        // CRLF in, CRLF out.
        {"dotted names", "Date,X.Open,X.High,X.Low,X.Close\r\n2024-01-02,1.5,2,1,1.5\r\n", "", "2024-01-02,1.5,2,1,1.5,1\r"},
        {"angle brackets", "<DATE>,<TIME>,<HIGH>,<LOW>\n2024.01.02,09:30,2,1\n", "", "2024.01.02,09:30,2,1,1"},
        {"angle brackets after a space", "<DATE>, <HIGH>, <LOW>\n2024.01.02, 2, 1\n", "", "2024.01.02, 2, 1,1"},
        {"the part after the last dot", "Date,BRK.B.High,BRK.B.Low\n2024-01-02,2,1\n", "", "2024-01-02,2,1,1"},
        {"byte-order mark", "\xEF\xBB\xBFhigh,LOW\n2,1\n", "", "2,1,1"},
        {"quoted fields", "\"Date\",\"High\",\"Low\"\n\"Jan 1, 2024\",\"2\",1\n", "", "\"Jan 1, 2024\",\"2\",1,1"},
        {"named outright", "A,B,C\n2,1,x\n", "--column high=A --column LOW=b", "2,1,x,1"},
        {"other delimiter", "High;Low\n2;1\n", "--delimiter \";\"", "2;1;1"},
        {"tab delimiter", "High\tLow\n2\t1\n", "--delimiter tab", "2\t1\t1"},
        {"plot replaces a column of its name", "High,Low,ParCl\n2,1,7\n", "", "2,1,1"},
        {"plot replaces a column of its name in capitals", "High,Low,PARCL\n2,1,7\n", "", "2,1,1"},
        {"plot replaces a column of its name in lower case", "parcl,High,Low\n7,2,1\n", "", "2,1,1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome r = Host(c.args + " " + Quoted(Write("in.csv", c.text)));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Skips the header and takes the next line without its line feed. A carriage return stays
        // in, which is how the CRLF case can expect one.
        const std::size_t first = r.out.find('\n') + 1;
        EXPECT_EQ(r.out.substr(first, r.out.find('\n', first) - first), c.firstRow) << r.out;
    }
}

TEST_F(RunnerTest, GlitchesOutsideTheStudyWarn)
{
    // The first row is in order. The second has an Open below its Low and the third a Close above
    // its High, and both must be named by line while the run still succeeds.
    const Outcome r = Host(Quoted(Write("in.csv", "Open,High,Low,Close\n1.5,2,1,1.5\n0.5,2,1,1.5\n1.5,2,1,3\n")));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.err.find("warning: "), std::string::npos);
    EXPECT_NE(r.err.find("in.csv:3: Open 0.5 lies outside High-Low"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("in.csv:4: Close 3 lies outside High-Low"), std::string::npos) << r.err;
}

// Each real price file reads as it stands.
TEST_F(RunnerTest, RealPriceFiles)
{
    SAR_SHARED_DATA_OR_SKIP(data);
    struct File {
        const char* name;
        std::size_t rows;
    };
    // The row counts leave out the header.
    for (const File& f : {File{"aapl-2015-2017.csv", 506}, File{"aapl-2007-2009-undated-candlestick.csv", 379},
                          File{"sp500-index-1min-2019-11-05_08.csv", 1563},
                          File{"spy-daily-2007-12-31_2017-12-29.csv", 2519}}) {
        SCOPED_TRACE(f.name);
        const Outcome r = Host(Quoted(data / f.name) + " --svg " + Quoted(Dir() / "chart.svg"));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // One line for the header and one for each bar, so a row that was dropped or written twice
        // changes the count; LastColumn below must find a stop for each row as well.
        EXPECT_EQ(static_cast<std::size_t>(std::count(r.out.begin(), r.out.end(), '\n')), f.rows + 1);
        EXPECT_EQ(LastColumn(r.out).size(), f.rows);
    }
}

} // namespace
