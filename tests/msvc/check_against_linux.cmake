cmake_minimum_required(VERSION 3.25)
# Runs the Linux build's plugin-host on an input (a price file, or a series
# generate-prices makes), then the host of this build on its output: every
# ParCl of this build's DLL must equal the Linux build's bit for bit.
# Prints SKIPPED (the test's skip expression) when the input or the Linux
# build is missing and
# not required.
# Usage: cmake -DEMULATOR=... -DHOST=abi-host.exe -DPLUGIN=ParabolicSAR.dll -DLINUX_BUILD=dir
#              -DREQUIRE_LINUX=0|1 -DREQUIRE_INPUT=0|1 (-DINPUT=file | -DBARS=n -DSEED=s)
#              [-DPARAMS="step;limit"] -DWORK=dir -P check_against_linux.cmake

function(skip_or_fail required message)
    if(required)
        message(FATAL_ERROR "${message}")
    endif()
    message("SKIPPED: ${message}")
endfunction()

set(plugin_host ${LINUX_BUILD}/bin/plugin-host)
set(generator ${LINUX_BUILD}/bin/generate-prices)
if(NOT EXISTS ${plugin_host} OR NOT EXISTS ${generator})
    skip_or_fail(${REQUIRE_LINUX}
        "no Linux build at ${LINUX_BUILD} (build the default preset first, or pass -DSAR_LINUX_BUILD_DIR)")
    return()
endif()

file(MAKE_DIRECTORY ${WORK})
if(INPUT)
    if(NOT EXISTS ${INPUT})
        skip_or_fail(${REQUIRE_INPUT} "no price file ${INPUT}")
        return()
    endif()
    set(input ${INPUT})
else()
    set(input ${WORK}/generated.csv)
    execute_process(COMMAND ${generator} ${BARS} ${SEED} OUTPUT_FILE ${input} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${generator} ${BARS} ${SEED} failed")
    endif()
endif()

set(param_args "")
foreach(p IN LISTS PARAMS)
    list(APPEND param_args --param ${p})
endforeach()
set(reference ${WORK}/linux-sar.csv)
execute_process(COMMAND ${plugin_host} ${input} ${param_args} -o ${reference}
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the Linux build's plugin-host failed on ${input}:\n${err}")
endif()

execute_process(COMMAND ${EMULATOR} ${HOST} run ${PLUGIN} ${reference} ${PARAMS}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "this build's ParCl differ from the Linux build's on ${input} (exit ${rc})")
endif()
