# Flags that change results apply to everything the build compiles: no fused
# multiply-add anywhere, and on 32-bit x86 double arithmetic in SSE2
# registers, never the x87's wider ones, so that every comparison sees a
# difference rounded to double and every target computes the same doubles.
if(MSVC)
    # Microsoft's compiler: precise floating point and no contraction (its
    # defaults), SSE2 code on 32-bit x86 (its default since VS 2012).
    # clang-cl takes the contraction switch in clang's own spelling.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        add_compile_options(/fp:precise /clang:-ffp-contract=off /utf-8)
    else()
        add_compile_options(/fp:precise /fp:contract- /utf-8)
    endif()
else()
    add_compile_options(-ffp-contract=off)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$")
        add_compile_options(-msse2 -mfpmath=sse)
    endif()
endif()

# Warnings are for our own code: each of our targets links sar_warnings.
option(SAR_WARNINGS_AS_ERRORS "Treat warnings in the project's own code as errors (CI turns this on)" OFF)
add_library(sar_warnings INTERFACE)
if(MSVC)
    target_compile_options(sar_warnings INTERFACE /W4 $<$<BOOL:${SAR_WARNINGS_AS_ERRORS}>:/WX>)
else()
    target_compile_options(sar_warnings INTERFACE
        -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
        $<$<BOOL:${SAR_WARNINGS_AS_ERRORS}>:-Werror>)
endif()

set(SAR_SANITIZE "" CACHE STRING "Sanitizers to build with, e.g. address,undefined")
if(SAR_SANITIZE)
    # The standard library's own checks too (an index past a vector's end,
    # which the sanitizers do not see while it lies within its capacity).
    add_compile_definitions(_GLIBCXX_ASSERTIONS)
    add_compile_options(-fsanitize=${SAR_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${SAR_SANITIZE})
endif()

# Fuzzing: coverage instrumentation everywhere; the fuzz targets themselves
# link libFuzzer's driver.
if(SAR_BUILD_FUZZERS)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# A library whose interface is only what it marks for export, named on
# Windows as hosts expect a DLL to be named (SysFuncs.dll, not libSysFuncs.dll).
function(sar_hidden_symbols target)
    set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    get_target_property(type ${target} TYPE)
    if(WIN32 AND type STREQUAL "SHARED_LIBRARY")
        set_target_properties(${target} PROPERTIES PREFIX "" IMPORT_PREFIX "")
    endif()
endfunction()

# A library of the plug-in's layers: linked into the plug-in (a shared
# library), so position-independent, and hidden so that only the entry is
# exported.
function(sar_layer target)
    target_link_libraries(${target} PRIVATE sar_warnings)
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    sar_hidden_symbols(${target})
endfunction()
