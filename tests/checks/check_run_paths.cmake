cmake_minimum_required(VERSION 3.25)

# No binary has an empty or relative run-path entry (DT_RUNPATH or DT_RPATH):
# the loader reads an empty entry as the current folder and a relative one
# from the current folder, so a library of a needed name lying where the
# program is run would be loaded in place of the system's. Entries must be
# absolute or start at $ORIGIN.
#   cmake -DREADELF=<readelf> [-DLIST=<file of paths, one a line>] [-DDIR=<folder>] -P check_run_paths.cmake
# LIST names binaries that must exist; every ELF program or shared library
# under DIR is checked as well.

set(files "")
if(LIST)
    file(STRINGS "${LIST}" listed ENCODING UTF-8) # else a line breaks at each byte outside ASCII
    foreach(f IN LISTS listed)
        if(NOT EXISTS "${f}")
            message(FATAL_ERROR "${f}: not built")
        endif()
        list(APPEND files "${f}")
    endforeach()
endif()
if(DIR)
    file(GLOB_RECURSE found LIST_DIRECTORIES false "${DIR}/*")
    foreach(f IN LISTS found)
        if(IS_SYMLINK "${f}")
            continue()
        endif()
        # An ELF program or shared object: the magic, then e_type 2 or 3
        # (little-endian, at byte 16).
        file(READ "${f}" head LIMIT 18 HEX)
        if(head MATCHES "^7f454c46" AND head MATCHES "(02|03)00$")
            list(APPEND files "${f}")
        endif()
    endforeach()
    if(NOT files)
        message(FATAL_ERROR "no ELF binary under ${DIR}")
    endif()
endif()
list(REMOVE_DUPLICATES files)

set(bad "")
set(count 0)
foreach(f IN LISTS files)
    execute_process(COMMAND "${READELF}" -d -W "${f}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${READELF} -d ${f} failed:\n${err}")
    endif()
    math(EXPR count "${count} + 1")
    string(REGEX MATCHALL "\\((RUNPATH|RPATH)\\)[^\n]*\\[[^]\n]*\\]" entries "${out}")
    foreach(entry IN LISTS entries)
        string(REGEX REPLACE "^\\((RUNPATH|RPATH)\\)[^[]*\\[(.*)\\]$" "\\1" tag "${entry}")
        string(REGEX REPLACE "^\\((RUNPATH|RPATH)\\)[^[]*\\[(.*)\\]$" "\\2" value "${entry}")
        # Split on ':' keeping empty entries (a CMake list drops none, but
        # an empty list element needs a placeholder to be seen).
        string(REPLACE ":" ";<>" parts "<>${value}")
        foreach(part IN LISTS parts)
            string(REGEX REPLACE "^<>" "" dir "${part}")
            if(dir STREQUAL "")
                list(APPEND bad "${f}: ${tag} [${value}] has an empty entry (the current folder)")
            elseif(NOT dir MATCHES "^(/|\\$ORIGIN(/|$)|\\$\\{ORIGIN\\}(/|$))")
                list(APPEND bad "${f}: ${tag} [${value}] has the relative entry '${dir}'")
            endif()
        endforeach()
    endforeach()
endforeach()
list(REMOVE_DUPLICATES bad)
if(bad)
    list(JOIN bad "\n" shown)
    message(FATAL_ERROR "run paths that reach the current folder:\n${shown}")
endif()
message(STATUS "${count} binaries checked: every run-path entry is absolute or starts at $ORIGIN")
