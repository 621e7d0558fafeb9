# What `cmake --install` lays out and `make deb` packs: bin/satchel, its manual pages, and in
# share/satchel the stub it starts from and the examples. The stub comes from the Windows build
# tree (make build makes both), since this tree cannot compile it.
include(GNUInstallDirs)
set(SATCHEL_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/satchel)
install(FILES ${SATCHEL_BIN_DIR}/satchel-stub.exe DESTINATION ${SATCHEL_SHARE_DIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${SATCHEL_SHARE_DIR}/examples
  PATTERN CMakeLists.txt EXCLUDE)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/cli.md
  ${CMAKE_SOURCE_DIR}/docs/format.md ${CMAKE_SOURCE_DIR}/docs/extensions.md
  ${CMAKE_SOURCE_DIR}/docs/language-files.md ${CMAKE_SOURCE_DIR}/docs/running-packages.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package. Its Depends come from the shared libraries satchel links, as
# dpkg-shlibdeps finds them, so the package installs wherever those libraries can.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME satchel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Satchel")
set(CPACK_PACKAGE_CONTACT "Satchel developers <satchel@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "build, inspect and unpack self-extracting setup packages for Windows")
set(CPACK_PACKAGE_DESCRIPTION
  "satchel makes self-extracting setup programs for 32-bit Windows: one .exe file that shows a
small wizard (or runs silently), extracts its files and can start a program. It also shows what
a package holds and unpacks one on any machine. The Windows stub the packages start with comes
with it.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Wine runs the packages that satchel makes; useful beside it, not needed by it.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "wine, osslsigncode")
include(CPack)
