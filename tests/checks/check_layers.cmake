cmake_minimum_required(VERSION 3.25)

# Every project include names its folder ("series/SeriesVar.h"; a wing of
# plugin-host as "runner/input/csv/Csv.h", its sub-wing named too), and each layer includes only from
# itself and the layers below it.
#   cmake -DSOURCE_DIR=<root> -P check_layers.cmake
set(allowed_host      host)
set(allowed_sysfuncs  sysfuncs host)
set(allowed_series    series host)
set(allowed_indicator indicator series host)
set(allowed_plugin    plugin indicator series host)
# plugin-host's wings, from the bottom: text < platform < system < input <
# session < output, chart < program. The runner plays the host: its bars are the host's
# records (host/, from the input up), and the session loads the plug-in by
# its entry type alone, nothing of the plug-in's inside.
set(allowed_runner/text    runner/text)
set(allowed_runner/platform runner/platform)
set(allowed_runner/system  runner/system runner/platform runner/text)
set(allowed_runner/input   runner/input runner/system runner/platform runner/text host)
set(allowed_runner/session runner/session runner/input runner/system runner/platform runner/text host plugin/PluginEntry.h)
set(allowed_runner/output  runner/output runner/session runner/input runner/system runner/platform runner/text host)
set(allowed_runner/chart   runner/chart runner/session runner/input runner/system runner/platform runner/text host)
set(allowed_runner/program runner/program runner/output runner/chart runner/session runner/input runner/system runner/platform
                           runner/text host plugin/PluginEntry.h)
set(layers host sysfuncs series indicator plugin
           runner/text runner/platform runner/system runner/input runner/session runner/output runner/chart runner/program)

set(failures "")
# A source of plugin-host's outside every wing would escape the rule.
file(GLOB loose "${SOURCE_DIR}/runner/*.h" "${SOURCE_DIR}/runner/*.cpp")
foreach(source IN LISTS loose)
    list(APPEND failures "${source}: belongs in one of runner/'s wings")
endforeach()
file(GLOB wings LIST_DIRECTORIES true "${SOURCE_DIR}/runner/*")
foreach(wing IN LISTS wings)
    file(RELATIVE_PATH name "${SOURCE_DIR}" "${wing}")
    if(IS_DIRECTORY "${wing}" AND NOT name IN_LIST layers)
        list(APPEND failures "${wing}: a wing the layer rule does not know")
    endif()
endforeach()

foreach(layer IN LISTS layers)
    file(GLOB_RECURSE sources "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.cpp")
    foreach(source IN LISTS sources)
        file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
            # The folder an include names: its wing, within the runner.
            if(included MATCHES "^runner/")
                string(REGEX MATCH "^runner/[^/]*" folder "${included}")
            else()
                string(REGEX MATCH "^[^/]*" folder "${included}")
            endif()
            if(NOT included MATCHES "/" OR included MATCHES "^runner/[^/]*$")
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
