# Installing ZOR_Read as a Linux program (cmake --install), and its Debian
# package built by CPack (scripts/package.sh). The window installs as
# ZOR_Read, the name users and the settings file know, with zor-read beside
# it as a link in the lower-case form commands usually have.
include(GNUInstallDirs)

set(ZOR_APP_ID org.zorread.ZorRead)
set(ZOR_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(ZOR_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
# udev reads /usr/lib/udev/rules.d (the package's prefix is /usr).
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
endif()

# Manual pages and the changelog compressed as Debian wants them (gzip -9n:
# no name and no time stamp inside).
set(ZOR_GZIPPED)
foreach(src ZOR_Read.1 zor-read-cli.1 changelog)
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

install(FILES ${ZOR_PACKAGING_DIR}/70-zor-read.rules DESTINATION ${ZOR_UDEV_RULES_DIR})
install(FILES ${ZOR_PACKAGING_DIR}/zor-read-cli.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME zor-read-cli)
install(FILES ${ZOR_PACKAGING_DIR}/copyright ${ZOR_PACKAGING_OUT}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zor-read)

# The Debian package: zor-read_<version>_amd64.deb in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zor-read)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The ZOR_Read developers <zor-read@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reads the SD card and telemetry of a Vantrel display unit")
set(CPACK_PACKAGE_DESCRIPTION "ZOR_Read is a tool for model pilots. It reads the catalogue of the SD
card in a Vantrel telemetry display attached through its FT232R USB-serial
adapter, saves sounds as WAV files, and decodes recorded and live telemetry
into log lines that it streams over UDP to the Orvane viewer.

The package holds the window (zor-read), the same jobs without a window
(zor-read-cli), and a udev rule that lets the user at the desk open the
adapter without joining the dialout group.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
include(CPack)

# The installed files read by the desktop's own tools (the package itself is
# checked by lintian in scripts/check-package.sh).
add_test(NAME Packaging.Files COMMAND ${ZOR_PACKAGING_DIR}/check-files.sh ${ZOR_PACKAGING_DIR} ${ZOR_PACKAGING_OUT})
