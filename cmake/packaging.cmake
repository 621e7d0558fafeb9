# The Debian package of the host build (make deb): the install layout and satchel's Depends.
include(${CMAKE_CURRENT_LIST_DIR}/install-layout.cmake)
# Debian's copyright file in its machine-readable format (the project under MIT, the stub's
# libmspack under LGPL 2.1), with the pages on what a package author gives with a package and
# on building packages in CI. The LICENSE file itself stays out: the copyright file holds it.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${CMAKE_SOURCE_DIR}/docs/licences.md
  ${CMAKE_SOURCE_DIR}/docs/ci.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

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
