#pragma once

#include "runner/platform/Descriptor.h"

#include <string>

// A file written beside its target that takes the target's place only once
// it is complete.
// - On Linux, where the file system allows it, the file has no name while it
//   is written (open with O_TMPFILE): a process ended by any means, SIGKILL
//   and a crash included, leaves nothing. Name() links it into the folder
//   under a temporary name just before Replace renames it over the target
//   (a link cannot replace a file).
// - Elsewhere, and where the file system refuses O_TMPFILE, it is a named
//   file, `<target>.tmp-<16 random hex digits>`, created exclusively under a
//   fresh name (so a stale one from a killed run never blocks a later one)
//   and removed by the destructor and on every handled signal (Signals.h).
class TemporaryFile {
public:
    // `shown` is the name the user gave, for messages. Throws Failure; a
    // folder that refuses a new file is named as the reason.
    TemporaryFile(const std::string& target, const std::string& shown);
    ~TemporaryFile(); // removes the file unless it replaced the target
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int Fd() const { return m_fd.Get(); }
    // The file's name so far: empty while it has none.
    const std::string& Path() const { return m_path; }

    // Gives an unnamed file its temporary name (a named one has it
    // already), then closes it. Throws Failure.
    void Name();
    // Renames it over the target. Throws Failure.
    void Replace();

private:
    void Forget();

    std::string m_target;
    std::string m_shown;
    std::string m_path;
    FileDescriptor m_fd;
    bool m_registered = false;
};
