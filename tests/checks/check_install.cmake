cmake_minimum_required(VERSION 3.25)

# The installed tree works on its own: plugin-host from PREFIX/bin finds the
# plug-in and the stand-in host library it was installed with, and writes the
# reference output for the example.
#   cmake -DBUILD_DIR=<build> -DPREFIX=<folder> -DEXAMPLE=<csv> -DEXPECTED=<csv> -P check_install.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed:\n${log}")
endif()
execute_process(COMMAND "${PREFIX}/bin/plugin-host" "${EXAMPLE}"
    WORKING_DIRECTORY "${PREFIX}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the installed plugin-host failed (${rc}):\n${err}")
endif()
file(READ "${EXPECTED}" expected)
if(NOT out STREQUAL expected)
    message(FATAL_ERROR "the installed plugin-host wrote other output than ${EXPECTED}")
endif()

# The installed Python module finds the installed plug-in through its own
# run path, under whatever prefix it was installed.
if(PYTHON)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env "PYTHONPATH=${PREFIX}/${PYTHONDIR}" PYTHONDONTWRITEBYTECODE=1
            "${PYTHON}" -c "import os, sys, parabolic_sar; print(os.path.realpath(parabolic_sar.PLUGIN))"
        WORKING_DIRECTORY "${PREFIX}"
        RESULT_VARIABLE rc OUTPUT_VARIABLE plugin ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
    file(REAL_PATH "${PREFIX}" prefix)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "the installed module does not import (${rc}):\n${err}")
    endif()
    string(FIND "${plugin}" "${prefix}/" at)
    if(NOT at EQUAL 0)
        message(FATAL_ERROR "the installed module runs ${plugin}, not the plug-in installed under ${prefix}")
    endif()
endif()

# Run from a folder that holds a libgcc_s.so.1 of its own, it loads the
# system's; and no installed binary has a run path that reaches the current
# folder.
if(DECOY)
    set(work "${PREFIX}-decoy")
    file(REMOVE_RECURSE "${work}")
    file(MAKE_DIRECTORY "${work}")
    file(COPY_FILE "${DECOY}" "${work}/libgcc_s.so.1")
    execute_process(COMMAND "${PREFIX}/bin/plugin-host" "${EXAMPLE}"
        WORKING_DIRECTORY "${work}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(EXISTS "${work}/decoy-loaded")
        message(FATAL_ERROR "the installed plugin-host loaded the libgcc_s.so.1 of the folder it ran in:\n${err}")
    endif()
    if(NOT rc EQUAL 0 OR NOT out STREQUAL expected)
        message(FATAL_ERROR "the installed plugin-host failed (${rc}) in a folder with a libgcc_s.so.1:\n${err}")
    endif()
endif()
if(READELF)
    set(DIR "${PREFIX}")
    set(LIST "")
    include("${CMAKE_CURRENT_LIST_DIR}/check_run_paths.cmake")
endif()
