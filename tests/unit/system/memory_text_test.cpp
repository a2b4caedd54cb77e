// What plugin-host says when memory runs out: the phase, the row, and what
// the run would need, each size rounded up to a whole megabyte (an estimate
// rounded down would send the user off with too little).

#include "runner/system/Memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(OutOfMemoryText, PhaseRowAndNeedRoundedUp)
{
    constexpr std::uint64_t kMB = std::uint64_t{1} << 20;
    const std::string live = "; --mode live needs no room for the text (it reads the rows as they come), but it too "
                             "keeps every bar, as the plug-in's history needs: give the run more memory";
    const std::string kept = "; every bar is kept, as the plug-in's history needs: give the run more memory";
    struct Case {
        memory::Phase phase;
        std::size_t total, rows;
        std::uint64_t bytes;
        bool textHeld;
        std::string text;
    };
    for (const Case& c : {
             // 32 MB + 180,000 bytes + 3 MB and a byte: 35.2 MB, told as 36.
             Case{memory::Phase::Computing, 1000, 10, 3 * kMB + 1, true,
                  "out of memory while computing, at row 10 of 1,000; the run would need about 36 MB (32 MB for the "
                  "program, 4 MB for the input's text, 180 bytes a row for its 1,000 rows: their bars, the plug-in's "
                  "series, the stops)" + live},
             // Rows not yet counted: bounded by the input's size, 32 bytes a row.
             Case{memory::Phase::Reading, 0, 5000, 64000000, false,
                  "out of memory while reading, after 5,000 rows; the run would need up to about 376 MB (32 MB for "
                  "the program, 180 bytes a row for up to 2,000,000 rows: their bars, the plug-in's series, the "
                  "stops)" + kept},
             Case{memory::Phase::Writing, 0, 0, 0, false, "out of memory while writing" + kept},
         }) {
        memory::Enter(c.phase, c.total);
        memory::RowsSoFar(c.rows);
        memory::Input(c.bytes, c.textHeld);
        EXPECT_EQ(memory::OutOfMemoryText(), c.text);
    }
}

} // namespace
