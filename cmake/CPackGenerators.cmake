# Read by cpack for each generator (CPACK_PROJECT_CONFIG_FILE).

# A Debian package's summary is the first line of its own description; the
# project's summary would otherwise be put before it.
if(CPACK_GENERATOR STREQUAL "DEB")
    unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
endif()
