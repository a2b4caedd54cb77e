#pragma once

#include <string>

// Standard input, output and error as the caller left them. A descriptor
// the caller closed (0, 1 or 2) would be the first one the next open()
// returns, so an output file could end up written as standard output, or
// a warning land inside it. GuardStandardStreams, called first thing,
// holds each closed one open on the null device (reads end at once,
// writes vanish) and remembers that it was closed.
void GuardStandardStreams();

// Standard input and output carry bytes as they are (on Windows they would
// turn line ends into CR LF and back).
void UseBinaryStandardStreams();

// Whether standard error is a terminal (a person watches it).
bool StandardErrorIsTerminal();

// Whether standard stream `fd` (0, 1 or 2) was closed when the program
// started.
bool StandardStreamClosed(int fd);

// The standard stream (0, 1 or 2) that `path` names through a link such
// as /dev/stdout, /dev/fd/1 or /proc/self/fd/1, when that stream was
// closed; -1 otherwise.
int ClosedStandardStreamNamed(const std::string& path);

// "standard input", "standard output", "standard error".
const char* StandardStreamName(int fd);
