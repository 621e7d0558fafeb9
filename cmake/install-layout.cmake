# What `cmake --install` lays out, in both build trees, and `make deb` packs: bin/satchel (or
# bin/satchel.exe), the manual pages (host), and in share/satchel the stub it starts from and the
# examples. The stub and the sample extension come from the bin folder the host and win32 presets
# share (build/bin), where the Windows tree builds them (make build makes both trees). Text files
# keep their LF line ends on Windows too, so that a package made from them has the same bytes
# everywhere.
include(GNUInstallDirs)
set(SATCHEL_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/satchel)
# The uninstall companion lies beside the stub, where satchel pack --uninstall looks for it.
install(FILES ${SATCHEL_BIN_DIR}/satchel-stub.exe ${SATCHEL_BIN_DIR}/satchel-uninstall.exe
  DESTINATION ${SATCHEL_SHARE_DIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${SATCHEL_SHARE_DIR}/examples
  PATTERN CMakeLists.txt EXCLUDE)
# The sample extension library built, beside its source: a Linux author has no compiler for it.
install(FILES ${SATCHEL_BIN_DIR}/examples/keep-settings.dll
  DESTINATION ${SATCHEL_SHARE_DIR}/examples/extension)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/cli.md
  ${CMAKE_SOURCE_DIR}/docs/format.md ${CMAKE_SOURCE_DIR}/docs/extensions.md
  ${CMAKE_SOURCE_DIR}/docs/language-files.md ${CMAKE_SOURCE_DIR}/docs/running-packages.md
  ${CMAKE_SOURCE_DIR}/docs/uninstall.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

