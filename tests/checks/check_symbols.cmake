cmake_minimum_required(VERSION 3.25)
# Checks the ELF dynamic symbol tables of the two shared libraries:
#  - the plug-in defines exactly one symbol, the function Execute;
#  - the type information and virtual tables of the host's classes are
#    defined by the host library and not by the plug-in, so the plug-in's
#    type test identifies the host's objects.
# Usage: cmake -DNM=... -DPLUGIN=... -DSYSFUNCS=... -P check_symbols.cmake

function(defined_symbols binary out)
    execute_process(COMMAND ${NM} -D --defined-only --format=posix ${binary}
                    OUTPUT_VARIABLE text RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${NM} failed on ${binary}")
    endif()
    string(REGEX REPLACE "\n$" "" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    set(${out} "${lines}" PARENT_SCOPE)
endfunction()

defined_symbols(${PLUGIN} plugin)
set(exported "")
foreach(line IN LISTS plugin)
    # Version-node definitions (type A) are not symbols of the library's own.
    if(NOT line MATCHES "^[^ ]+ A ")
        list(APPEND exported "${line}")
    endif()
endforeach()
list(LENGTH exported count)
if(NOT count EQUAL 1 OR NOT exported MATCHES "^Execute T ")
    message(FATAL_ERROR "the plug-in must define exactly the function Execute; it defines:\n${exported}")
endif()

set(host_classes _ZTI12CSysFuncBase _ZTI12CSystemFuncs _ZTV12CSysFuncBase _ZTV12CSystemFuncs)
defined_symbols(${SYSFUNCS} host)
foreach(sym IN LISTS host_classes)
    if(NOT host MATCHES "(^|;)${sym} ")
        message(FATAL_ERROR "${SYSFUNCS} does not define ${sym}")
    endif()
endforeach()

execute_process(COMMAND ${NM} --defined-only --format=posix ${PLUGIN} OUTPUT_VARIABLE text)
foreach(sym IN LISTS host_classes)
    if(text MATCHES "(^|\n)${sym} ")
        message(FATAL_ERROR "${PLUGIN} defines ${sym} itself; only the host library may")
    endif()
endforeach()
message(STATUS "plug-in exports only Execute; host classes' type information lives in SysFuncs alone")
