#include "runner/platform/StandardStreams.h"

#include "runner/platform/Descriptor.h"

#include <array>
#include <cerrno>

#include <fcntl.h>
#if defined(_WIN32)
#  include <io.h>
#else
#  include <unistd.h>
#endif

namespace {

std::array<bool, 3> g_closed{};

} // namespace

void GuardStandardStreams()
{
    for (int fd = 0; fd < 3; ++fd) {
#if defined(_WIN32)
        // The C run time keeps the numbers of absent standard handles for
        // them (no open() reuses them); only remember.
        g_closed[static_cast<std::size_t>(fd)] = ::_get_osfhandle(fd) < 0;
#else
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        g_closed[static_cast<std::size_t>(fd)] = true;
        // The lowest free number: this one, as those below are open by now.
        int held = ::open("/dev/null", O_RDWR);
        if (held < 0)
            held = ::open("/", O_RDONLY); // no /dev: any descriptor holds the place
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
#endif
    }
}

void UseBinaryStandardStreams()
{
#if defined(_WIN32)
    ::_setmode(0, _O_BINARY);
    ::_setmode(1, _O_BINARY);
#endif
}

bool StandardErrorIsTerminal()
{
#if defined(_WIN32)
    return ::_isatty(2) != 0;
#else
    return ::isatty(2) != 0;
#endif
}

bool StandardStreamClosed(int fd)
{
    return fd >= 0 && fd < 3 && g_closed[static_cast<std::size_t>(fd)];
}

int ClosedStandardStreamNamed(const std::string& path)
{
    if (!g_closed[0] && !g_closed[1] && !g_closed[2])
        return -1;
    const int fd = descriptor::Named(path);
    return StandardStreamClosed(fd) ? fd : -1;
}

const char* StandardStreamName(int fd)
{
    switch (fd) {
    case 0: return "standard input";
    case 1: return "standard output";
    default: return "standard error";
    }
}
