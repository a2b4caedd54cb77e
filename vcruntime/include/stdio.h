#pragma once
// Wine's stdio.h, and the v*scanf functions it lacks, on the run time's common scanf.
#include_next <stdio.h>
#ifdef __cplusplus
extern "C" {
#endif
static __inline int __cdecl vfscanf(FILE* f, const char* fmt, va_list args)
{
    return __stdio_common_vfscanf(_CRT_INTERNAL_LOCAL_SCANF_OPTIONS, f, fmt, NULL, args);
}
static __inline int __cdecl vscanf(const char* fmt, va_list args) { return vfscanf(stdin, fmt, args); }
static __inline int __cdecl vsscanf(const char* s, const char* fmt, va_list args)
{
    return __stdio_common_vsscanf(_CRT_INTERNAL_LOCAL_SCANF_OPTIONS, s, (size_t)-1, fmt, NULL, args);
}
#ifdef __cplusplus
}
#endif
