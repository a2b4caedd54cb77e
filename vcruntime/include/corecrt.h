#pragma once
// Wine's corecrt.h, and what MSVC's has besides that the STL uses.
#include_next <corecrt.h>

// The conversion state: Wine's mbstate_t is an int, and the STL's
// <cwchar> makes _Mbstatet the same type (see README.md).
typedef int _Mbstatet;

#ifdef __cplusplus
extern "C" {
#endif
_ACRTIMP __declspec(noreturn) void __cdecl _invalid_parameter_noinfo_noreturn(void);
#ifdef __cplusplus
}
#endif
