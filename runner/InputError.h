#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

// Bad input: names the source, the line (0 when no line applies) and what is
// wrong. Rendered "SOURCE:LINE: what" the way compilers report.
class InputError : public std::runtime_error {
public:
    InputError(const std::string& source, std::size_t line, const std::string& what)
        : std::runtime_error(Format(source, line, what)), m_line(line)
    {
    }
    std::size_t Line() const { return m_line; }

private:
    static std::string Format(const std::string& source, std::size_t line, const std::string& what)
    {
        return line == 0 ? source + ": " + what : source + ":" + std::to_string(line) + ": " + what;
    }
    std::size_t m_line;
};
