#pragma once
// The intrinsics MSVC's STL uses: clang's <intrin.h> has them.
#include <intrin.h>
