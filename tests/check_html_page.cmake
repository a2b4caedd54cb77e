cmake_minimum_required(VERSION 3.25)

# The interactive page in a real browser: plugin-host writes the page for a
# price file, headless Chromium loads it from disk (offline), and the page
# must have drawn every bar (it says so in the DOM once drawn) with no error
# on the console. A screenshot is kept beside it.
# ARGS, when given, are more arguments for plugin-host. READOUT, when given, is a list of texts the readout (the last bar's, as
# the page opens) must hold, each exactly as the input wrote it.
#   cmake -DPLUGIN_HOST=<exe> -DCHROMIUM=<exe> -DINPUT=<csv> -DBARS=<n> -DOUT=<folder> [-DREADOUT=<texts>]
#         -P check_html_page.cmake
file(MAKE_DIRECTORY "${OUT}")
set(page "${OUT}/page.html")
execute_process(COMMAND "${PLUGIN_HOST}" "${INPUT}" ${ARGS} -o "${OUT}/page.csv" --html "${page}"
    RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "plugin-host failed (${rc}): ${err}")
endif()
set(browser "${CHROMIUM}" --headless --no-sandbox --disable-gpu --hide-scrollbars --no-first-run
    --user-data-dir=${OUT}/profile --enable-logging=stderr --v=0 --virtual-time-budget=15000)
execute_process(COMMAND ${browser} --dump-dom "file://${page}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE dom ERROR_VARIABLE log TIMEOUT 120)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "chromium failed (${rc}):\n${log}")
endif()
if(NOT dom MATCHES "data-bars-drawn=\"${BARS}\"")
    string(REGEX MATCH "<body[^>]*>" body "${dom}")
    message(FATAL_ERROR "the page did not draw ${BARS} bars: ${body}")
endif()
if(dom MATCHES "data-error=")
    string(REGEX MATCH "data-error=\"[^\"]*\"" error "${dom}")
    message(FATAL_ERROR "the page failed: ${error}")
endif()
if(DEFINED READOUT)
    string(REGEX MATCH "<div id=\"readout\">[^\n]*</div>" readout "${dom}")
    string(REPLACE "&nbsp;" " " readout "${readout}")
    foreach(text IN LISTS READOUT)
        string(FIND "${readout}" "${text}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "the readout lacks '${text}': ${readout}")
        endif()
    endforeach()
endif()
# The console's messages come on the log as CONSOLE lines.
string(REGEX MATCHALL "[^\n]*CONSOLE[^\n]*" console "${log}")
if(console)
    message(FATAL_ERROR "the page wrote to the console:\n${console}")
endif()
execute_process(COMMAND ${browser} --window-size=1280,720 --screenshot=${OUT}/page.png "file://${page}"
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET TIMEOUT 120)
if(NOT rc EQUAL 0 OR NOT EXISTS "${OUT}/page.png")
    message(FATAL_ERROR "chromium could not take a screenshot of the page (${rc})")
endif()
