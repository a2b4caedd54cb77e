#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

// plugin-host's one error type. The kind decides the exit status and whether
// the message points at --help; every message is printed
// "plugin-host: error: WHAT".
enum class ErrorKind {
    Usage,   // the command line is wrong: exit 2, with a pointer to --help
    Input,   // the input is wrong: exit 2
    Failure, // anything else (plug-in, system, output): exit 1
};

class Error : public std::runtime_error {
public:
    Error(ErrorKind kind, const std::string& what) : std::runtime_error(what), m_kind(kind) {}
    ErrorKind Kind() const { return m_kind; }
    int ExitCode() const { return m_kind == ErrorKind::Failure ? 1 : 2; }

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

inline Error Failure(const std::string& what)
{
    return Error(ErrorKind::Failure, what);
}
