#pragma once
// Wine's winnt.h defines these 64-bit interlocked functions inline on
// 32-bit x86, where cl.exe has no intrinsics of the names; clang-cl has them
// as builtins and refuses a definition. Renamed, Wine's definitions serve.
#if defined(__clang__) && defined(__i386__)
#define _InterlockedAnd64 __wine_InterlockedAnd64
#define _InterlockedCompareExchangePointer __wine_InterlockedCompareExchangePointer
#define _InterlockedDecrement64 __wine_InterlockedDecrement64
#define _InterlockedExchangeAdd64 __wine_InterlockedExchangeAdd64
#define _InterlockedExchangePointer __wine_InterlockedExchangePointer
#define _InterlockedIncrement64 __wine_InterlockedIncrement64
#define _InterlockedOr64 __wine_InterlockedOr64
#define _InterlockedXor64 __wine_InterlockedXor64
#endif
// wchar_t is 16 bits here, as with cl.exe, and WCHAR is wchar_t (as the
// Windows SDK has it: the C++ names of functions taking one depend on it).
#ifndef WINE_UNICODE_NATIVE
#define WINE_UNICODE_NATIVE
#endif
#include_next <winnt.h>
