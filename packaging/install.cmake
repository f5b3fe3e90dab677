# SPDX-License-Identifier: GPL-3.0-or-later
# Installing ZOR_Read as a Linux program (cmake --install); the Debian package
# (debian/, built by scripts/package.sh) takes its files from the same rules,
# all but the udev rule, which dh_installudev puts where udev reads it. The
# window installs as
# ZOR_Read, the name users and the settings file know, with zor-read beside
# it as a link in the lower-case form commands usually have.
include(GNUInstallDirs)

set(ZOR_APP_ID org.zorread.zorread)
set(ZOR_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(ZOR_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
# udev reads /usr/lib/udev/rules.d (for a prefix of /usr).
set(ZOR_UDEV_RULES_DIR lib/udev/rules.d CACHE STRING "Folder of the udev rule, relative to the prefix")
file(MAKE_DIRECTORY ${ZOR_PACKAGING_OUT})

install(TARGETS zor-read-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET ZOR_Read)
  install(TARGETS ZOR_Read RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  file(CREATE_LINK ZOR_Read ${ZOR_PACKAGING_OUT}/zor-read SYMBOLIC)
  install(FILES ${ZOR_PACKAGING_OUT}/zor-read DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${ZOR_PACKAGING_DIR}/${ZOR_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${ZOR_PACKAGING_DIR}/${ZOR_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${ZOR_PACKAGING_DIR}/${ZOR_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  # The PNG sizes rendered for the window (packaging/icons.cmake, from frontends/qt).
  install(DIRECTORY ${ZOR_ICON_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
endif()

# Manual pages compressed as Debian wants them (gzip -9n:
# no name and no time stamp inside).
set(ZOR_GZIPPED)
foreach(src ZOR_Read.1 zor-read-cli.1)
  add_custom_command(OUTPUT ${ZOR_PACKAGING_OUT}/${src}.gz
                     COMMAND gzip -9n -c ${ZOR_PACKAGING_DIR}/${src} > ${ZOR_PACKAGING_OUT}/${src}.gz
                     DEPENDS ${ZOR_PACKAGING_DIR}/${src} VERBATIM)
  list(APPEND ZOR_GZIPPED ${ZOR_PACKAGING_OUT}/${src}.gz)
endforeach()
add_custom_target(zor-packaging-files ALL DEPENDS ${ZOR_GZIPPED})
file(CREATE_LINK ZOR_Read.1.gz ${ZOR_PACKAGING_OUT}/zor-read.1.gz SYMBOLIC)
install(FILES ${ZOR_PACKAGING_OUT}/zor-read-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(TARGET ZOR_Read)
  install(FILES ${ZOR_PACKAGING_OUT}/ZOR_Read.1.gz ${ZOR_PACKAGING_OUT}/zor-read.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

install(FILES ${ZOR_PACKAGING_DIR}/60-zor-read.rules DESTINATION ${ZOR_UDEV_RULES_DIR})
install(FILES ${ZOR_PACKAGING_DIR}/zor-read-cli.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME zor-read-cli)

# The installed files read by the desktop's own tools (the package itself is
# checked by lintian in scripts/check-package.sh).
if(BUILD_TESTING)
  add_test(NAME Packaging.Files COMMAND ${ZOR_PACKAGING_DIR}/check-files.sh ${ZOR_PACKAGING_DIR} ${ZOR_PACKAGING_OUT})
endif()
