// Thread-safe initialisation of function-local statics, as the compiler
// emits it by default: each static has a guard (0 not yet, -1 being
// initialised, else the epoch at which it was); a thread compares the guard
// with its own epoch, a thread-local copy of the global one, and only when
// the guard is newer takes the lock here. The first thread to come
// initialises; the others wait until it is done (or gave up, when its
// initialiser threw: then the next one tries).

#include <climits>

extern "C" {

struct SarSrwLock {
    void* ptr;
};
struct SarConditionVariable {
    void* ptr;
};
__declspec(dllimport) void __stdcall AcquireSRWLockExclusive(SarSrwLock* lock);
__declspec(dllimport) void __stdcall ReleaseSRWLockExclusive(SarSrwLock* lock);
__declspec(dllimport) int __stdcall SleepConditionVariableSRW(SarConditionVariable* cv, SarSrwLock* lock,
                                                              unsigned long milliseconds, unsigned long flags);
__declspec(dllimport) void __stdcall WakeAllConditionVariable(SarConditionVariable* cv);

int _Init_global_epoch = INT_MIN;
__declspec(thread) int _Init_thread_epoch = INT_MIN;

} // extern "C"

namespace {

constexpr int kUninitialised = 0;
constexpr int kBeingInitialised = -1;
constexpr unsigned long kInfinite = 0xFFFFFFFF;

SarSrwLock g_lock = {nullptr};
SarConditionVariable g_done = {nullptr};

class Locked {
public:
    Locked() { AcquireSRWLockExclusive(&g_lock); }
    ~Locked() { ReleaseSRWLockExclusive(&g_lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

} // namespace

extern "C" {

// Leaves *guard at -1 when this thread is to initialise; otherwise returns
// once another thread has, with this thread's epoch brought up to date.
void __cdecl _Init_thread_header(int* guard)
{
    const Locked lock;
    while (*guard == kBeingInitialised)
        SleepConditionVariableSRW(&g_done, &g_lock, kInfinite, 0);
    if (*guard == kUninitialised) {
        *guard = kBeingInitialised;
        return;
    }
    _Init_thread_epoch = _Init_global_epoch;
}

void __cdecl _Init_thread_footer(int* guard)
{
    {
        const Locked lock;
        ++_Init_global_epoch;
        *guard = _Init_global_epoch;
        _Init_thread_epoch = _Init_global_epoch;
    }
    WakeAllConditionVariable(&g_done);
}

// The initialiser threw: the static is uninitialised again.
void __cdecl _Init_thread_abort(int* guard)
{
    {
        const Locked lock;
        *guard = kUninitialised;
    }
    WakeAllConditionVariable(&g_done);
}

} // extern "C"
