// The CSV writer, called directly: the header and each row as the input
// wrote them, the plots after them (shortest round trip, a decimal comma
// where the input has one, an empty field where nothing was plotted), the
// input's line end and byte-order mark, a column of a plot's name replaced,
// yfinance's three header rows, no header for a headerless input.

#include "runner/output/CsvOutput.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

PriceLayout Layout(std::vector<std::string> header, char delimiter = ',')
{
    PriceLayout layout;
    layout.source = "t.csv";
    layout.header = std::move(header);
    layout.delimiter = delimiter;
    return layout;
}

struct Row {
    std::string text;
    std::vector<std::optional<double>> values;
};

std::string Written(const PriceLayout& layout, const std::vector<std::string>& plots, const std::vector<Row>& rows)
{
    std::ostringstream out;
    {
        CsvWriter writer(out, layout);
        writer.Start(plots);
        for (const Row& r : rows)
            writer.InputRow(r.text, r.values);
    }
    return out.str();
}

TEST(CsvWriter, RowsAsTheInputWroteThemThenThePlots)
{
    const PriceLayout plain = Layout({"Date", "High", "Low"});
    PriceLayout windows = plain;
    windows.lineEnd = "\r\n";
    windows.byteOrderMark = true;
    PriceLayout cr = plain;
    cr.lineEnd = "\r";
    PriceLayout comma = Layout({"Date", "High", "Low"}, ';');
    comma.decimalComma = true;
    PriceLayout headerless = plain;
    headerless.writeHeader = false;
    PriceLayout tab = Layout({"Date", "High", "Low"}, '\t');
    struct Case {
        const char* what;
        const PriceLayout& layout;
        std::vector<std::string> plots;
        std::vector<Row> rows;
        std::string written;
    };
    const std::vector<Case> cases = {
        {"a value", plain, {"ParCl"}, {{"2024-01-02,2,1", {1.5}}}, "Date,High,Low,ParCl\n2024-01-02,2,1,1.5\n"},
        {"nothing plotted", plain, {"ParCl"}, {{"2024-01-02,2,1", {std::nullopt}}}, "Date,High,Low,ParCl\n2024-01-02,2,1,\n"},
        {"the row's own text, quotes and spaces kept", plain, {"ParCl"}, {{"\"2024-01-02\", 2 ,1", {1.5}}},
         "Date,High,Low,ParCl\n\"2024-01-02\", 2 ,1,1.5\n"},
        {"shortest round trip", plain, {"ParCl"},
         {{"a,2,1", {0.1 + 0.2}}, {"b,2,1", {1e-7}}, {"c,2,1", {1e21}}, {"d,2,1", {-0.0}}, {"e,2,1", {100.0}}},
         "Date,High,Low,ParCl\na,2,1,0.30000000000000004\nb,2,1,1e-07\nc,2,1,1e+21\nd,2,1,-0\ne,2,1,100\n"},
        {"two plots", plain, {"ParCl", "Side"}, {{"a,2,1", {1.5, std::nullopt}}, {"b,2,1", {std::nullopt, -1.0}}},
         "Date,High,Low,ParCl,Side\na,2,1,1.5,\nb,2,1,,-1\n"},
        {"CRLF after a byte-order mark, the mark once", windows, {"ParCl"}, {{"a,2,1", {1.5}}, {"b,2,1", {1.25}}},
         "\xEF\xBB\xBF" "Date,High,Low,ParCl\r\na,2,1,1.5\r\nb,2,1,1.25\r\n"},
        {"CR", cr, {"ParCl"}, {{"a,2,1", {1.5}}}, "Date,High,Low,ParCl\ra,2,1,1.5\r"},
        {"a decimal comma", comma, {"ParCl"}, {{"a;2;1", {1.25}}, {"b;2;1", {-0.5}}, {"c;2;1", {100.0}}, {"d;2;1", {1e-7}}},
         "Date;High;Low;ParCl\na;2;1;1,25\nb;2;1;-0,5\nc;2;1;100\nd;2;1;1e-07\n"},
        {"a tab", tab, {"ParCl"}, {{"a\t2\t1", {1.5}}}, "Date\tHigh\tLow\tParCl\na\t2\t1\t1.5\n"},
        {"no header row", headerless, {"ParCl"}, {{"a,2,1", {1.5}}}, "a,2,1,1.5\n"},
        {"no plot", plain, {}, {{"a,2,1", {}}}, "Date,High,Low\na,2,1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Written(c.layout, c.plots, c.rows), c.written);
    }
}

// A column that carries a plot's name (any case) is the plot's: left out,
// the row's other fields written again, quoted where they need it.
TEST(CsvWriter, AColumnOfAPlotsNameIsReplaced)
{
    const PriceLayout layout = Layout({"Date", "Name", "parcl", "High", "Low"});
    EXPECT_EQ(Written(layout, {"ParCl"},
                      {{"2024-01-02,\"a,b\",old,2,1", {1.5}}, {"2024-01-03,\"x\"\"y\",,2,1", {std::nullopt}},
                       {"\"2024-01-04\",plain,old,2,1", {2.0}}}),
              "Date,Name,High,Low,ParCl\n2024-01-02,\"a,b\",2,1,1.5\n2024-01-03,\"x\"\"y\",2,1,\n2024-01-04,plain,2,1,2\n");
    // A header field that needs quotes gets them.
    EXPECT_EQ(Written(Layout({"Date", "High, USD", "Low"}), {"ParCl"}, {{"a,2,1", {1.5}}}),
              "Date,\"High, USD\",Low,ParCl\na,2,1,1.5\n");
}

// yfinance's three header rows, each with the plot's column: its name, the
// ticker, an empty field.
TEST(CsvWriter, ThreeHeaderRows)
{
    PriceLayout layout = Layout({"Date", "Close", "High", "Low"});
    layout.headerRows = 3;
    layout.ticker = "SPY";
    layout.moreHeaderRows = {{"Price", "Close", "High", "Low"}, {"Ticker", "SPY", "SPY", "SPY"}, {"Date", "", "", ""}};
    EXPECT_EQ(Written(layout, {"ParCl"}, {{"2024-01-02,1.5,2,1", {1.25}}}),
              "Price,Close,High,Low,ParCl\nTicker,SPY,SPY,SPY,SPY\nDate,,,,\n2024-01-02,1.5,2,1,1.25\n");
}

// Lines gather in the writer and all reach the stream, past its buffer's
// size and at the end.
TEST(CsvWriter, EveryLineReachesTheStream)
{
    const PriceLayout layout = Layout({"Date", "High", "Low"});
    std::vector<Row> rows;
    std::string expected = "Date,High,Low,ParCl\n";
    for (int i = 0; i < 10000; ++i) {
        rows.push_back({"2024-01-02," + std::to_string(i) + ",1", {i + 0.5}});
        expected += rows.back().text + "," + std::to_string(i) + ".5\n";
    }
    EXPECT_EQ(Written(layout, {"ParCl"}, rows), expected);
}

TEST(PlottedOn, WhatIsPlottedOnABar)
{
    const std::vector<PlotSeries> plots = {{"ParCl", {1.0, 2.0, 3.0}, {1, 0, 1}}, {"Other", {7.0, 8.0, 9.0}, {0, 1, 1}}};
    std::vector<std::optional<double>> values(2);
    PlottedOn(plots, 0, values);
    EXPECT_EQ(values, (std::vector<std::optional<double>>{1.0, std::nullopt}));
    PlottedOn(plots, 1, values);
    EXPECT_EQ(values, (std::vector<std::optional<double>>{std::nullopt, 8.0}));
    PlottedOn(plots, 2, values);
    EXPECT_EQ(values, (std::vector<std::optional<double>>{3.0, 9.0}));
    PlottedOn(plots, PriceTable::kNoBar, values);
    EXPECT_EQ(values, (std::vector<std::optional<double>>{std::nullopt, std::nullopt}));
    // More columns than plots: the rest empty.
    std::vector<std::optional<double>> more(3, 5.0);
    PlottedOn(plots, 2, more);
    EXPECT_EQ(more, (std::vector<std::optional<double>>{3.0, 9.0, std::nullopt}));
}

} // namespace
