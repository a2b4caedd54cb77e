cmake_minimum_required(VERSION 3.25)

# The chart as a person sees it: plugin-host draws the example, a real SVG
# renderer (rsvg-convert) turns it into a PNG, which must succeed and hold a
# picture of the chart's size.
#   cmake -DPLUGIN_HOST=<exe> -DRSVG=<rsvg-convert> -DINPUT=<csv> -DOUT=<folder> -P check_chart_renders.cmake
file(MAKE_DIRECTORY "${OUT}")
execute_process(COMMAND "${PLUGIN_HOST}" "${INPUT}" -o "${OUT}/chart.csv" --svg "${OUT}/chart.svg"
    RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "plugin-host failed (${rc}): ${err}")
endif()
file(REMOVE "${OUT}/chart.png")
execute_process(COMMAND "${RSVG}" --format png -o "${OUT}/chart.png" "${OUT}/chart.svg"
    RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR err)
    message(FATAL_ERROR "rsvg-convert could not render the chart (${rc}): ${err}")
endif()
file(READ "${OUT}/chart.png" header LIMIT 24 HEX)
# The PNG signature, then the IHDR chunk with the width and height.
string(SUBSTRING "${header}" 0 16 signature)
string(SUBSTRING "${header}" 32 16 size)
if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT size STREQUAL "000004b000000280")
    message(FATAL_ERROR "not a 1200 x 640 PNG: ${header}")
endif()
file(SIZE "${OUT}/chart.png" bytes)
if(bytes LESS 20000)
    message(FATAL_ERROR "the rendered chart is nearly empty (${bytes} bytes)")
endif()
