// The CSV reader and writer of plugin-host, below the program.

#include "runner/input/csv/Csv.h"
#include "runner/text/Error.h"
#include "runner/input/table/PriceTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Record {
    std::size_t line;
    std::vector<std::string> fields;
};

std::vector<Record> ReadAllRecords(const std::string& text, char delimiter = ',')
{
    CsvReader reader(text, "t.csv", delimiter);
    std::vector<Record> records;
    CsvRecord r;
    while (reader.Next(r))
        records.push_back({r.line, r.Strings()});
    return records;
}

TEST(Csv, RecordsKeepTheLineTheyStartOn)
{
    const auto records = ReadAllRecords("\xEF\xBB\xBF" "a,b\r\n\r\n\"multi\nline\",x\n  \nlast,\"q\"\"uote\"");
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].fields, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(records[0].line, 1u);
    EXPECT_EQ(records[1].fields, (std::vector<std::string>{"multi\nline", "x"}));
    EXPECT_EQ(records[1].line, 3u);
    EXPECT_EQ(records[2].fields, (std::vector<std::string>{"last", "q\"uote"}));
    EXPECT_EQ(records[2].line, 6u);
}

// A line break inside quotes is a line, as the live stream counts them:
// LF, CRLF and a lone CR one each, so that messages name the same line in
// batch and live.
TEST(Csv, LineBreaksInsideQuotesAreLines)
{
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::size_t> lines; // each record's first line
    };
    const Case cases[] = {
        {"LF", "\"x\ny\",1\nz\n", {1, 3}},
        {"CRLF", "\"x\r\ny\",1\r\nz\r\n", {1, 3}},
        {"a lone CR", "\"x\ry\",1\rz\r", {1, 3}},
        {"a CR, a CRLF and a LF in one field", "\"a\r\r\nb\n\",1\nz", {1, 5}},
        {"beside doubled quotes", "\"a\"\"\r\n\"\"b\",1\nz\n", {1, 3}},
        {"in a later field", "1,\"x\r\ny\"\n\"p\rq\"\nz\n", {1, 3, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::size_t> lines;
        for (const Record& r : ReadAllRecords(c.text))
            lines.push_back(r.line);
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(Csv, QuotedFieldsReadBackAsTheyWere)
{
    for (const char delimiter : {',', '\t', ';'}) {
        const std::vector<std::string> fields = {"", "plain", "a,b", "tab\there", "\"q\"", "line\nbreak", "cr\rx",
                                                 "\xEF\xBB\xBF" "bom", " ", ""};
        std::string line;
        for (std::size_t i = 0; i < fields.size(); ++i)
            line += (i > 0 ? std::string(1, delimiter) : std::string()) + CsvQuote(fields[i], delimiter);
        const auto records = ReadAllRecords(line + "\n", delimiter);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].fields, fields);
        // A field that starts with a byte-order mark, first on the first
        // line, is not taken for the file's own mark.
        const std::vector<std::string> first = {"\xEF\xBB\xBF" "bom", "x"};
        const auto again = ReadAllRecords(CsvQuote(first[0], delimiter) + delimiter + "x\n", delimiter);
        ASSERT_EQ(again.size(), 1u);
        EXPECT_EQ(again[0].fields, first);
    }
}

// The delimiter is the header line's: blank lines before it are passed
// over, the rows after it not counted, quoted text not either.
TEST(Csv, DelimiterOfTheHeaderLine)
{
    struct Case {
        std::string text;
        char delimiter;
    };
    for (const Case& c : {Case{"Date;High;Low\n2024-01-02;1,5;1,25\n", ';'},
                          Case{"\n\r\n  \nDate;High;Low\n", ';'},
                          Case{"\xEF\xBB\xBF" "Date|High|Low\n", '|'},
                          Case{"Date\tHigh\tLow\n1,2,3,4,5,6\n", '\t'},
                          Case{"\"a;b;c\",High,Low\n", ','},
                          Case{"Date High Low\n", ','}}) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        EXPECT_EQ(DetectDelimiter(c.text), c.delimiter);
    }
}

// UTF-16 in either byte order to UTF-8: a character outside the Basic Plane
// (a surrogate pair) anywhere, the last in the text too; half a pair, or an
// odd byte, is an error naming its line.
TEST(Csv, Utf16ToUtf8)
{
    struct Case {
        std::string text;
        std::string utf8; // empty: refused with `error`
        std::string error;
    };
    const std::string le = "\xFF\xFE", be = "\xFE\xFF";
    const std::string smileLe("\x3D\xD8\x00\xDE", 4), smileBe("\xD8\x3D\xDE\x00", 4);
    for (const Case& c : {
             Case{le + std::string("a\0\n\0", 4) + smileLe, "a\n\xF0\x9F\x98\x80", ""},
             Case{be + std::string("\0a", 2) + smileBe + std::string("\0\n", 2), "a\xF0\x9F\x98\x80\n", ""},
             Case{le + smileLe, "\xF0\x9F\x98\x80", ""},
             Case{le + std::string("\xE9\0", 2), "\xC3\xA9", ""},
             Case{le + std::string("a\0\n\0\x3D\xD8", 6), "", "t.csv:2: broken UTF-16 surrogate pair"},
             Case{le + std::string("\x00\xDE", 2), "", "t.csv:1: broken UTF-16 surrogate pair"},
             Case{le + "a", "", "t.csv: UTF-16 text with an odd number of bytes"},
         }) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        if (c.error.empty()) {
            EXPECT_EQ(Utf8FromUtf16(c.text, "t.csv"), c.utf8);
            continue;
        }
        try {
            Utf8FromUtf16(c.text, "t.csv");
            ADD_FAILURE() << "read";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
}

// Found by fuzzing: a tab-separated row of empty fields was taken for a
// blank line and skipped, so a writer's row of empty fields did not read back.
TEST(Csv, TabSeparatedRowOfEmptyFieldsIsARow)
{
    const auto records = ReadAllRecords("a\tb\n\t\n", '\t');
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].fields, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(ReadAllRecords("a\tb\n \t \n", ',').size(), 1u); // blank where tab delimits nothing

    PriceTableOptions tab;
    tab.delimiter = '\t';
    const PriceTable table = ReadPriceTable("High\tLow\n\t\n2\t1\n", "t.csv", tab);
    EXPECT_EQ(table.RowCount(), 2u);
    EXPECT_EQ(table.bars.size(), 1u); // the empty row is a row without prices
}

// A byte-order mark at the start of a line inside the input is a file
// joined after another (`cat a.csv b.csv`), not data: taken off, and the
// record says so; the input's own mark at its first byte is not told; a
// mark elsewhere in a line is data.
TEST(Csv, AMarkStartingALineInsideTheInputIsTakenOff)
{
    const std::string mark = "\xEF\xBB\xBF";
    struct Case {
        const char* name;
        std::string text;
        bool startOfInput;
        std::vector<std::string> firstFields; // of each record, in turn
        std::vector<bool> taken;
        std::vector<std::string> texts; // each record's text, begin to end
    };
    const Case cases[] = {
        {"the input's own", mark + "a,b\n1,2\n", true, {"a", "1"}, {false, false}, {"a,b", "1,2"}},
        {"a line's, inside", "a,b\n" + mark + "1,2\n3,4", true, {"a", "1", "3"}, {false, true, false},
         {"a,b", "1,2", "3,4"}},
        {"twice at the start", mark + mark + "a,b\n", true, {"a"}, {true}, {"a,b"}},
        {"a text that is a later line", mark + "1,2", false, {"1"}, {true}, {"1,2"}},
        {"a later line, no mark", "1,2", false, {"1"}, {false}, {"1,2"}},
        {"a line of a mark alone is blank", "a,b\n" + mark + "\n" + mark + " \r\n1,2\n", true, {"a", "1"},
         {false, false}, {"a,b", "1,2"}},
        {"before a quoted field", "a,b\n" + mark + "\"x,y\",2\n", true, {"a", "x,y"}, {false, true},
         {"a,b", "\"x,y\",2"}},
        {"within a line it is data", "a,b\n1," + mark + "2\n", true, {"a", "1"}, {false, false},
         {"a,b", "1," + mark + "2"}},
        {"inside quotes it is data", "a,b\n\"" + mark + "1\",2\n", true, {"a", mark + "1"}, {false, false},
         {"a,b", "\"" + mark + "1\",2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CsvReader reader(c.text, "t.csv", ',', 1, c.startOfInput);
        CsvRecord r;
        std::vector<std::string> first;
        std::vector<bool> taken;
        std::vector<std::string> texts;
        while (reader.Next(r)) {
            first.emplace_back(r.fields.at(0));
            taken.push_back(r.markTakenOff);
            texts.push_back(c.text.substr(r.begin, r.end - r.begin));
        }
        EXPECT_EQ(first, c.firstFields);
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(texts, c.texts);
    }
}

TEST(Csv, MalformedQuotes)
{
    struct Case {
        const char* text;
        const char* message;
    };
    for (const Case& c : {Case{"a,\"b\nc", "t.csv:1: quoted field is not closed"},
                          Case{"a,\"b\"c\n", "t.csv:1: unexpected text after a closing quote"},
                          Case{"x\na,b\"c\n", "t.csv:2: quote inside an unquoted field"}}) {
        SCOPED_TRACE(c.text);
        try {
            ReadAllRecords(c.text);
            FAIL() << "accepted";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

} // namespace
