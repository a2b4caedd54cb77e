#pragma once

#include "runner/platform/FileIdentity.h"
#include "runner/system/Signals.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

// The files a run writes, and only those. Each is decided on and opened
// before the input is read, so a name that cannot be written fails at once:
// - "-" is standard output; a name for another of the caller's open
//   descriptors (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N) is
//   written through that descriptor the same way, at its offset (appended
//   to where the caller opened it so), never replaced;
// - a regular file, or a name that does not exist yet, is written to a
//   TemporaryFile beside it (unnamed where the system allows) that Commit
//   (or Refresh) renames over it, keeping the existing file's permission
//   bits (and owner, where the process may set it): a failed or killed run
//   leaves the old file as it was. A Growing output takes the old file's
//   place at its first write instead, and grows in place from then on;
// - a symbolic link is followed: its final target is what gets replaced, the
//   link stays;
// - a device or FIFO is opened and written directly; a Unix socket is
//   connected to (a stream socket that listens).
// An output naming the input (a FIFO the input is read from included), or a
// file another output names, is refused, as is an empty name, and standard
// output (or a name for it) when the caller closed it, and a descriptor
// named that is not open, is open for reading only or is the program's own.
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

    enum class Mode {
        Whole,   // all or nothing: the file is replaced once it is complete
        Growing, // a log that a reader follows (tail -F): written in place,
                 // the old file kept until the first bytes come. The stream
                 // must be written whole lines at a time: a line the system
                 // takes only in part is cut off again, so the file always
                 // ends at the end of a line
    };

    // Adds the output `path`, which `option` (such as "-o") named; the stream
    // is valid until the Outputs is destroyed. Throws Error.
    std::ostream& Add(const std::string& option, const std::string& path, Mode mode = Mode::Whole);

    // Flushes every output, then renames each temporary file over its
    // target. Nothing is renamed unless every output was written whole, and
    // a signal that comes meanwhile waits until every one is renamed. A
    // Growing output that was never written leaves the old file as it was.
    void Commit();

    // Whether Rewind can take back what was written to `out`: a Whole output
    // to a file (written aside until Commit), or the null device (which
    // keeps nothing anyway); not standard output, another device, a FIFO or
    // a socket, whose reader may have it already.
    bool Rewindable(const std::ostream& out) const;
    // What was written to the Rewindable `out` so far is thrown away: it
    // starts again empty.
    void Rewind(std::ostream& out);

    // Whether Refresh can show `out` (a Whole output to a file) before the
    // end: not so standard output, a device, a FIFO or a socket.
    bool Refreshable(const std::ostream& out) const;
    // Commits the Whole output `out` alone, now, and starts it again empty
    // in a new temporary file, for its next complete version.
    void Refresh(std::ostream& out);

private:
    struct Entry;
    std::string m_input;
    FileIdentity m_inputIdentity;
    std::vector<std::unique_ptr<Entry>> m_entries;
};

// Whether a write to any output has failed; Commit then says why.
bool WriteFailed();
