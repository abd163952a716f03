# SPDX-License-Identifier: MIT
# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (posix threads,
# needed for std::thread and std::mutex). scripts/setup-windows.sh installs
# the compiler and builds pugixml into the prefix below.
#
#   cmake -G Ninja -B build-windows \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake ...
#
# GLOSSMITH_WINDOWS_PREFIX: where the Windows builds of the libraries live
#   (default: build-windows-deps/prefix beside this cmake/ folder, so the
#   same file works for the project, for the libraries and for test programs).
# GLOSSMITH_WINDOWS_QT_PREFIX: where Qt for Windows lives (default:
#   build-windows-deps/qt6-prefix, made by scripts/build-windows-qt.sh).
# GLOSSMITH_WINDOWS_STATIC_RUNTIME: link libgcc, libstdc++ and winpthread
#   statically so that an .exe runs alone (default ON). Turn it OFF to use
#   libstdc++-6.dll & co. like the Qt DLLs do.
# GLOSSMITH_WINEPREFIX: wine prefix for ctest and CMAKE_CROSSCOMPILING_EMULATOR
#   (default: build-windows-deps/wine).

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_mingw}-windres)
# The -posix suffix hides the binutils prefix from CMake, so name them.
set(CMAKE_AR ${_mingw}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${_mingw}-ranlib CACHE FILEPATH "")
set(CMAKE_OBJCOPY ${_mingw}-objcopy CACHE FILEPATH "")
set(CMAKE_STRIP ${_mingw}-strip CACHE FILEPATH "")

get_filename_component(_glossmith_deps "${CMAKE_CURRENT_LIST_DIR}/../build-windows-deps" ABSOLUTE)
if(NOT GLOSSMITH_WINDOWS_PREFIX AND DEFINED ENV{GLOSSMITH_WINDOWS_PREFIX})
  set(GLOSSMITH_WINDOWS_PREFIX "$ENV{GLOSSMITH_WINDOWS_PREFIX}")
endif()
set(GLOSSMITH_WINDOWS_PREFIX "${_glossmith_deps}/prefix" CACHE PATH
    "Prefix with the Windows builds of pugixml and the CLI11 headers")
if(NOT GLOSSMITH_WINDOWS_QT_PREFIX AND DEFINED ENV{GLOSSMITH_WINDOWS_QT_PREFIX})
  set(GLOSSMITH_WINDOWS_QT_PREFIX "$ENV{GLOSSMITH_WINDOWS_QT_PREFIX}")
endif()
set(GLOSSMITH_WINDOWS_QT_PREFIX "${_glossmith_deps}/qt6-prefix" CACHE PATH
    "Prefix with Qt 6 built for Windows")
option(GLOSSMITH_WINDOWS_STATIC_RUNTIME "Link the GCC runtime and winpthread statically" ON)

# try_compile() projects read this file again: hand the settings on.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES
  GLOSSMITH_WINDOWS_PREFIX GLOSSMITH_WINDOWS_QT_PREFIX GLOSSMITH_WINDOWS_STATIC_RUNTIME GLOSSMITH_WINEPREFIX)

# Look for libraries and headers only in the MinGW sysroot and our prefixes,
# never in the host's /usr; programs (moc, host tools) come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${_mingw} "${GLOSSMITH_WINDOWS_PREFIX}" "${GLOSSMITH_WINDOWS_QT_PREFIX}")
list(APPEND CMAKE_PREFIX_PATH "${GLOSSMITH_WINDOWS_PREFIX}" "${GLOSSMITH_WINDOWS_QT_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(GLOSSMITH_WINDOWS_STATIC_RUNTIME)
  # -static also picks libwinpthread.a over the DLL's import library; the
  # Windows system libraries are import archives and still link as usual.
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
  set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
  set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
endif()

# Tests and helpers built for Windows run under wine (ctest, add_custom_command),
# in the wine prefix of scripts/setup-windows.sh and with the Qt DLLs on PATH.
set(GLOSSMITH_WINEPREFIX "${_glossmith_deps}/wine" CACHE PATH "Wine prefix for running the .exe files")
find_program(GLOSSMITH_WINE wine)
if(GLOSSMITH_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env "WINEPREFIX=${GLOSSMITH_WINEPREFIX}" WINEDEBUG=-all
      "WINEPATH=Z:${GLOSSMITH_WINDOWS_QT_PREFIX}/bin" "${GLOSSMITH_WINE}")
endif()
