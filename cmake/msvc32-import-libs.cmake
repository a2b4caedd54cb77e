# Import libraries for the run-time DLLs a /MD build links against, made
# with llvm-dlltool from the export tables of Wine's own DLLs. Stdcall and
# fastcall names are decorated in a 32-bit object (_Name@8) but exported
# plain; their decorations come from Wine's import libraries, which know
# them. Made this way (short import members, not Wine's compiled stubs) the
# libraries link with /safeseh.
#
# sar_msvc32_import_lib(NAME DLL_DIR WINE_LIB_DIR OUT_DIR [EXCLUDE names...])

function(sar_msvc32_import_lib name dll_dir wine_lib_dir out_dir)
    cmake_parse_arguments(PARSE_ARGV 4 arg "" "" "EXCLUDE")
    set(lib ${out_dir}/${name}.lib)
    set(dll ${dll_dir}/${name}.dll)
    if(NOT EXISTS ${dll})
        message(FATAL_ERROR "msvc32: ${dll} not found (Debian: wine32:i386; script/bootstrap --ci)")
    endif()
    set(stamp "${dll};${arg_EXCLUDE}")
    if(EXISTS ${lib} AND EXISTS ${lib}.stamp)
        file(READ ${lib}.stamp old)
        if(old STREQUAL stamp AND NOT ${dll} IS_NEWER_THAN ${lib})
            return()
        endif()
    endif()

    execute_process(COMMAND ${SAR_LLVM_READOBJ} --coff-exports ${dll}
                    OUTPUT_VARIABLE exports RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "msvc32: ${SAR_LLVM_READOBJ} --coff-exports ${dll} failed")
    endif()
    string(REGEX MATCHALL "Name: [^\n]+" names "${exports}")

    # Decorated names from Wine's import library, by their plain name.
    set(decorated "")
    if(EXISTS ${wine_lib_dir}/lib${name}.a)
        execute_process(COMMAND ${SAR_LLVM_NM} ${wine_lib_dir}/lib${name}.a
                        OUTPUT_VARIABLE symbols RESULT_VARIABLE rc ERROR_QUIET)
        string(REGEX MATCHALL "__imp_[^\n]*@[0-9]+" imps "${symbols}")
        foreach(imp IN LISTS imps)
            # Less "__imp_" and the one prefix the object's mangling adds
            # ("_" for cdecl and stdcall, "@" for fastcall). (REGEX REPLACE
            # with "^" would strip every leading "_", not one.)
            string(SUBSTRING "${imp}" 7 -1 sym)
            string(REGEX REPLACE "@[0-9]+$" "" plain "${sym}")
            set(decoration_${plain} ${sym})
        endforeach()
    endif()

    set(def "LIBRARY ${name}.dll\nEXPORTS\n")
    foreach(line IN LISTS names)
        string(REGEX REPLACE "^Name: *" "" export "${line}")
        string(STRIP "${export}" export)
        if(export STREQUAL "" OR export IN_LIST arg_EXCLUDE)
            continue()
        endif()
        if(DEFINED decoration_${export})
            string(APPEND def "    ${decoration_${export}}\n")
        else()
            string(APPEND def "    ${export}\n")
        endif()
    endforeach()
    file(WRITE ${out_dir}/${name}.def "${def}")
    execute_process(COMMAND ${SAR_LLVM_DLLTOOL} -m i386 -k -d ${out_dir}/${name}.def -l ${lib}
                    RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "msvc32: ${SAR_LLVM_DLLTOOL} could not make ${lib}")
    endif()
    file(WRITE ${lib}.stamp "${stamp}")
endfunction()
