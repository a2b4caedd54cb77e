/*
 * Decides what a terminating signal does, through atomics that the handler shares with ordinary
 * code: a table of temporary paths, a graceful flag and the first stop signal recorded. The
 * handler either records a stop and returns, or removes the files and raises the signal again with
 * its default action. On POSIX, two guard classes work beside it through signal masks, one
 * delaying the handled signals and the other steering stop signals away from a thread.
 */
#include "runner/system/Signals.h"

#include "runner/platform/Descriptor.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstddef>
#include <vector>

namespace {

// Temporary files of this process, for the signal handler to remove: a
// fixed table of C strings, since a handler may neither allocate nor lock.
constexpr std::size_t kMaxTemporaries = 16;
// A null slot is free. The slots hold the callers' pointers, not copies of the text.
std::array<std::atomic<const char*>, kMaxTemporaries> g_temporaries{};

std::atomic<bool> g_graceful{false};
std::atomic<int> g_stopSignal{0};

bool Graceful(int signal)
{
#if defined(_WIN32)
    return signal == SIGINT || signal == SIGTERM;
#else
    return signal == SIGINT || signal == SIGTERM || signal == SIGHUP;
#endif
}

#if !defined(_WIN32)
std::vector<int> HandledSignals()
{
    std::vector<int> signals = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGPIPE,
                                SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO};
#  if defined(SIGPWR)
    signals.push_back(SIGPWR);
#  endif
#  if defined(SIGSTKFLT)
    signals.push_back(SIGSTKFLT);
#  endif
#  if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
        signals.push_back(s);
#  endif
    return signals;
}

sigset_t HandledSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : HandledSignals())
        sigaddset(&set, s);
    return set;
}
#endif

extern "C" void RemoveTemporariesAndDie(int signal)
{
    // Only a swap from 0 succeeds, so one stop is recorded: a first SIGINT stores 2 and returns,
    // while a following SIGTERM finds 2 there and goes on to remove the files and end the process.
    int none = 0;
    if (g_graceful.load() && Graceful(signal) && g_stopSignal.compare_exchange_strong(none, signal)) {
#if defined(_WIN32)
        std::signal(signal, RemoveTemporariesAndDie); // Windows resets the handler
#endif
        return;
    }
    for (auto& slot : g_temporaries)
        if (const char* path = slot.load())
            descriptor::Remove(path);
    // Without the default back in place, the raise would lead into this handler again.
    std::signal(signal, SIG_DFL);
    // Blocked while its handler runs: it ends the process on return.
    std::raise(signal);
}

} // namespace

void HandleTerminatingSignals()
{
    // A static's initializer runs once even when threads race here, so later calls change nothing.
    static const bool installed = [] {
#if defined(_WIN32)
        std::signal(SIGINT, RemoveTemporariesAndDie);
        std::signal(SIGTERM, RemoveTemporariesAndDie);
#else
        // The flags stay zero, without SA_RESTART, so a waiting read returns with EINTR instead of
        // resuming after the handler.
        struct sigaction action {};
        action.sa_handler = RemoveTemporariesAndDie;
        // One handler at a time: a second signal waits for the first to
        // have removed the files.
        action.sa_mask = HandledSet();
        for (int s : HandledSignals()) {
            struct sigaction old {};
            // Under nohup, for example, SIGHUP arrives ignored and is left so.
            if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
                continue;
            sigaction(s, &action, nullptr);
        }
#endif
        return true;
    }();
    (void)installed;
}

bool RegisterTemporary(const char* path)
{
    for (auto& slot : g_temporaries) {
        // Set anew for each slot, because a failed exchange overwrites it with the pointer it
        // found.
        const char* expected = nullptr;
        if (slot.compare_exchange_strong(expected, path))
            return true;
    }
    return false;
}

void UnregisterTemporary(const char* path)
{
    // Compares addresses, not text: pass the same pointer that was registered.
    for (auto& slot : g_temporaries) {
        const char* expected = path;
        slot.compare_exchange_strong(expected, nullptr);
    }
}

#if defined(_WIN32)
TerminatingSignalsHeld::TerminatingSignalsHeld() = default;
TerminatingSignalsHeld::~TerminatingSignalsHeld() = default;
#else
namespace {
std::atomic<int> g_held{0};
sigset_t g_before;
} // namespace

TerminatingSignalsHeld::TerminatingSignalsHeld()
{
    // Only the outermost guard saves the mask; a nested one would save the blocked set, and the
    // signals would then stay blocked at the end.
    if (g_held++ == 0) {
        const sigset_t set = HandledSet();
        sigprocmask(SIG_BLOCK, &set, &g_before);
    }
}

TerminatingSignalsHeld::~TerminatingSignalsHeld()
{
    if (--g_held == 0)
        sigprocmask(SIG_SETMASK, &g_before, nullptr);
}
#endif

void StopGracefullyOnSignals()
{
    // Set before the handlers go in, so that the first stop signal they catch is already recorded
    // rather than fatal.
    g_graceful.store(true);
    HandleTerminatingSignals();
}

int StopSignal()
{
    return g_stopSignal.load();
}

#if defined(_WIN32)
StopSignalsLeftToOthers::StopSignalsLeftToOthers() = default;
StopSignalsLeftToOthers::~StopSignalsLeftToOthers() = default;
void TakeStopSignals() {}
#else
namespace {

sigset_t StopSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&set, s);
    return set;
}

} // namespace

StopSignalsLeftToOthers::StopSignalsLeftToOthers()
{
    const sigset_t set = StopSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

StopSignalsLeftToOthers::~StopSignalsLeftToOthers()
{
    // Unblocks outright rather than restoring a saved mask, so with two nested on one thread, the
    // first to end lifts the block for both.
    TakeStopSignals();
}

void TakeStopSignals()
{
    const sigset_t set = StopSet();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}
#endif
