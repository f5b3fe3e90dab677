# SPDX-License-Identifier: GPL-3.0-or-later
# The platform services of the system the build is for: their sources
# (ZOR_PLATFORM_SOURCES, part of zorcore) and the system libraries they call
# (ZOR_PLATFORM_LIBS). Nothing else in the build names a system.
if(WIN32)
  file(GLOB ZOR_PLATFORM_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../platform/win32/*.cpp)
  set(ZOR_PLATFORM_LIBS ws2_32 setupapi advapi32 winmm shell32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows.cmake)
else()
  file(GLOB ZOR_PLATFORM_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../platform/posix/*.cpp)
  set(ZOR_PLATFORM_LIBS)
endif()
