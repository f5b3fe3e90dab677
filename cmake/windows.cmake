# SPDX-License-Identifier: GPL-3.0-or-later
# What the Windows build (cmake/mingw-w64.cmake) does differently, included
# from the top CMakeLists.txt. The portable code is the same; the platform
# services come from platform/win32/, and the programs carry the C++ runtime
# inside them, so they need nothing but the DLLs every Windows has.

# libstdc++, libgcc and winpthread linked in, not beside the program.
add_link_options(-static)
# Windows 7 and later; the wide-character forms of the system's calls.
add_compile_definitions(_WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX)

# Built without Qt (the window is another port), benchmarks or fuzz replayers.
set(ZOR_GUI OFF CACHE BOOL "" FORCE)
set(ZOR_BENCH OFF CACHE BOOL "" FORCE)

# GoogleTest from Debian's source package, built with the cross compiler.
set(ZOR_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources (libgtest-dev)")
function(zor_add_googletest)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(${ZOR_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endfunction()
