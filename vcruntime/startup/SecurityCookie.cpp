// The stack-buffer check (/GS): the cookie each guarded frame saves and
// compares, and the check the compiler calls on return. A mismatch is an
// overrun: the process ends at once (__fastfail, as the run time's own
// report does).

#include "StartupInternal.h"

#include <cstdint>
#include <intrin.h>

extern "C" {

uintptr_t __security_cookie = 0xBB40E64E;
uintptr_t __security_cookie_complement = ~uintptr_t{0xBB40E64E};

__declspec(dllimport) unsigned long __stdcall GetCurrentProcessId(void);
__declspec(dllimport) unsigned long __stdcall GetCurrentThreadId(void);
__declspec(dllimport) unsigned long __stdcall GetTickCount(void);
__declspec(dllimport) int __stdcall QueryPerformanceCounter(long long* count);

void __fastcall __security_check_cookie(uintptr_t cookie)
{
    if (cookie != __security_cookie)
        __fastfail(2); // FAST_FAIL_STACK_COOKIE_CHECK_FAILURE
}

} // extern "C"

namespace sar_startup {

// Not guarded itself: its frame would be checked against the new cookie.
SAR_STARTUP_UNGUARDED void InitialiseSecurityCookie()
{
    long long counter = 0;
    QueryPerformanceCounter(&counter);
    uintptr_t cookie = reinterpret_cast<uintptr_t>(&counter);
    cookie ^= GetCurrentProcessId() ^ (GetCurrentThreadId() << 8) ^ GetTickCount();
    cookie ^= static_cast<uintptr_t>(counter) ^ static_cast<uintptr_t>(counter >> 32);
    if (cookie == 0xBB40E64E || cookie == 0)
        cookie = 0xBB40E64F;
    __security_cookie = cookie;
    __security_cookie_complement = ~cookie;
}

} // namespace sar_startup
