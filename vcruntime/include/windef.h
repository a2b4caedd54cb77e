#pragma once
#include_next <windef.h>
// Wine's windef.h makes "inline" a macro for cl.exe's C; C++ has the
// keyword, and the STL refuses a macro of its name.
#ifdef __cplusplus
#undef inline
#endif
