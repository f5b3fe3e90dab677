# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-compiling for Windows with Debian's mingw-w64 compilers, the posix
# thread model (std::thread and std::mutex need it). ZOR_MINGW_ARCH picks the
# target: x86_64 (default) or i686.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DZOR_MINGW_ARCH=i686 ...
set(CMAKE_SYSTEM_NAME Windows)
if(NOT ZOR_MINGW_ARCH)
  set(ZOR_MINGW_ARCH x86_64)
endif()
set(CMAKE_SYSTEM_PROCESSOR ${ZOR_MINGW_ARCH})
set(ZOR_MINGW_TRIPLE ${ZOR_MINGW_ARCH}-w64-mingw32)
# Passed on to the try_compile projects CMake runs while configuring.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZOR_MINGW_ARCH)

set(CMAKE_C_COMPILER ${ZOR_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZOR_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZOR_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZOR_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
