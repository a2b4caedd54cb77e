cmake_minimum_required(VERSION 3.25)
# The negative control: the host of the build in MSVC's ABI, given the MinGW
# build's plug-in DLL (libstdc++'s layouts, its own SysFuncs.dll beside it),
# must load it, call it and fail: a check that fails, or the process dying
# before its summary.
# It passes only by failing, and never when the DLL could not even be
# loaded (that would show nothing of the ABI). Prints SKIPPED (the test's skip
# expression) when there is no MinGW build and none is required.
# Usage: cmake -DEMULATOR=... -DHOST=abi-host.exe -DPLUGIN=mingw/ParabolicSAR.dll -DREQUIRE=0|1
#              -DREFERENCE=golden.csv -P check_negative_control.cmake

if(NOT EXISTS ${PLUGIN})
    set(message "no MinGW build's DLL at ${PLUGIN} (build the mingw32 preset first, or pass -DSAR_MINGW_BUILD_DIR)")
    if(REQUIRE)
        message(FATAL_ERROR "${message}")
    endif()
    message("SKIPPED: ${message}")
    return()
endif()

execute_process(COMMAND ${EMULATOR} ${HOST} run ${PLUGIN} ${REFERENCE}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
message("${out}${err}")
if(rc EQUAL 0)
    message(FATAL_ERROR "the MinGW DLL passed against a host built in MSVC's ABI: the test cannot see an ABI mismatch")
endif()
if(rc EQUAL 2)
    message(FATAL_ERROR "the MinGW DLL could not be loaded or called (exit 2): the control shows nothing of the ABI")
endif()
# The host loaded the DLL and found Execute (it says so before calling it);
# then either a check failed, or the process died before its summary.
if(NOT out MATCHES "ParabolicSAR.dll on ")
    message(FATAL_ERROR "the host did not get as far as calling the MinGW DLL")
endif()
if(out MATCHES "\n[0-9]+ passed, [0-9]+ failed\n" AND NOT out MATCHES "\nFAIL ")
    message(FATAL_ERROR "the host finished without a failing check, yet exited ${rc}")
endif()
if(rc MATCHES "timeout")
    message(STATUS "the MinGW DLL hangs a host built in MSVC's ABI (stopped after 120 s)")
elseif(out MATCHES "\nFAIL ")
    message(STATUS "the MinGW DLL fails the checks of a host built in MSVC's ABI, as it must (exit ${rc})")
else()
    message(STATUS "the MinGW DLL brings down a host built in MSVC's ABI, as it must (exit ${rc}, no summary)")
endif()
