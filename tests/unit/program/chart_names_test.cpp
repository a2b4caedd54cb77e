// A chart named for another format than the one written: a warning that
// says what the file holds and what to type; names that say SVG and HTML,
// or nothing, are left alone.

#include "runner/program/options/ChartNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each case gives the two chart names and the full list of warnings expected for them; an empty
// list means the names are left alone.
TEST(ChartNames, AWarningWhereTheNameSaysAnotherFormat)
{
    struct Case {
        const char* svg;
        const char* html;
        std::vector<std::string> warnings;
    };
    // Case is ignored in the ending, and a dot in a folder name is no ending: charts.d/spy says
    // nothing. The advice depends on the format named: PNG and PDF get a conversion command, JPG
    // only a new name, and a name that fits the other option is pointed to that option. Names with
    // a space are put in double quotes inside the command, so that it can be typed as shown, and
    // SPY.PNG keeps its capitals as the output.
    const std::vector<Case> cases = {
        {"chart.svg", "chart.html", {}},
        {"CHART.SVG", "page.HTM", {}},
        {"", "", {}},
        {"-", "/dev/stdout", {}},
        {"charts.d/spy", "out.v2/page", {}},
        {"chart.png",
         "",
         {"--svg 'chart.png': the chart is written as SVG, whatever the name "
          "says; for a PNG, write it as chart.svg "
          "and convert that: rsvg-convert chart.svg -o chart.png"}},
        {"my charts/SPY.PNG",
         "",
         {"--svg 'my charts/SPY.PNG': the chart is written as SVG, whatever the "
          "name says; for a PNG, write it as "
          "\"my charts/SPY.svg\" and convert that: rsvg-convert \"my charts/SPY.svg\" "
          "-o \"my charts/SPY.PNG\""}},
        {"chart.pdf",
         "",
         {"--svg 'chart.pdf': the chart is written as SVG, whatever the name "
          "says; for a PDF, write it as chart.svg "
          "and convert that: rsvg-convert -f pdf chart.svg -o chart.pdf"}},
        {"chart.jpg",
         "",
         {"--svg 'chart.jpg': the chart is written as SVG, whatever the name "
          "says; name it chart.svg"}},
        {"chart.html",
         "",
         {"--svg 'chart.html': the chart is written as SVG, whatever the name "
          "says; the interactive page is --html "
          "chart.html"}},
        {"",
         "chart.svg",
         {"--html 'chart.svg': the page is written as HTML, whatever the name "
          "says; name it chart.html (the SVG chart "
          "is --svg chart.svg)"}},
        {"a.png",
         "b.png",
         {"--svg 'a.png': the chart is written as SVG, whatever the name says; "
          "for a PNG, write it as a.svg and "
          "convert that: rsvg-convert a.svg -o a.png",
          "--html 'b.png': the page is written as HTML, whatever the name says; "
          "name it b.html"}},
    };
    // Whole lists are compared, so count, order and wording all matter: a.png with b.png gives two
    // warnings, the SVG one first.
    for (const Case& c : cases)
        EXPECT_EQ(ChartNameWarnings(c.svg, c.html), c.warnings) << c.svg << " " << c.html;
}

} // namespace
