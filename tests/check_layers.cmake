cmake_minimum_required(VERSION 3.25)

# Every project include names its folder ("series/SeriesVar.h"), and each
# layer includes only from itself and the layers below it.
#   cmake -DSOURCE_DIR=<root> -P check_layers.cmake
set(allowed_host      host)
set(allowed_sysfuncs  sysfuncs host)
set(allowed_series    series host)
set(allowed_indicator indicator series host)
set(allowed_plugin    plugin indicator series host)
# The runner plays the host: the host's record and the plug-in's entry type,
# nothing of the plug-in's inside.
set(allowed_runner    runner host plugin/PluginEntry.h)

set(failures "")
foreach(layer host sysfuncs series indicator plugin runner)
    file(GLOB_RECURSE sources "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.cpp")
    foreach(source IN LISTS sources)
        file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
            string(REGEX MATCH "^[^/]*" folder "${included}")
            if(NOT included MATCHES "/")
                list(APPEND failures "${source}: \"${included}\" does not name its folder")
            elseif(NOT folder IN_LIST allowed_${layer} AND NOT included IN_LIST allowed_${layer})
                list(APPEND failures "${source}: ${layer}/ may not include \"${included}\"")
            endif()
        endforeach()
    endforeach()
endforeach()

if(failures)
    list(JOIN failures "\n  " shown)
    message(FATAL_ERROR "layer rule broken:\n  ${shown}")
endif()
message(STATUS "every include follows the layers")
