#pragma once

#include "runner/platform/Descriptor.h"
#include "runner/program/options/Options.h"
#include "runner/system/files/PageText.h"

#include <cstddef>
#include <string>

// How messages name the input.
std::string SourceName(const Options& o);

// The input opened, and what the system and its first bytes tell of it,
// asked once.
struct InputFile {
    FileDescriptor fd = FileDescriptor::Borrowed(0);
    bool regular = false; // a regular file: its size is known
    long long size = 0;
    // Its first bytes (up to 8), read without moving the descriptor's offset;
    // empty where they cannot be (a pipe, a terminal, Windows).
    std::string head;
    // The first bytes are those of a compressed format (InputBytes decodes
    // it as it reads).
    bool Compressed() const;
};

// The input opened for reading: standard input (borrowed) for "-".
// Whatever keeps it from being read is an input error (exit 2), the same in
// batch and live.
InputFile OpenInput(const std::string& path, const std::string& source);

// The whole input (decompressed), with the system's reason when it cannot
// be read. A plain file is read into pages of the program's own, which the
// writer can give back as it goes: the file can fill them again.
PageText ReadInput(const Options& o);

// Room for the bars to come from the input open on `fd`, so that a tick
// never waits while the whole history is copied to grow: as many as a
// file's size allows (rows of prices are rarely shorter than 32 bytes), a
// million from a feed (48 MB of address space, touched only as bars come;
// past that the bars grow by a quarter at a time).
std::size_t ExpectedBars(const InputFile& input);
