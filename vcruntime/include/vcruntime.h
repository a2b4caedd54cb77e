#pragma once
// Stands in for the compiler support header that MSVC's C and C++ headers
// include first: the macros MSVC's STL expects of it, on top of Wine's
// MSVC-style C run-time header and SAL annotations.
#include <corecrt.h>
#include <sal.h>
#include <vadefs.h>

#define _VCRTIMP __declspec(dllimport)
#define _CRTIMP2
#define _CRT_PACKING 8
#define _CRT_BEGIN_C_HEADER __pragma(pack(push, _CRT_PACKING)) extern "C" {
#define _CRT_END_C_HEADER } __pragma(pack(pop))
#define _VCRUNTIME_DISABLE_WARNINGS
#define _VCRUNTIME_RESTORE_WARNINGS
#define __CRTDECL __cdecl
#define __CLR_OR_THIS_CALL
#define __CLRCALL_OR_CDECL __cdecl
#define __CLRCALL_PURE_OR_CDECL __cdecl

#define _HAS_EXCEPTIONS 1
#define _HAS_NODISCARD 1
#define _NODISCARD [[nodiscard]]
#define _MSVC_CONSTEXPR

#define _CRT_STRINGIZE_(x) #x
#define _CRT_STRINGIZE(x) _CRT_STRINGIZE_(x)
#define _CRT_WIDE_(s) L##s
#define _CRT_WIDE(s) _CRT_WIDE_(s)
#define _CRT_CONCATENATE_(a, b) a##b
#define _CRT_CONCATENATE(a, b) _CRT_CONCATENATE_(a, b)

#define _CRT_GUARDOVERFLOW
#define _VCRT_ALLOCATOR __declspec(allocator)
#define _CRTRESTRICT __declspec(restrict)
#define _VCRT_NOALIAS __declspec(noalias)
#define _CRT_SECURE_INVALID_PARAMETER(expr) ::_invalid_parameter_noinfo_noreturn()

// The satellite DLLs (msvcp140_1, _2) of the /MD C++ library.
#ifdef _DLL
#define _CRT_SATELLITE_1 __declspec(dllimport)
#define _CRT_SATELLITE_2 __declspec(dllimport)
#else
#define _CRT_SATELLITE_1
#define _CRT_SATELLITE_2
#endif

// Annotations Wine's sal.h lacks.
#ifndef _Pre_satisfies_
#define _Pre_satisfies_(cond)
#endif
#ifndef _Post_satisfies_
#define _Post_satisfies_(cond)
#endif
#ifndef _Analysis_assume_
#define _Analysis_assume_(expr)
#endif

// The language level, from the compiler's /std: switch.
#ifndef _HAS_CXX17
#if _MSVC_LANG > 201402L
#define _HAS_CXX17 1
#else
#define _HAS_CXX17 0
#endif
#endif
#ifndef _HAS_CXX20
#if _HAS_CXX17 && _MSVC_LANG > 201703L
#define _HAS_CXX20 1
#else
#define _HAS_CXX20 0
#endif
#endif
#ifndef _HAS_CXX23
#if _HAS_CXX20 && _MSVC_LANG > 202002L
#define _HAS_CXX23 1
#else
#define _HAS_CXX23 0
#endif
#endif
