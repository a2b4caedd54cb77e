# `cmake --install`: plugin-host in bin/, the plug-in and the stand-in host
# library in lib/ (on Windows, the DLLs in bin/ beside the program, where the
# loader looks). The installed plugin-host finds its plug-in in
# ../lib/<multiarch>/parabolic-sar, and
# the plug-in finds the stand-in host library beside it. CPack makes a
# tarball of that on Linux and a ZIP on Windows.
# Run paths are absolute or start at $ORIGIN, never empty or relative: an
# empty entry means the current folder, where the loader would take any
# library of a needed name (libgcc_s.so.1 in a data folder). CMake pads a
# build run path shorter than the install one with empty entries, to make
# room for the install's rewrite; the plug-in's one run path, $ORIGIN, holds
# in the build tree as well (the stand-in host library lies beside it there
# too), so it is built with it.
set_target_properties(ParabolicSAR PROPERTIES INSTALL_RPATH "$ORIGIN" BUILD_WITH_INSTALL_RPATH ON)
# The build in MSVC's ABI makes the Windows package: its DLLs at the top,
# for hosts built with MSVC (most Windows hosts); the MinGW build's DLLs, and
# the plugin-host that runs them, in mingw/, for hosts built with MinGW.
if(SAR_MSVC_ABI_STANDIN)
    set(sar_dll_dir .)
else()
    set(sar_dll_dir ${CMAKE_INSTALL_BINDIR})
endif()
install(TARGETS ParabolicSAR SysFuncs
    LIBRARY DESTINATION ${SAR_INSTALL_PLUGINDIR} COMPONENT program
    RUNTIME DESTINATION ${sar_dll_dir} COMPONENT program
    ARCHIVE DESTINATION ${SAR_INSTALL_PLUGINDIR} COMPONENT program)
if(SAR_MSVC_ABI_STANDIN)
    set(mingw ${SAR_MINGW_BUILD_DIR}/bin)
    set(mingw_files ${mingw}/ParabolicSAR.dll ${mingw}/SysFuncs.dll ${mingw}/plugin-host.exe)
    install(CODE "foreach(f IN ITEMS ${mingw_files})
        if(NOT EXISTS \${f})
            message(FATAL_ERROR \"the Windows package holds the MinGW build too: no \${f} (build the mingw32 preset first, or pass -DSAR_MINGW_BUILD_DIR)\")
        endif()
    endforeach()" COMPONENT program)
    install(FILES ${mingw_files} DESTINATION mingw COMPONENT program)
    # Stripped as that build's own package strips them.
    find_program(SAR_MINGW_STRIP NAMES i686-w64-mingw32-strip llvm-strip-14 llvm-strip REQUIRED)
    install(CODE "foreach(f IN ITEMS ParabolicSAR.dll SysFuncs.dll plugin-host.exe)
        execute_process(COMMAND ${SAR_MINGW_STRIP} \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/mingw/\${f}\" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()" COMPONENT program)
endif()
if(TARGET plugin-host)
    # No run path: plugin-host links no library of ours and loads the
    # plug-in by its full path.
    install(TARGETS plugin-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
endif()
# On Windows the README sits at the top of the folder, as people look for it there.
install(FILES README.md DESTINATION $<IF:$<BOOL:${WIN32}>,.,${SAR_INSTALL_DOCDIR}> COMPONENT program)

set(CPACK_PACKAGE_NAME ParabolicSAR)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_SYSTEM_NAME win32)
else()
    set(CPACK_GENERATOR TGZ)
    set(CPACK_SYSTEM_NAME ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
endif()
set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME}")
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    include(${CMAKE_CURRENT_LIST_DIR}/DebianPackage.cmake)
endif()
# Settings that differ by generator, read when cpack runs.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/CPackGenerators.cmake)
include(CPack)
