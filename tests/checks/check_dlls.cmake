cmake_minimum_required(VERSION 3.25)
# Checks the Windows binaries' tables (objdump -p):
#  - the plug-in DLL exports exactly one name, Execute, undecorated (no
#    leading underscore, no @N);
#  - every DLL and program imports only Windows system DLLs and SysFuncs.dll,
#    nothing of MinGW's run time a Windows machine lacks.
# Usage: cmake -DOBJDUMP=... -DPLUGIN=... -DSYSFUNCS=... -DPROGRAMS="a;b" -P check_dlls.cmake

function(dump binary out)
    execute_process(COMMAND ${OBJDUMP} -p ${binary} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${OBJDUMP} -p failed on ${binary}")
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

dump(${PLUGIN} plugin)
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n((\t\\[[ 0-9]+\\][^\n]*\n)*)" table "${plugin}")
set(entries "${CMAKE_MATCH_1}")
string(REGEX MATCHALL "\\] [^\n]+" names "${entries}")
if(NOT names STREQUAL "] Execute")
    message(FATAL_ERROR "the plug-in must export exactly 'Execute'; its export table names: ${names}")
endif()

# What a Windows machine has without installing anything.
set(system_dlls kernel32.dll msvcrt.dll user32.dll advapi32.dll ntdll.dll ws2_32.dll shell32.dll ole32.dll)
foreach(binary IN LISTS PLUGIN SYSFUNCS PROGRAMS)
    dump(${binary} text)
    string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${text}")
    foreach(line IN LISTS imports)
        string(REGEX REPLACE "DLL Name: " "" dll "${line}")
        string(STRIP "${dll}" dll)
        string(TOLOWER "${dll}" lower)
        if(NOT lower IN_LIST system_dlls AND NOT lower STREQUAL "sysfuncs.dll" AND NOT lower MATCHES "^api-ms-win-")
            message(FATAL_ERROR "${binary} imports ${dll}, which a Windows machine need not have")
        endif()
    endforeach()
    message(STATUS "${binary}: imports ${imports}")
endforeach()
message(STATUS "the plug-in exports only Execute; no binary needs MinGW's run-time DLLs")
