# Warnings everywhere; CI (which sets CI in the environment) turns them into
# errors. No fused multiply-add anywhere: results must be the same doubles on
# every target.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -ffp-contract=off)

if(DEFINED ENV{CI} AND NOT "$ENV{CI}" STREQUAL "" AND NOT "$ENV{CI}" STREQUAL "false")
    set(CMAKE_COMPILE_WARNING_AS_ERROR ON)
endif()

# 32-bit x86: double arithmetic in SSE2 registers, never the x87's wider ones,
# so that every comparison sees a difference rounded to double.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$")
    add_compile_options(-msse2 -mfpmath=sse)
endif()

set(SAR_SANITIZE "" CACHE STRING "Sanitizers to build with, e.g. address,undefined")
if(SAR_SANITIZE)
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
