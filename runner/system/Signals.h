#pragma once

// What the process does when a signal ends it: no temporary file of its own
// stays behind, and a set of outputs is never left half replaced.
//
// Handled: every signal whose default is to end the process and that comes
// from outside it - SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
// SIGPIPE, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO, SIGPWR,
// SIGSTKFLT and the real-time signals. The handler removes the named
// temporary files, then lets the signal end the process as it would have
// (the same status, a core dump where the signal makes one). A signal the
// caller chose to ignore stays ignored. Faults (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGTRAP, SIGSYS, SIGABRT) keep their default, so a crash stops
// where it happened and a sanitizer's report stays whole. SIGKILL and
// SIGSTOP cannot be caught: there an unnamed temporary file (TemporaryFile)
// is what leaves nothing.

// Installs the handlers (once).
void HandleTerminatingSignals();

// A named temporary file for the handler to remove; `path` must stay valid
// until it is unregistered. False when the table (16 files) is full.
bool RegisterTemporary(const char* path);
void UnregisterTemporary(const char* path);

// While one lives, the handled signals wait: one that arrives is acted on
// when the last of these ends. Commit holds one over its renames.
class TerminatingSignalsHeld {
public:
    TerminatingSignalsHeld();
    ~TerminatingSignalsHeld();
    TerminatingSignalsHeld(const TerminatingSignalsHeld&) = delete;
    TerminatingSignalsHeld& operator=(const TerminatingSignalsHeld&) = delete;
};

// A live run ends cleanly on SIGINT, SIGTERM or SIGHUP: from this call on,
// the first such signal is only recorded (and interrupts a read that waits),
// so the run can finish its row and write its outputs; a second one ends the
// process at once, removing the temporary files.
void StopGracefullyOnSignals();
// The signal that asked the run to stop, or 0.
int StopSignal();

// A live run reads its input on a thread of its own, and a stop signal must
// interrupt that thread's read. While one of these lives, the thread that
// made it leaves SIGINT, SIGTERM and SIGHUP to the others: a thread it
// starts meanwhile inherits that, and takes them with TakeStopSignals. A
// signal that comes when no thread takes it waits until this one ends.
// When it ends, the thread takes them again. Nothing to do on Windows, where
// no signal interrupts a read.
class StopSignalsLeftToOthers {
public:
    StopSignalsLeftToOthers();
    ~StopSignalsLeftToOthers();
    StopSignalsLeftToOthers(const StopSignalsLeftToOthers&) = delete;
    StopSignalsLeftToOthers& operator=(const StopSignalsLeftToOthers&) = delete;
};
void TakeStopSignals();
