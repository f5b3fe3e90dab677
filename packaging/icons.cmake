# SPDX-License-Identifier: GPL-3.0-or-later
# The program's icon in the sizes a desktop asks for: PNGs rendered at build
# time from org.zorread.zorread.svg (beside this file) with rsvg-convert, laid
# out as the hicolor theme wants them: ${ZOR_ICON_DIR}/NxN/apps/org.zorread.zorread.png.
# Included by frontends/qt, which builds the same files into the window, so the
# desktop entry, the window and its About box show one picture.
set(ZOR_ICON_SIZES 16 24 32 48 64 128 256)
set(ZOR_ICON_SVG ${CMAKE_CURRENT_LIST_DIR}/org.zorread.zorread.svg)
set(ZOR_ICON_DIR ${CMAKE_BINARY_DIR}/packaging/icons CACHE INTERNAL "Where the icon PNGs are rendered")
find_program(ZOR_RSVG_CONVERT rsvg-convert)
if(NOT ZOR_RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert not found: it renders the window's icon (Debian package librsvg2-bin, "
                      "installed by scripts/setup.sh build)")
endif()
set(ZOR_ICON_PNGS)
foreach(size ${ZOR_ICON_SIZES})
  set(dir ${ZOR_ICON_DIR}/${size}x${size}/apps)
  add_custom_command(OUTPUT ${dir}/org.zorread.zorread.png
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
                     COMMAND ${ZOR_RSVG_CONVERT} --width ${size} --height ${size}
                             --output ${dir}/org.zorread.zorread.png ${ZOR_ICON_SVG}
                     DEPENDS ${ZOR_ICON_SVG} VERBATIM)
  list(APPEND ZOR_ICON_PNGS ${dir}/org.zorread.zorread.png)
endforeach()
