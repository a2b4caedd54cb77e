#pragma once

#include "runner/text/Text.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// plugin-host's one error type. The kind decides the exit status and whether
// the message points at --help; every message is printed
// "plugin-host: error: WHAT".
enum class ErrorKind {
    Usage,   // the command line is wrong: exit 2, with a pointer to --help
    Input,   // the input is wrong, or cannot be opened or read: exit 2
    Failure, // anything else (plug-in, system, output): exit 1
    // An output's reader went away (EPIPE): no message, and the status a
    // shell shows for SIGPIPE's default action, whether or not the caller
    // ignores that signal.
    ReaderGone,
};

// 128 + SIGPIPE (13 wherever there is one).
inline constexpr int kReaderGoneStatus = 141;

class Error : public std::runtime_error {
public:
    // The text is kept as a terminal may show it (TerminalText): a NUL
    // from the input is escaped, so it cannot cut the message short.
    Error(ErrorKind kind, const std::string& what) : std::runtime_error(TerminalText(what)), m_kind(kind) {}
    ErrorKind Kind() const { return m_kind; }
    // Notes shown before the message, "plugin-host: note: NOTE": how the
    // input was read, where that was known before what could not be read
    // (the encoding the text was read in).
    const std::vector<std::string>& NotesBefore() const { return m_notesBefore; }
    void AddNoteBefore(std::string note) { m_notesBefore.push_back(std::move(note)); }
    int ExitCode() const
    {
        switch (m_kind) {
        case ErrorKind::Failure: return 1;
        case ErrorKind::ReaderGone: return kReaderGoneStatus;
        default: return 2;
        }
    }

private:
    ErrorKind m_kind;
    std::vector<std::string> m_notesBefore;
};

inline Error UsageError(const std::string& what)
{
    return Error(ErrorKind::Usage, what);
}

// Bad input, "SOURCE:LINE: what" the way compilers report; line 0 when no
// line applies.
inline Error InputError(const std::string& source, std::size_t line, const std::string& what)
{
    return Error(ErrorKind::Input,
                 line == 0 ? source + ": " + what : source + ":" + std::to_string(line) + ": " + what);
}

// What the system refused, in one shape for input and output alike:
// "cannot ACTION WHAT: REASON", WHAT being the path as the user gave it,
// quoted, or "standard input" for "<stdin>" (how messages name it).
inline std::string SystemReason(int error)
{
    return error != 0 ? std::strerror(error) : "unknown error";
}

inline std::string CannotText(const std::string& action, const std::string& path, const std::string& reason)
{
    const std::string what = path == "<stdin>" ? std::string("standard input") : "'" + path + "'";
    return "cannot " + action + " " + what + ": " + reason;
}

// The input cannot be opened or read: an input error (exit 2), the same in
// batch and live runs. `reason` is the system's, or what stands in its way.
inline Error ReadError(const std::string& source, const std::string& reason)
{
    return Error(ErrorKind::Input, CannotText("read", source, reason));
}

inline Error ReadError(const std::string& source, int error)
{
    return ReadError(source, SystemReason(error));
}

inline Error Failure(const std::string& what)
{
    return Error(ErrorKind::Failure, what);
}

// An output cannot be made or written (exit 1).
inline Error WriteFailure(const std::string& path, const std::string& reason)
{
    return Failure(CannotText("write", path, reason));
}

inline Error WriteFailure(const std::string& path, int error)
{
    return WriteFailure(path, SystemReason(error));
}
