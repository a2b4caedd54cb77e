#pragma once

#include "runner/FileIdentity.h"
#include "runner/Signals.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

// The files a run writes, and only those. Each is decided on and opened
// before the input is read, so a name that cannot be written fails at once:
// - "-" is standard output;
// - a regular file, or a name that does not exist yet, is written to a
//   TemporaryFile beside it (unnamed where the system allows) that Commit
//   renames over it, keeping the existing file's permission bits (and owner,
//   where the process may set it): a failed or killed run leaves the old
//   file as it was;
// - a symbolic link is followed: its final target is what gets replaced, the
//   link stays;
// - a device or FIFO is opened and written directly; a Unix socket is
//   connected to (a stream socket that listens).
// An output naming the input (a FIFO the input is read from included), or a
// file another output names, is refused, as is an empty name, and standard
// output (or a name for it) when the caller closed it.
// Every failure names the path and the system's reason; a reader that went
// away (EPIPE) is an Error of kind ReaderGone.
class Outputs {
public:
    // `input` is the input's name as given ("-": standard input), for the
    // same-file check.
    explicit Outputs(const std::string& input);
    ~Outputs(); // removes every temporary file not committed
    Outputs(const Outputs&) = delete;
    Outputs& operator=(const Outputs&) = delete;

    // Adds the output `path`, which `option` (such as "-o") named; the stream
    // is valid until the Outputs is destroyed. Throws Error.
    std::ostream& Add(const std::string& option, const std::string& path);

    // Flushes every output, then renames each temporary file over its
    // target. Nothing is renamed unless every output was written whole, and
    // a signal that comes meanwhile waits until every one is renamed.
    void Commit();

private:
    struct Entry;
    std::string m_input;
    FileIdentity m_inputIdentity;
    std::vector<std::unique_ptr<Entry>> m_entries;
};

// Whether a write to any output has failed; Commit then says why.
bool WriteFailed();
