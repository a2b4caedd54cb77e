# The Debian packages (cpack -G DEB, or cpack --preset deb): parabolic-sar
# (plugin-host, the plug-in and the stand-in host library, the manual page,
# the bash completion, the README) and python3-parabolic-sar (the module).
# Each carries its copyright and changelog as Debian's policy asks, and
# passes lintian without errors (a test checks).

set(SAR_PACKAGE_MAINTAINER "Parabolic SAR developers <parabolic-sar@example.org>" CACHE STRING
    "The Debian packages' maintainer (name <address>)")
set(SAR_DEB_PROGRAM parabolic-sar)
set(SAR_DEB_PYTHON python3-parabolic-sar)

# The changelog, dated and compressed as policy wants it (gzip -9n: no name,
# no time stamp, so that the package is the same built twice).
set(SAR_MAINTAINER "${SAR_PACKAGE_MAINTAINER}")
set(debian ${PROJECT_BINARY_DIR}/packaging/debian)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog ${debian}/changelog @ONLY)
find_program(SAR_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${debian}/changelog.gz
    COMMAND ${SAR_GZIP} -9n -c ${debian}/changelog > ${debian}/changelog.gz
    DEPENDS ${debian}/changelog
    VERBATIM)
add_custom_target(sar_debian_files ALL DEPENDS ${debian}/changelog.gz)

# What each package's doc folder holds besides: its copyright and changelog.
set(SAR_DEB_COMPONENTS program)
if(TARGET sar_python)
    list(APPEND SAR_DEB_COMPONENTS python)
endif()
foreach(component IN LISTS SAR_DEB_COMPONENTS)
    set(package ${SAR_DEB_PROGRAM})
    if(component STREQUAL python)
        set(package ${SAR_DEB_PYTHON})
    endif()
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${debian}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endforeach()

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SAR_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME ${SAR_DEB_PROGRAM})
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION science)
# Each package's own summary (its description's first line): the project's
# summary is left out for DEB (CPackGenerators.cmake).
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION "Parabolic SAR indicator plug-in and plugin-host, its host runner
The Parabolic SAR (stop and reverse) plug-in of a charting and trading
host, with a stand-in for the host's function library, and plugin-host,
which plays the host on price data: CSV files (plain, gzip, zstd,
bzip2, xz or ZIP) in, the plug-in's stops out as CSV, an SVG chart or an
interactive page, in one call or bar by bar as a live chart follows a
feed.")

if(TARGET sar_python)
    set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME ${SAR_DEB_PYTHON})
    set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
    set(CPACK_DEBIAN_PYTHON_DESCRIPTION "Parabolic SAR of the plug-in itself, from NumPy and pandas
The Python module parabolic_sar runs the Parabolic SAR plug-in through the
stand-in host, as plugin-host runs it, so its stops are the plug-in's own:
sar(high, low) on NumPy arrays, pandas Series or a DataFrame, and Stream
for a feed followed bar by bar.")
    # The module needs the plug-in of the other package, which no shlibs
    # file names (it is a private library): its dependencies are given here,
    # those of the C++ run time as the program package's are found.
    set(python_version ${SAR_PYTHON_VERSION_MAJOR}.${SAR_PYTHON_VERSION_MINOR})
    math(EXPR python_next "${SAR_PYTHON_VERSION_MINOR} + 1")
    set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS OFF)
    set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
        "${SAR_DEB_PROGRAM} (= ${PROJECT_VERSION}), python3 (>= ${python_version}), python3 (<< ${SAR_PYTHON_VERSION_MAJOR}.${python_next}), python3-numpy, libc6, libgcc-s1, libstdc++6")
    set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS python3-pandas)
    set(SAR_PYTHON_PACKAGE ${SAR_DEB_PYTHON})
    set(SAR_PYTHON_PACKAGE_DIR /usr/${SAR_INSTALL_PYTHONDIR}/parabolic_sar)
    foreach(script postinst prerm)
        configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/python3-${script}.in ${debian}/python/${script} @ONLY
            FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endforeach()
    set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA "${debian}/python/postinst;${debian}/python/prerm")
endif()
