#pragma once

#include "runner/input/rows/RowRules.h"
#include "runner/input/table/PriceTable.h"
#include "host/ZelBaseData.h"

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Progress;

// The first line start at or past `from` (a position past the text's first
// byte), or the text's size.
std::size_t LineStartFrom(std::string_view text, std::size_t from);


// The rows of one series, read in pieces on several threads, each piece
// with a reader of its own into its own part of the table's rows and bars,
// then joined: the same rows, bars, warnings and time order as one reader
// gives. Where that is not sure (any error, a time step the join refuses, a
// time form the pieces may have read otherwise), nothing is kept, and the
// caller reads the rows with one reader, whose errors are then the ones told.
class PiecewiseRead {
public:
    struct Result {
        std::vector<CBarRecord> bars;
        TimeOrder order;
        MissingRows missing;
        std::size_t count = 0; // pieces
        PriceDigits digits;
    };

    // The rows from `start` (a line start, line `line`) to the end of
    // `t.text`; false when they are to be read with one reader.
    static bool Read(PriceTable& t, std::size_t start, std::size_t line, const PriceTableOptions& options,
                     Progress* progress, Result& result);

private:
    struct Piece {
        std::size_t begin = 0; // in the text, a line start
        std::size_t end = 0;
        std::size_t lines = 0; // line ends in it
        std::size_t line = 0;  // of its first line
        std::size_t base = 0;  // its room in the rows and bars
        std::size_t rows = 0;
        std::size_t bars = 0;
        std::vector<std::string> warnings;
        MissingRows missing;
        TimeOrder order;
        // Its first and last timed rows, for the order across the joins.
        std::size_t timed = 0;
        PriceRow first;
        std::string firstText;
        std::size_t firstLine = 0;
        PriceRow last;
        std::size_t lastLine = 0;
        // The time forms its reader took (see BarTimeReader::FirstForm).
        std::optional<std::size_t> firstForm;
        std::size_t lastForm = 0;
        PriceDigits digits;
    };

    // Throws as one reader would; stops early, its result unused, once
    // another piece has failed.
    template <class Count>
    static void ReadPiece(PriceTable& t, Piece& p, const PriceTableOptions& options, std::vector<CBarRecord>& bars,
                          const std::atomic<bool>& failed, const Count& count);

    // Each piece's rows and bars moved up behind the last piece's, its bar
    // numbers counted on from there; the time order checked across each
    // join as one reader checks it. False where the pieces do not make what
    // one reader makes.
    static bool Join(PriceTable& t, std::vector<Piece>& pieces, unsigned threads, Result& result);
    // Each piece's reader took its first time by the form one reader would
    // have tried first there.
    static bool SameForms(const std::vector<Piece>& pieces);
    // The time order across the joins, into `order`; false where it breaks.
    static bool OrderAcross(const PriceTable& t, const std::vector<Piece>& pieces, TimeOrder& order);
    static void MoveUp(PriceTable& t, const std::vector<Piece>& pieces, unsigned threads, Result& result);

    // The text from `start` cut in about `wanted` pieces at line starts.
    static std::vector<Piece> Cut(std::string_view text, std::size_t start, std::size_t wanted);
    // Each piece's lines, first line (from `line`) and room in the rows; the
    // rows' room, or 0 where a quote leaves the text to one reader.
    static std::size_t CountLines(std::string_view text, std::vector<Piece>& pieces, std::size_t line,
                                  unsigned threads);
    static void MakeRoom(PriceTable& t, std::size_t room, std::size_t pieces, unsigned threads, Result& result);
};
