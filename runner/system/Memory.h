#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Running out of memory, told as such. A failed allocation anywhere in the
// process, the plug-in's call included (on Linux it shares the C++ run
// time's operator new, and so its new-handler), is counted; the plug-in
// stops its call on it rather than throw, so plugin-host asks here whether
// a stop it sees came of it. The run says what it is doing as it goes, so
// that the message can name the phase and the rows so far.
namespace memory {

enum class Phase { Reading, Computing, Writing, Charting };

// From here on, every failed allocation is counted (then std::bad_alloc is
// thrown, as without a handler).
void WatchAllocations();
// How many allocations have failed since WatchAllocations: a call that
// stopped short while the count grew ran out of memory.
std::uint64_t Failures();

// What the run does now: `rows` of `total` (0: not yet known) done, on an
// input of `inputBytes` whose text the run holds whole when `textHeld`
// (relaxed stores: a word now and then, never a row's cost).
void Enter(Phase phase, std::size_t total = 0);
void RowsSoFar(std::size_t rows);
void Input(std::uint64_t inputBytes, bool textHeld);

// The estimate of what a run needs: the program itself (its libraries, its
// stacks), the input's text where it is held whole, and a row's share: its
// bar (48 bytes), the plug-in's five series of the study (40, with their
// slack), the stops and their marks (9), the checkouts and the table's own.
// Measured as address space (what `prlimit --as` limits): 2,000,000 rows of
// 48 bytes of text run in batch in 450 MB on one core, and not in 420.
inline constexpr std::size_t kProgramBytes = std::size_t{32} << 20;
inline constexpr std::size_t kBytesPerRow = 180;

// "out of memory while computing, at row 0 of 2,000,000: ..." with the
// estimate of what the run would need.
std::string OutOfMemoryText();

} // namespace memory
