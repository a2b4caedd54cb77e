// Fuzzes plugin-host's reading of price files: any bytes, any delimiter.
// Bad input must be refused with an input Error, never a crash; what is
// accepted must be sound, and a record the writer quotes reads back as it was.

#include "runner/input/csv/Csv.h"
#include "runner/text/Error.h"
#include "runner/input/table/PriceTable.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Aborts instead of throwing, so a broken invariant can't be swallowed by the catch blocks below,
// and the fuzzer keeps the input as a crash.
void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// An empty string counts as blank too, since the search then finds nothing. Only spaces and tabs
// are looked past: a field holding a line break is not blank.
bool Blank(std::string_view s)
{
    return s.find_first_not_of(" \t") == std::string_view::npos;
}

} // namespace

// The first byte sets the options and the rest is the file's text. That text goes through three
// separate tests: read whole against read in pieces, soundness of the table, and the quoting round
// trip. An Error ends only the test it arises in; any other exception leaves the function and
// fails the run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const char delimiters[] = {',', ';', '\t', '|'};
    // The low two bits pick the delimiter, and the flags tested below use other bits, so they
    // combine freely. For 0x92, 146 % 4 is 2, a tab; 0x10 and 0x80 are set, so High is named "h"
    // and the symbol is "A".
    const char delimiter = delimiters[data[0] % 4];
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    PriceTableOptions options;
    options.delimiter = delimiter;
    if (data[0] & 0x10)
        options.named[static_cast<std::size_t>(Column::High)] = "h";
    // High and Low by position (a headerless file, or a header), and one
    // symbol of several.
    if (data[0] & 0x40) {
        // Replaces the "h" set above when both bits are on.
        options.named[static_cast<std::size_t>(Column::High)] = "2";
        options.named[static_cast<std::size_t>(Column::Low)] = "3";
    }
    if (data[0] & 0x80)
        options.symbol = "A";

    // Read in pieces, the table (or the error) is one reader's.
    {
        PriceTableOptions one = options;
        one.piecesFrom = SIZE_MAX;
        PriceTableOptions pieces = options;
        pieces.piecesFrom = 0;
        pieces.threads = 1;
        // Gives 2 to 12 pieces, taken from the size so that an input replays the same way: 25
        // bytes give 2 + 3 = 5.
        pieces.pieces = 2 + size % 11;
        // Turns a refusal into an empty result plus its message, so that two outcomes can be
        // compared as values. On success the message stays empty.
        const auto read = [&](const PriceTableOptions& o, std::string& error) -> std::optional<PriceTable> {
            try {
                return ReadPriceTable(std::string(text), "fuzz.csv", o);
            } catch (const Error& e) {
                error = e.what();
                return std::nullopt;
            }
        };
        std::string oneError;
        std::string piecesError;
        const auto a = read(one, oneError);
        const auto b = read(pieces, piecesError);
        // The messages must match word for word, not just the fact of refusal.
        Check(oneError == piecesError && a.has_value() == b.has_value(), "read in pieces, another outcome");
        if (a && b) {
            Check(a->bars.size() == b->bars.size() && a->RowCount() == b->RowCount(), "read in pieces, other sizes");
            // Compares bits, not numbers: a NaN time matches the same NaN, which == would deny.
            // The sizes were checked first, so this can't run past the second table, and the test
            // for empty keeps a null pointer from memcmp.
            Check(a->bars.empty() ||
                      std::memcmp(a->bars.data(), b->bars.data(), a->bars.size() * sizeof(CBarRecord)) == 0,
                  "read in pieces, other bars");
            for (std::size_t r = 0; r < a->RowCount(); ++r)
                Check(a->RowText(r) == b->RowText(r) && a->BarOfRow(r) == b->BarOfRow(r), "read in pieces, other rows");
            Check(a->warnings == b->warnings && a->rowWarnings == b->rowWarnings && a->notes == b->notes &&
                      a->NewestFirst() == b->NewestFirst(),
                  "read in pieces, other warnings");
        }
    }

    try {
        const PriceTable table = ReadPriceTable(std::string(text), "fuzz.csv", options);
        Check(!table.bars.empty(), "a table without bars");
        std::size_t withBars = 0;
        for (std::size_t r = 0; r < table.RowCount(); ++r) {
            const std::uint32_t bar = table.BarOfRow(r);
            Check(bar == PriceTable::kNoBar || bar < table.bars.size(), "a row's bar is not a bar");
            // Counts the rows that own a bar. Rows marked kNoBar are allowed, but the others must
            // number exactly the bars: 5 rows with one kNoBar need 4 bars.
            withBars += bar != PriceTable::kNoBar ? 1u : 0u;
            Check(table.RowText(r).size() <= table.text.size(), "a row outside the text");
        }
        Check(withBars == table.bars.size(), "rows and bars do not map");
        std::size_t covered = 0;
        for (const PriceTable::Series& series : table.series) {
            // Each series must start where the one before ended, so with the total checked after
            // the loop there is no gap or overlap. Counts of 3 and 2 need starts of 0 and 3 and a
            // total of 5 bars.
            Check(series.first == covered, "the series do not follow one another");
            covered += series.count;
            // The second bound keeps a count that is too large from reading past the bars; the
            // total then reports it.
            for (std::size_t i = series.first; i < series.first + series.count && i < table.bars.size(); ++i) {
                const CBarRecord& b = table.bars[i];
                Check(std::isfinite(b.m_high) && std::isfinite(b.m_low) && b.m_high >= b.m_low, "an unsound bar");
                // The first test must come first: it keeps i - 1 from going below zero, and lets
                // time start afresh in each series. Equal times fail as well.
                Check(i == series.first || !table.layout.timed || b.m_dateTime > table.bars[i - 1].m_dateTime,
                      "bars out of time order");
            }
        }
        Check(covered == table.bars.size(), "bars outside every series");
    } catch (const Error& e) {
        Check(e.what()[0] != '\0', "an error without a message");
    }

    // Quoting round trip on whatever records the reader takes.
    try {
        CsvReader reader(text, "fuzz.csv", delimiter);
        CsvRecord record;
        std::string written;
        std::size_t records = 0;
        // The cap bounds the work spent on one input.
        while (reader.Next(record) && records < 64) {
            ++records;
            if (record.fields.size() == 1 && Blank(record.fields[0]))
                continue; // a line with nothing on it is blank, whoever writes it
            written.clear();
            for (std::size_t i = 0; i < record.fields.size(); ++i) {
                // Delimiters go between fields only; one after the last would read back as an
                // extra field.
                if (i > 0)
                    written += delimiter;
                written += CsvQuote(record.fields[i], delimiter);
            }
            written += '\n';
            CsvReader again(written, "again.csv", delimiter);
            CsvRecord back;
            Check(again.Next(back), "a written record does not read back");
            Check(back.Strings() == record.Strings(), "a written record reads back different");
        }
    } catch (const Error&) {
    }
    return 0;
}
