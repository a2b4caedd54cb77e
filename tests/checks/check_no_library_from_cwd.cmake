cmake_minimum_required(VERSION 3.25)

# plugin-host run in a folder that holds a libgcc_s.so.1 of its own loads
# the system's, not that one: first the decoy is shown to leave its mark
# when it is loaded (as a plug-in), then plugin-host runs the example there.
#   cmake -DPLUGIN_HOST=<program> -DDECOY=<decoy library> -DINPUT=<csv> -DEXPECTED=<csv> -DOUT=<folder>
#         -P check_no_library_from_cwd.cmake
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
file(COPY_FILE "${DECOY}" "${OUT}/libgcc_s.so.1")
file(COPY_FILE "${INPUT}" "${OUT}/prices.csv")

execute_process(COMMAND "${PLUGIN_HOST}" prices.csv --plugin ./libgcc_s.so.1
    WORKING_DIRECTORY "${OUT}" RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT EXISTS "${OUT}/decoy-loaded")
    message(FATAL_ERROR "the decoy left no mark when loaded as a plug-in (exit ${rc}):\n${err}")
endif()
file(REMOVE "${OUT}/decoy-loaded")

execute_process(COMMAND "${PLUGIN_HOST}" prices.csv
    WORKING_DIRECTORY "${OUT}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(EXISTS "${OUT}/decoy-loaded")
    message(FATAL_ERROR "${PLUGIN_HOST} loaded the libgcc_s.so.1 of the folder it ran in (exit ${rc}):\n${err}")
endif()
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${PLUGIN_HOST} failed (${rc}):\n${err}")
endif()
file(READ "${EXPECTED}" expected)
if(NOT out STREQUAL expected)
    message(FATAL_ERROR "${PLUGIN_HOST} wrote other output than ${EXPECTED}")
endif()
