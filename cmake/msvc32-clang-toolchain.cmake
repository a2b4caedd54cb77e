# 32-bit Windows DLLs in Microsoft's C++ ABI, for hosts built with MSVC,
# made with open tools: clang-cl and lld-link (LLVM 14) against MSVC's open
# source STL headers, Wine's MSVC-style C run-time headers, import
# libraries of Wine's run-time DLLs, and the project's stand-ins for the
# compiler support headers and start-up code (vcruntime/). /MD: the DLLs
# use the Visual C++ 2015-2022 run time (ucrtbase, vcruntime140,
# msvcp140). Tests run under 32-bit Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(SAR_MSVC_ABI_STANDIN ON)

set(_sar_root ${CMAKE_CURRENT_LIST_DIR}/..)
get_filename_component(_sar_root ${_sar_root} ABSOLUTE)

find_program(SAR_CLANG_CL NAMES clang-cl-14 clang-cl REQUIRED)
find_program(SAR_LLD_LINK NAMES lld-link-14 lld-link REQUIRED)
find_program(SAR_LLVM_LIB NAMES llvm-lib-14 llvm-lib REQUIRED)
find_program(SAR_LLVM_DLLTOOL NAMES llvm-dlltool-14 llvm-dlltool REQUIRED)
find_program(SAR_LLVM_NM NAMES llvm-nm-14 llvm-nm REQUIRED)
find_program(SAR_LLVM_READOBJ NAMES llvm-readobj-14 llvm-readobj REQUIRED)
find_program(SAR_LLVM_RC NAMES llvm-rc-14 llvm-rc)
find_program(SAR_LLVM_MT NAMES llvm-mt-14 llvm-mt)

set(CMAKE_C_COMPILER ${SAR_CLANG_CL})
set(CMAKE_CXX_COMPILER ${SAR_CLANG_CL})
set(CMAKE_C_COMPILER_TARGET i686-pc-windows-msvc)
set(CMAKE_CXX_COMPILER_TARGET i686-pc-windows-msvc)
set(CMAKE_LINKER ${SAR_LLD_LINK} CACHE FILEPATH "")
set(CMAKE_AR ${SAR_LLVM_LIB} CACHE FILEPATH "")
if(SAR_LLVM_RC)
    set(CMAKE_RC_COMPILER ${SAR_LLVM_RC} CACHE FILEPATH "")
endif()
if(SAR_LLVM_MT)
    set(CMAKE_MT ${SAR_LLVM_MT} CACHE FILEPATH "")
endif()

# MSVC's STL headers: a checkout of microsoft/STL (its stl/inc), never
# copied into the project. script/bootstrap --ci says where they are.
set(SAR_MSVC_STL_DIR "${_sar_root}/../shared/msvc-stl" CACHE PATH
    "Folder of MSVC's STL (microsoft/STL at b29a16b86e87): holds stl/inc")
# Wine's development files for 32-bit Windows (Debian's libwine-dev:i386),
# extracted by script/bootstrap --ci, or installed.
set(SAR_WINE_SDK_DIR "${_sar_root}/.deps/libwine-dev-i386" CACHE PATH
    "Root of Debian's libwine-dev:i386, extracted or installed (/)")
# Wine's 32-bit Windows DLLs (Debian's wine32:i386): their export tables
# make the import libraries, and the tests run on them.
set(SAR_WINE_DLL_DIR "/usr/lib/i386-linux-gnu/wine/i386-windows" CACHE PATH "Wine's 32-bit Windows DLLs")

set(_sar_wine_include ${SAR_WINE_SDK_DIR}/usr/include/wine/wine)
set(_sar_wine_lib ${SAR_WINE_SDK_DIR}/usr/lib/i386-linux-gnu/wine/i386-windows)
if(NOT EXISTS ${SAR_MSVC_STL_DIR}/stl/inc/yvals_core.h)
    message(FATAL_ERROR "msvc32-clang: no MSVC STL headers at SAR_MSVC_STL_DIR=${SAR_MSVC_STL_DIR}; pass "
                        "-DSAR_MSVC_STL_DIR=<checkout of microsoft/STL at b29a16b86e87> (script/bootstrap --ci says where)")
endif()
if(NOT EXISTS ${_sar_wine_include}/msvcrt/corecrt.h)
    message(FATAL_ERROR "msvc32-clang: no Wine C run-time headers under SAR_WINE_SDK_DIR=${SAR_WINE_SDK_DIR}; "
                        "run script/bootstrap --ci (it extracts Debian's libwine-dev:i386 into .deps/)")
endif()

# The try_compile checks compile only; the start-up code is built by the
# project itself (vcruntime/), so a program could not be linked yet.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SAR_MSVC_STL_DIR SAR_WINE_SDK_DIR SAR_WINE_DLL_DIR)

# Headers, in order: the stand-ins (which fill gaps in Wine's C headers
# with #include_next), the STL, Wine's C run time, Wine's SAL annotations.
# /X: nothing from the environment's INCLUDE.
set(_sar_includes "/X")
foreach(dir ${_sar_root}/vcruntime/include ${SAR_MSVC_STL_DIR}/stl/inc ${_sar_wine_include}/msvcrt ${_sar_wine_include}/windows)
    string(APPEND _sar_includes " -imsvc \"${dir}\"")
endforeach()
# What cl.exe's defaults and /MD mean, spelt out: SSE2, and the STL's
# algorithms without the vectorised ones of its static library (not part of
# the run-time DLLs; the scalar ones give the same results).
set(_sar_flags "/arch:SSE2 /D_USE_STD_VECTOR_ALGORITHMS=0 -fms-compatibility-version=19.33")
set(CMAKE_C_FLAGS_INIT "${_sar_includes} ${_sar_flags}")
set(CMAKE_CXX_FLAGS_INIT "${_sar_includes} ${_sar_flags}")
set(CMAKE_MSVC_RUNTIME_LIBRARY MultiThreadedDLL)

# The run-time DLLs' import libraries, made from Wine's DLLs (see
# msvc32-import-libs.cmake); nothing else is linked by default.
get_property(_sar_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT _sar_in_try_compile)
    include(${CMAKE_CURRENT_LIST_DIR}/msvc32-import-libs.cmake)
    set(_sar_implibs ${CMAKE_BINARY_DIR}/msvc-import-libs)
    file(MAKE_DIRECTORY ${_sar_implibs})
    # atexit is the module's own (vcruntime/startup), as with /MD.
    sar_msvc32_import_lib(ucrtbase ${SAR_WINE_DLL_DIR} ${_sar_wine_lib} ${_sar_implibs} EXCLUDE atexit _onexit)
    sar_msvc32_import_lib(vcruntime140 ${SAR_WINE_DLL_DIR} ${_sar_wine_lib} ${_sar_implibs})
    sar_msvc32_import_lib(msvcp140 ${SAR_WINE_DLL_DIR} ${_sar_wine_lib} ${_sar_implibs})
    sar_msvc32_import_lib(kernel32 ${SAR_WINE_DLL_DIR} ${_sar_wine_lib} ${_sar_implibs})
    set(_sar_libs "")
    foreach(l msvcp140 vcruntime140 ucrtbase kernel32)
        string(APPEND _sar_libs " \"${_sar_implibs}/${l}.lib\"")
    endforeach()
    set(CMAKE_C_STANDARD_LIBRARIES "${_sar_libs}" CACHE STRING "Libraries every target links" FORCE)
    set(CMAKE_CXX_STANDARD_LIBRARIES "${_sar_libs}" CACHE STRING "Libraries every target links" FORCE)
endif()
set(CMAKE_EXE_LINKER_FLAGS_INIT "/nodefaultlib /safeseh")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "/nodefaultlib /safeseh")

include(${CMAKE_CURRENT_LIST_DIR}/wine-emulator.cmake)
