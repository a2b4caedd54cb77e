/*
 * Adds the va_list forms of wide scanf as thin calls to the run time's common scanf, a NULL locale
 * meaning the current one.
 */
#pragma once
// Wine's wchar.h, and what it lacks that <cwchar> names.
#include_next <wchar.h>
#ifdef __cplusplus
extern "C" {
#endif
static __inline int __cdecl vfwscanf(FILE* f, const wchar_t* fmt, va_list args)
{
    return __stdio_common_vfwscanf(_CRT_INTERNAL_LOCAL_SCANF_OPTIONS, f, fmt, NULL, args);
}
static __inline int __cdecl vwscanf(const wchar_t* fmt, va_list args) { return vfwscanf(stdin, fmt, args); }
static __inline int __cdecl vswscanf(const wchar_t* s, const wchar_t* fmt, va_list args)
{
    // A length of (size_t)-1 sets no limit, so s must be null-terminated.
    return __stdio_common_vswscanf(_CRT_INTERNAL_LOCAL_SCANF_OPTIONS, s, (size_t)-1, fmt, NULL, args);
}
static __inline int __cdecl fwide(FILE* f, int mode) { (void)f; return mode; }
// A null pointer counts as the initial state, just as a zero state does.
static __inline int __cdecl mbsinit(const mbstate_t* p) { return p == NULL || *p == 0; }
_ACRTIMP long double __cdecl wcstold(const wchar_t*, wchar_t**);
#ifdef __cplusplus
}
#endif
