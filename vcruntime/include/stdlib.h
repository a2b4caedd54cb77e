#pragma once
// Wine's stdlib.h, and what it lacks that <cstdlib> names. On 32-bit x86
// Wine wraps div and ldiv for gcc's way of returning a structure; clang-cl
// returns it as cl.exe does, so they are taken as declared for other
// targets (__i386__ hidden around the include; the headers it includes
// first, as they are).
#include <corecrt_malloc.h>
#include <corecrt_wstdlib.h>
#include <limits.h>
#include <errno.h>
#pragma push_macro("__i386__")
#undef __i386__
#include_next <stdlib.h>
#pragma pop_macro("__i386__")
#include <math.h>
#ifdef __cplusplus
extern "C" {
#endif
_ACRTIMP __declspec(noreturn) void __cdecl quick_exit(int);
_ACRTIMP int __cdecl _crt_at_quick_exit(void(__cdecl*)(void));
static __inline int __cdecl at_quick_exit(void(__cdecl* f)(void)) { return _crt_at_quick_exit(f); }
static __inline long double __cdecl fabsl(long double x) { return fabs((double)x); }
#ifdef __cplusplus
}
#endif
