cmake_minimum_required(VERSION 3.25)
# The DLLs' tables (llvm-readobj), as a host built with MSVC needs them:
#  - the plug-in exports one name, Execute, undecorated;
#  - its type test is MSVC's: __RTDynamicCast from vcruntime140.dll;
#  - it calls the host's CSystemFuncs members in SysFuncs.dll by their MSVC
#    names (?Name@CSystemFuncs@@...);
#  - the two DLLs import only Windows's and the Visual C++ run time's DLLs
#    (and the plug-in SysFuncs.dll), nothing of MinGW's.
# Usage: cmake -DREADOBJ=llvm-readobj -DPLUGIN=... -DSYSFUNCS=... -P check_coff_tables.cmake

function(readobj what binary out)
    execute_process(COMMAND ${READOBJ} ${what} ${binary} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${READOBJ} ${what} failed on ${binary}")
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Imports as "DLL: symbol" lines.
function(imports binary out)
    readobj(--coff-imports ${binary} text)
    set(lines "")
    set(dll "")
    string(REPLACE "\n" ";" rows "${text}")
    foreach(row IN LISTS rows)
        if(row MATCHES "^ *Name: (.+)$")
            set(dll "${CMAKE_MATCH_1}")
        elseif(row MATCHES "^ *Symbol: ([^ ]+)")
            list(APPEND lines "${dll}: ${CMAKE_MATCH_1}")
        endif()
    endforeach()
    set(${out} "${lines}" PARENT_SCOPE)
endfunction()

readobj(--coff-exports ${PLUGIN} text)
string(REGEX MATCHALL "Name: [^\n]+" names "${text}")
list(TRANSFORM names REPLACE "^Name: " "")
message(STATUS "${PLUGIN} exports: ${names}")
if(NOT names STREQUAL "Execute")
    message(FATAL_ERROR "the plug-in must export exactly 'Execute', undecorated; it exports: ${names}")
endif()

imports(${PLUGIN} plugin)
foreach(line IN LISTS plugin)
    message(STATUS "  imports ${line}")
endforeach()
if(NOT "vcruntime140.dll: __RTDynamicCast" IN_LIST plugin)
    message(FATAL_ERROR "the plug-in does not import __RTDynamicCast from vcruntime140.dll")
endif()
list(FILTER plugin INCLUDE REGEX "^SysFuncs.dll: \\?[A-Za-z]+@CSystemFuncs@@")
if(NOT plugin)
    message(FATAL_ERROR "the plug-in imports no CSystemFuncs member by its MSVC name from SysFuncs.dll")
endif()

set(allowed kernel32.dll ucrtbase.dll vcruntime140.dll msvcp140.dll sysfuncs.dll)
foreach(binary IN ITEMS ${PLUGIN} ${SYSFUNCS})
    imports(${binary} lines)
    foreach(line IN LISTS lines)
        string(REGEX REPLACE ":.*" "" dll "${line}")
        string(TOLOWER "${dll}" dll)
        if(NOT dll IN_LIST allowed AND NOT dll MATCHES "^api-ms-win-")
            message(FATAL_ERROR "${binary} imports from ${dll}, which is not Windows's nor the Visual C++ run time's")
        endif()
    endforeach()
endforeach()
message(STATUS "the plug-in exports only Execute and imports MSVC's type test and the host's members")
