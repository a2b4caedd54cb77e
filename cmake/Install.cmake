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
install(TARGETS ParabolicSAR SysFuncs
    LIBRARY DESTINATION ${SAR_INSTALL_PLUGINDIR} COMPONENT program
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program
    ARCHIVE DESTINATION ${SAR_INSTALL_PLUGINDIR} COMPONENT program)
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
