// A price file read in pieces on several threads gives the table one reader
// gives: the same bars bit for bit, rows, warnings and notes, and the same
// error, for every shape of file, wherever the pieces are cut. And a live
// run's reader, on the same row path, finds the same rows, bars, warnings
// and errors, but where live reads otherwise by design.

#include "runner/input/live/LiveReader.h"
#include "runner/input/table/PriceTable.h"
#include "runner/platform/Descriptor.h"
#include "runner/system/Cores.h"
#include "runner/text/Error.h"

#include "tests/support/SharedData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>

namespace fs = std::filesystem;

namespace {

// What reading gave: the table, or the error.
struct Outcome {
    std::optional<PriceTable> table;
    std::string error;
    int exitCode = 0;
};

Outcome Read(const std::string& text, PriceTableOptions options)
{
    Outcome o;
    try {
        o.table = ReadPriceTable(text, "t.csv", options);
    } catch (const Error& e) {
        o.error = e.what();
        o.exitCode = e.ExitCode();
    }
    return o;
}

PriceTableOptions OneReader(PriceTableOptions options)
{
    options.piecesFrom = std::numeric_limits<std::size_t>::max();
    return options;
}

PriceTableOptions InPieces(PriceTableOptions options, std::size_t pieces, unsigned threads)
{
    options.piecesFrom = 0;
    options.pieces = pieces;
    options.threads = threads;
    return options;
}

bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameBar(const CBarRecord& x, const CBarRecord& y)
{
    return SameBits(x.m_dateTime, y.m_dateTime) && SameBits(x.m_open, y.m_open) && SameBits(x.m_high, y.m_high) &&
           SameBits(x.m_low, y.m_low) && SameBits(x.m_close, y.m_close) && SameBits(x.m_volume, y.m_volume);
}

void ExpectSameLayout(const PriceLayout& a, const PriceLayout& b)
{
    EXPECT_EQ(a.header, b.header);
    EXPECT_EQ(a.columns, b.columns);
    EXPECT_EQ(a.delimiter, b.delimiter);
    EXPECT_EQ(a.timed, b.timed);
    EXPECT_EQ(a.headerRows, b.headerRows);
    EXPECT_EQ(a.lineEnd, b.lineEnd);
    EXPECT_EQ(a.byteOrderMark, b.byteOrderMark);
    EXPECT_EQ(a.notes, b.notes);
    EXPECT_EQ(a.linesBefore, b.linesBefore);
}

void ExpectSameTable(const PriceTable& a, const PriceTable& b)
{
    EXPECT_EQ(std::string_view(a.text), std::string_view(b.text));
    ExpectSameLayout(a.layout, b.layout);
    EXPECT_EQ(a.NewestFirst(), b.NewestFirst());
    EXPECT_EQ(a.warnings, b.warnings);
    EXPECT_EQ(a.rowWarnings, b.rowWarnings);
    EXPECT_EQ(a.notes, b.notes);
    ASSERT_EQ(a.series.size(), b.series.size());
    for (std::size_t s = 0; s < a.series.size(); ++s) {
        EXPECT_EQ(a.series[s].symbol, b.series[s].symbol);
        EXPECT_EQ(a.series[s].first, b.series[s].first);
        EXPECT_EQ(a.series[s].count, b.series[s].count);
        EXPECT_EQ(a.series[s].newestFirst, b.series[s].newestFirst);
    }
    ASSERT_EQ(a.bars.size(), b.bars.size());
    for (std::size_t i = 0; i < a.bars.size(); ++i)
        ASSERT_TRUE(SameBar(a.bars[i], b.bars[i])) << "bar " << i;
    EXPECT_EQ(a.linesAfter, b.linesAfter);
    ASSERT_EQ(a.RowCount(), b.RowCount());
    for (std::size_t r = 0; r < a.RowCount(); ++r) {
        ASSERT_EQ(a.RowText(r), b.RowText(r)) << "row " << r;
        ASSERT_EQ(a.BarOfRow(r), b.BarOfRow(r)) << "row " << r;
    }
}

enum class Expect {
    Pieces, // reads cleanly: read in pieces for every cut
    Same,   // an error, or a shape left to one reader: the same outcome
};

// Reads `text` with one reader, then in 2, 3, ... pieces, up to one a line
// and past it (so that a cut falls on every line start, blank lines and
// boundaries of errors among them), on one thread and on several: each time
// the outcome must be one reader's.
void ExpectSameEveryCut(const std::string& text, const PriceTableOptions& options, Expect expect)
{
    const Outcome one = Read(text, OneReader(options));
    ASSERT_TRUE(!one.table || one.table->pieces == 1);
    if (expect == Expect::Pieces) {
        ASSERT_TRUE(one.table) << one.error;
    }
    std::size_t lines = 1;
    for (char c : text)
        lines += c == '\n' || c == '\r' ? 1 : 0;
    for (std::size_t pieces = 2; pieces <= lines + 2; ++pieces) {
        for (unsigned threads : {1u, 3u}) {
            SCOPED_TRACE("pieces " + std::to_string(pieces) + ", threads " + std::to_string(threads));
            const Outcome many = Read(text, InPieces(options, pieces, threads));
            ASSERT_EQ(many.error, one.error);
            ASSERT_EQ(many.exitCode, one.exitCode);
            if (!one.table)
                continue;
            ASSERT_TRUE(many.table);
            if (expect == Expect::Pieces) {
                EXPECT_GT(many.table->pieces, 1u);
            }
            ExpectSameTable(*many.table, *one.table);
        }
    }
}

struct Rows {
    std::string header = "Date,Open,High,Low,Close,Volume";
    std::size_t count = 30;
    std::string lineEnd = "\n";
    bool finalLineEnd = true;
    // The row text of row i (0-based), or nothing for the usual one.
    std::function<std::optional<std::string>(std::size_t)> special = {};
};

// A minute bar's time, from 2000-01-01 00:00 on (months of 28 days), and
// its prices: "2000-01-01 00:07", "100.50,101.25,100.00,100.75".
std::string Time(std::size_t i)
{
    const std::size_t day = i / 1440;
    char time[32];
    std::snprintf(time, sizeof time, "%04zu-%02zu-%02zu %02zu:%02zu", 2000 + day / 336, 1 + day % 336 / 28,
                  1 + day % 28, i % 1440 / 60, i % 60);
    return time;
}

std::string Prices(std::size_t i)
{
    char prices[64];
    const double low = 100.0 + static_cast<double>((i * 37) % 23) * 0.25;
    std::snprintf(prices, sizeof prices, "%.2f,%.2f,%.2f,%.2f", low + 0.5, low + 1.25, low, low + 0.75);
    return prices;
}

// "2000-01-01 00:07,100.50,101.25,100.00,100.75,1007".
std::string UsualRow(std::size_t i)
{
    return Time(i) + "," + Prices(i) + "," + std::to_string(1000 + i);
}

std::string Make(const Rows& r)
{
    std::string text = r.header.empty() ? std::string() : r.header + r.lineEnd;
    for (std::size_t i = 0; i < r.count; ++i) {
        const auto special = r.special ? r.special(i) : std::nullopt;
        text += special ? *special : UsualRow(i);
        if (i + 1 < r.count || r.finalLineEnd)
            text += r.lineEnd;
    }
    return text;
}

std::string Utf16(const std::string& ascii)
{
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// Each row's prices written with a decimal comma and ';' between fields.
std::string Semicolons(std::string text, bool decimalComma)
{
    for (char& c : text) {
        if (c == ',')
            c = ';';
        else if (c == '.' && decimalComma)
            c = ',';
    }
    return text;
}

struct Shape {
    const char* name;
    std::string text;
    PriceTableOptions options;
    Expect expect;
};

std::vector<Shape> Shapes()
{
    std::vector<Shape> shapes;
    const auto add = [&](const char* name, std::string text, Expect expect = Expect::Pieces,
                         PriceTableOptions options = {}) {
        shapes.push_back({name, std::move(text), std::move(options), expect});
    };
    const auto at = [](std::size_t n, std::string row) {
        return [n, row](std::size_t i) { return i == n ? std::optional<std::string>(row) : std::nullopt; };
    };

    add("LF", Make({}));
    add("CRLF", Make({.lineEnd = "\r\n"}));
    add("CR only", Make({.lineEnd = "\r"}));
    add("no line end at the end", Make({.finalLineEnd = false}));
    add("CRLF, none at the end", Make({.lineEnd = "\r\n", .finalLineEnd = false}));
    add("byte-order mark", "\xEF\xBB\xBF" + Make({}));
    // The mark on a line of its own (blank but for it), before a line that
    // is not of the table, or on a header after blank lines (a joined
    // file's, taken off).
    add("a byte-order mark, then a blank line", "\xEF\xBB\xBF \n" + Make({}));
    add("a byte-order mark before a line before the header", "\xEF\xBB\xBFPrices as of 2024-01-31\n" + Make({}));
    add("blank lines, then a byte-order mark on the header", "\n\n\xEF\xBB\xBF" + Make({}));
    add("UTF-16", Utf16(Make({.lineEnd = "\r\n"})));
    // Blank lines (spaces and tabs too), one after another and at the end,
    // and lines of each end after one another.
    add("blank lines", Make({.special = [](std::size_t i) {
            return i % 5 == 2 ? std::optional<std::string>(UsualRow(i) + "\n\n \t\n") : std::nullopt;
        }}) + "\n\n");
    add("mixed line ends", Make({.special = [](std::size_t i) {
            return i % 3 == 1 ? std::optional<std::string>(UsualRow(i) + "\r") : i % 3 == 2
                                                                                    ? std::optional<std::string>(UsualRow(i) + "\r\n")
                                                                                    : std::nullopt;
        }}));
    add("rows without prices", Make({.special = [](std::size_t i) {
            return i % 4 == 1 ? std::optional<std::string>(UsualRow(i).substr(0, 16) + ",,,null,,7") : std::nullopt;
        }}));
    // An Open above the High: a warning for each, more than are shown.
    add("more than 20 row warnings", Make({.special = [](std::size_t i) {
            return i % 3 == 0 ? std::optional<std::string>(UsualRow(i).substr(0, 16) + ",999,101,100,100.5,1")
                              : std::nullopt;
        }}) );
    {
        std::string newest = "Date,High,Low\n";
        for (std::size_t i = 0; i < 30; ++i)
            newest += "2024-03-" + std::string(30 - i < 10 ? "0" : "") + std::to_string(30 - i) + "," +
                      std::to_string(102 + i % 3) + "," + std::to_string(100 - i % 2) + "\n";
        add("newest first", newest);
    }
    add("untimed", Make({.header = "Open,High,Low,Close", .special = [](std::size_t i) {
            return std::optional<std::string>(Prices(i));
        }}));
    // Times in a column of no role's name: taken in file order, with a
    // warning that says how to take the times.
    add("a time column by another name", Make({.header = "Day,Open,High,Low,Close,Volume"}));
    add("semicolons", Semicolons(Make({}), false));
    PriceTableOptions comma;
    comma.decimalComma = true;
    add("decimal commas", Semicolons(Make({}), true), Expect::Pieces, comma);
    add("no header row", Make({.header = ""}));
    PriceTableOptions named;
    named.header = {"Date", "Open", "High", "Low", "Close", "Volume"};
    add("--header", Make({.header = ""}), Expect::Pieces, named);
    add("date and time columns", Make({.header = "Date,Time,Open,High,Low,Close,Volume", .special = [](std::size_t i) {
            std::string row = UsualRow(i);
            row[10] = ',';
            return std::optional<std::string>(row);
        }}));
    // US dates, read by the list of forms, which a piece's reader tries
    // from the first; after one with a time, one reader tries that form
    // first, so a piece that starts with a date alone is left to it.
    add("US dates", Make({.header = "Date,High,Low", .special = [](std::size_t i) {
            return std::optional<std::string>("1/" + std::to_string(i + 1) + "/2024 16:00,101,100");
        }}));
    add("US dates, with and without times", Make({.header = "Date,High,Low", .special = [](std::size_t i) {
            const std::string day = "1/" + std::to_string(i + 1) + "/2024";
            return std::optional<std::string>(day + (i % 4 == 3 ? " 16:00" : "") + ",101,100");
        }}), Expect::Same);
    add("epoch seconds", Make({.header = "t,High,Low", .special = [](std::size_t i) {
            return std::optional<std::string>(std::to_string(946684800 + 60 * i) + ",101.5,100");
        }}));
    PriceTableOptions format;
    format.dateFormat = "%d.%m.%Y %H:%M";
    add("--date-format", Make({.special = [](std::size_t i) {
            return std::optional<std::string>("01.01.2000 " + UsualRow(i).substr(11));
        }}), Expect::Pieces, format);
    add("yfinance header", Make({.header = "Price,Close,High,Low,Open,Volume\nTicker,SPY,SPY,SPY,SPY,SPY\nDate,,,,,"}));

    // Shapes left to one reader.
    add("quoted fields", Make({.special = at(20, "\"" + Time(20) + "\",100.5,101.5,100,100.5,1")}), Expect::Same);
    add("a quoted line break", Make({.special = at(20, Time(20) + ",100.5,101.5,100,100.5,\"1\n2\"")}),
        Expect::Same);
    add("a byte-order mark starting a row", Make({.special = at(12, "\xEF\xBB\xBF" + UsualRow(12))}), Expect::Same);
    add("a symbol column", "Symbol," + Make({.header = "Date,High,Low", .special = [](std::size_t i) {
            return std::optional<std::string>((i % 2 ? "A," : "B,") + UsualRow(i / 2).substr(0, 16) + ",101,100");
        }}), Expect::Same);

    // Errors, early and late; the first in the file is the one told.
    add("an error in the last row", Make({.special = at(29, UsualRow(29).substr(0, 16) + ",1,2,x,1,1")}), Expect::Same);
    add("an error in the first row", Make({.special = at(0, UsualRow(0).substr(0, 16) + ",1,2,x,1,1")}), Expect::Same);
    add("too few fields late", Make({.special = at(25, Time(25) + ",1,2")}), Expect::Same);
    add("a time step back", Make({.special = at(17, UsualRow(3))}), Expect::Same);
    add("a repeated time", Make({.special = at(17, UsualRow(16))}), Expect::Same);
    add("a time step back, then a bad number", Make({.special = [](std::size_t i) {
            return i == 8    ? std::optional<std::string>(UsualRow(2))
                   : i == 25 ? std::optional<std::string>(UsualRow(25).substr(0, 16) + ",1,2,x,1,1")
                             : std::nullopt;
        }}), Expect::Same);
    add("a bad number, then a time step back", Make({.special = [](std::size_t i) {
            return i == 8    ? std::optional<std::string>(UsualRow(8).substr(0, 16) + ",1,2,x,1,1")
                   : i == 25 ? std::optional<std::string>(UsualRow(2))
                             : std::nullopt;
        }}), Expect::Same);
    // Newest first, then one step the other way.
    {
        std::string turn = "Date,High,Low\n";
        for (int day : {28, 27, 26, 25, 24, 23, 22, 21, 20, 21, 19, 18})
            turn += "2024-03-" + std::to_string(day) + ",101,100\n";
        add("newest first, then a step later", turn, Expect::Same);
    }
    add("only rows without prices", Make({.count = 6, .special = [](std::size_t i) {
            return std::optional<std::string>(UsualRow(i).substr(0, 16) + ",,,,,");
        }}), Expect::Same);
    add("only blank lines after the header", "Date,High,Low\n\n\n  \n\n", Expect::Same);
    // Lines around the table: a spreadsheet's sep= line, lines before the
    // header, lines after the rows (left to one reader).
    add("a sep= line", "sep=,\n" + Make({}));
    add("a sep= line of ';' after a byte-order mark, CRLF",
        "\xEF\xBB\xBFsep=;\r\n" + Semicolons(Make({.lineEnd = "\r\n"}), false));
    add("lines before the header", "Symbol: AAPL\n\nPrices as of 2024-01-31, unadjusted\n" + Make({}));
    add("a line before a header of ';'", "Data provided by Example, Inc.\n" + Semicolons(Make({}), true),
        Expect::Pieces, comma);
    PriceTableOptions skipOne;
    skipOne.skipLines = 1;
    add("--skip-lines", "Exported,by,a,tool,of,ours\n" + Make({}), Expect::Pieces, skipOne);
    add("lines after the rows", Make({}) + "Downloaded from example.com\n\nTotal,,,,,45000\n\n", Expect::Same);
    add("a line that is not a row, then rows", Make({.special = at(20, "Dividend 0.24")}), Expect::Same);
    return shapes;
}

TEST(PriceTablePieces, EveryShapeReadsAsOneReaderReadsIt)
{
    for (const Shape& shape : Shapes()) {
        SCOPED_TRACE(shape.name);
        ExpectSameEveryCut(shape.text, shape.options, shape.expect);
    }
}

// What the live reader handed over.
struct LiveRecord : LiveSink {
    struct Row {
        RowOutcome outcome;
        std::string text;
        CBarRecord bar;
    };
    PriceLayout layout;
    std::vector<std::string> warnings;
    std::vector<std::string> notes;
    std::vector<Row> rows;
    std::vector<std::string> after; // the lines after the rows
    std::string error;

    void Layout(const PriceLayout& l) override { layout = l; }
    void Warning(const std::string& m) override { warnings.push_back(m); }
    void StreamWarning(const std::string& m) override { warnings.push_back(m); }
    void Note(const std::string& m) override { notes.push_back(m); }
    void Row(RowOutcome outcome, std::string_view text, std::size_t, const CBarRecord* bar) override
    {
        if (outcome == RowOutcome::After)
            after.emplace_back(text);
        else
            rows.push_back({outcome, std::string(text), bar != nullptr ? *bar : CBarRecord{}});
    }
    std::chrono::milliseconds BeforeRead(bool) override { return {}; }
    void RowsEnd() override {}
    bool Stops() override { return false; }
};

LiveRecord ReadLiveText(const std::string& text, const PriceTableOptions& options)
{
    const fs::path path =
        fs::temp_directory_path() / ("price-table-live-" + std::to_string(std::random_device()()) + ".csv");
    std::ofstream(path, std::ios::binary) << text;
    LiveRecord record;
    const int fd = descriptor::Open(path.string(), O_RDONLY);
    EXPECT_GE(fd, 0);
    try {
        ReadLive(LiveInput{fd, "t.csv", false, [] { return false; }, ""}, options, record);
    } catch (const Error& e) {
        record.error = e.what();
    }
    descriptor::Close(fd);
    fs::remove(path);
    return record;
}

// The warnings a batch run tells of a table, in any order: the rows' (as
// many as are shown, then how many more) and the whole file's.
std::vector<std::string> BatchWarnings(const PriceTable& t)
{
    std::vector<std::string> all(t.rowWarnings.begin(),
                                 t.rowWarnings.begin() + static_cast<std::ptrdiff_t>(
                                                             std::min(t.rowWarnings.size(), kMaxRowWarnings)));
    if (t.rowWarnings.size() > kMaxRowWarnings)
        all.push_back("t.csv: " + std::to_string(t.rowWarnings.size() - kMaxRowWarnings) + " more such rows");
    all.insert(all.end(), t.warnings.begin(), t.warnings.end());
    std::sort(all.begin(), all.end());
    return all;
}

// Every shape through the third sink of the row path, live's: the rows and
// bars batch's one reader finds, its warnings, notes and layout, or its
// error (UTF-16 too, turned into UTF-8 as it streams). Live differs where
// it must: it reads oldest first alone, one symbol, takes a repeated time
// as an update of the bar, and tells dates that read two ways as they come.
TEST(PriceTablePieces, EveryShapeReadsLiveAsBatchReadsIt)
{
    struct Differs {
        const char* shape;
        const char* liveError; // nothing: live reads every row
    };
    const Differs differs[] = {
        {"newest first", "rows that run newest first can only be read whole: use --mode batch"},
        {"newest first, then a step later", "rows that run newest first can only be read whole: use --mode batch"},
        {"a symbol column", "live mode follows one symbol"},
        {"a repeated time", nullptr},
    };
    for (const Shape& shape : Shapes()) {
        SCOPED_TRACE(shape.name);
        const Outcome batch = Read(shape.text, OneReader(shape.options));
        const LiveRecord live = ReadLiveText(shape.text, shape.options);
        const auto differ = std::find_if(std::begin(differs), std::end(differs),
                                         [&](const Differs& d) { return std::string(d.shape) == shape.name; });
        if (differ != std::end(differs)) {
            if (differ->liveError != nullptr) {
                EXPECT_NE(live.error.find(differ->liveError), std::string::npos) << live.error;
            } else {
                EXPECT_EQ(live.error, "");
                ASSERT_EQ(live.rows.size(), 30u);
                // The repeated row is the bar before it again: an update.
                if (std::string(shape.name) == "a repeated time") {
                    EXPECT_EQ(live.rows[17].outcome, RowOutcome::Revision);
                    EXPECT_EQ(live.rows[16].outcome, RowOutcome::Bar);
                }
            }
            continue;
        }
        ASSERT_EQ(live.error, batch.error);
        if (!batch.table)
            continue;
        const PriceTable& t = *batch.table;
        ASSERT_EQ(live.rows.size(), t.RowCount());
        for (std::size_t r = 0; r < t.RowCount(); ++r) {
            SCOPED_TRACE("row " + std::to_string(r));
            ASSERT_EQ(live.rows[r].text, t.RowText(r));
            ASSERT_EQ(live.rows[r].outcome == RowOutcome::NoPrices, t.BarOfRow(r) == PriceTable::kNoBar);
            ASSERT_NE(live.rows[r].outcome, RowOutcome::Revision);
            if (t.BarOfRow(r) == PriceTable::kNoBar)
                continue;
            ASSERT_TRUE(SameBar(live.rows[r].bar, t.bars[t.BarOfRow(r)]));
        }
        std::vector<std::string> warnings = live.warnings;
        std::sort(warnings.begin(), warnings.end());
        EXPECT_EQ(warnings, BatchWarnings(t));
        // Live tells day and month from the dates as they come: where the
        // first read both ways, it says which reading it takes before a
        // later date tells; batch has seen the whole column.
        std::vector<std::string> notes = live.notes;
        std::erase_if(notes, [](const std::string& n) {
            return n.find("and no date before it tells which") != std::string::npos;
        });
        EXPECT_EQ(notes, t.notes);
        EXPECT_EQ(live.after, t.linesAfter);
        ExpectSameLayout(live.layout, t.layout);
    }
}

// The outcomes the table above only compares, told as one reader tells
// them: the first error in the file, by its line.
TEST(PriceTablePieces, TheFirstErrorInTheFileIsTheOneTold)
{
    struct Case {
        const char* name;
        std::string text;
        const char* error;
    };
    const auto rows = [](std::size_t n, std::string row) {
        return Make({.special = [n, row](std::size_t i) {
            return i == n ? std::optional<std::string>(row) : std::nullopt;
        }});
    };
    std::string stepThenNumber = Make({.special = [](std::size_t i) {
        return i == 8 ? std::optional<std::string>(UsualRow(2))
                      : i == 25 ? std::optional<std::string>(UsualRow(25).substr(0, 16) + ",1,2,x,1,1") : std::nullopt;
    }});
    for (const Case& c : {Case{"step back", stepThenNumber,
                               "t.csv:10: the time '2000-01-01 00:02' is earlier than '2000-01-01 00:07' on line 9; "
                               "the rows must run in time order"},
                          Case{"repeat", rows(17, UsualRow(16)),
                               "t.csv:19: the time '2000-01-01 00:16' repeats that of line 18; each row must be a bar "
                               "of its own time"},
                          Case{"late", rows(29, UsualRow(29).substr(0, 16) + ",1,2,x,1,1"),
                               "t.csv:31: Low 'x' is not a number"}}) {
        SCOPED_TRACE(c.name);
        for (std::size_t pieces : {2u, 3u, 7u, 31u}) {
            const Outcome o = Read(c.text, InPieces({}, pieces, 3));
            EXPECT_EQ(o.error, c.error);
        }
    }
}

// Warnings and the rows they name, counted across the pieces' lines: each
// line of the file, blank or not, counted once, whatever its line end.
TEST(PriceTablePieces, RowWarningsNameTheirLines)
{
    const std::string text = "Date,Open,High,Low,Close\r\n\r\n2024-01-02,5,2,1,1.5\r2024-01-03,1.5,2,1,1.5\n\n"
                             "2024-01-04,,,,\r\n2024-01-05,1.5,2,1,9\n";
    for (std::size_t pieces : {2u, 3u, 4u, 5u, 6u, 7u}) {
        SCOPED_TRACE(pieces);
        const Outcome o = Read(text, InPieces({}, pieces, 2));
        ASSERT_TRUE(o.table) << o.error;
        EXPECT_GT(o.table->pieces, 1u);
        EXPECT_EQ(o.table->rowWarnings,
                  (std::vector<std::string>{
                      "t.csv:3: Open 5 lies outside High-Low 1..2 (the study reads only High and Low)",
                      "t.csv:7: Close 9 lies outside High-Low 1..2 (the study reads only High and Low)"}));
        ASSERT_EQ(o.table->warnings.size(), 1u);
        EXPECT_EQ(o.table->warnings[0].rfind("t.csv:6: 1 row has no prices", 0), 0u) << o.table->warnings[0];
        EXPECT_EQ(o.table->BarOfRow(2), PriceTable::kNoBar);
        EXPECT_EQ(o.table->BarOfRow(3), 2u);
    }
}

// The real price files, cut into pieces of a few rows and of many.
TEST(PriceTablePieces, RealPriceFiles)
{
    SAR_SHARED_DATA_OR_SKIP(data);
    for (const char* name : {"aapl-2015-2017.csv", "aapl-2007-2009-undated-candlestick.csv",
                             "sp500-index-1min-2019-11-05_08.csv", "spy-daily-2007-12-31_2017-12-29.csv"}) {
        SCOPED_TRACE(name);
        std::ifstream in(data / name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        ASSERT_FALSE(text.str().empty());
        const Outcome one = Read(text.str(), OneReader({}));
        ASSERT_TRUE(one.table) << one.error;
        for (std::size_t pieces : {2u, 5u, 8u, 64u, 500u}) {
            SCOPED_TRACE(pieces);
            const Outcome many = Read(text.str(), InPieces({}, pieces, 4));
            ASSERT_TRUE(many.table) << many.error;
            EXPECT_GT(many.table->pieces, 1u);
            ExpectSameTable(*many.table, *one.table);
        }
    }
}

// Left to itself, a text past the threshold is read in pieces where the
// process may use more than one core, and reads as one reader reads it.
TEST(PriceTablePieces, ALargeTextIsReadInPiecesByDefault)
{
    const std::string text = Make({.count = 120000});
    ASSERT_GT(text.size(), PriceTableOptions{}.piecesFrom);
    const Outcome one = Read(text, OneReader({}));
    const Outcome left = Read(text, {});
    ASSERT_TRUE(one.table && left.table);
    ExpectSameTable(*left.table, *one.table);
    EXPECT_EQ(one.table->bars.size(), 120000u);
    if (UsableCores() > 1) {
        EXPECT_GT(left.table->pieces, 1u);
    } else {
        EXPECT_EQ(left.table->pieces, 1u);
    }
}

} // namespace
