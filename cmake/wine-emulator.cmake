# Tests of a 32-bit Windows build run under 32-bit Wine, in a private
# prefix, without Wine's chatter. Included by the Windows toolchain files.
find_program(SAR_WINE NAMES wine wine-stable REQUIRED)
set(SAR_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "Wine prefix the tests run in")
set(CMAKE_CROSSCOMPILING_EMULATOR
    env WINEPREFIX=${SAR_WINEPREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= WINEARCH=win32 ${SAR_WINE})
# The command that makes the prefix, for the fixture the Wine tests require.
find_program(SAR_WINESERVER NAMES wineserver wineserver-stable PATHS /usr/lib/wine REQUIRED)
set(SAR_WINE_PREFIX_COMMAND
    sh ${CMAKE_CURRENT_LIST_DIR}/wine-prefix.sh ${SAR_WINEPREFIX} ${SAR_WINESERVER} ${CMAKE_CROSSCOMPILING_EMULATOR})
