#pragma once

#include "runner/text/Text.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>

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

// The input cannot be read (the system's `error`): an input error, the same
// in batch and live runs.
inline Error ReadError(const std::string& source, int error)
{
    return InputError(source, 0, std::string("cannot read: ") + std::strerror(error));
}

inline Error Failure(const std::string& what)
{
    return Error(ErrorKind::Failure, what);
}
