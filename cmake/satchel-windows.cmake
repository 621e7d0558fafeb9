# What satchel.exe, the Windows build of satchel, links in place of the host's packages, under
# the names the host's packages give them:
# - CLI11, fmt and toml++ used header-only, from copies of the host's headers (the host's
#   include folder itself must stay out of a cross build: its C library headers are Linux's);
# - zlib from Debian's libz-mingw-w64-dev, linked statically, so satchel.exe needs no zlib1.dll;
# - libmspack compiled from the source scripts/setup fetches, as the stub's reader is, but whole
#   (cabinets and SZDD, with the library's own default I/O left in).
set(HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
foreach(folder CLI fmt toml++)
  if(NOT EXISTS /usr/include/${folder})
    message(FATAL_ERROR "/usr/include/${folder} is missing: run scripts/setup")
  endif()
  file(COPY /usr/include/${folder} DESTINATION ${HOST_HEADERS})
endforeach()

add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${HOST_HEADERS})
add_library(fmt::fmt INTERFACE IMPORTED)
target_include_directories(fmt::fmt SYSTEM INTERFACE ${HOST_HEADERS})
target_compile_definitions(fmt::fmt INTERFACE FMT_HEADER_ONLY=1)
add_library(tomlplusplus::tomlplusplus INTERFACE IMPORTED)
target_include_directories(tomlplusplus::tomlplusplus SYSTEM INTERFACE ${HOST_HEADERS})
target_compile_definitions(tomlplusplus::tomlplusplus INTERFACE TOML_HEADER_ONLY=1)
# The win32 thread model has no threads library: satchel/platform/platform_win32.cpp calls
# CreateThread.
add_library(Threads::Threads INTERFACE IMPORTED)

set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

# Offsets of 64 bits in libmspack's I/O and in satchel's streams alike (off_t must agree).
set(MSPACK_SRC ${CMAKE_SOURCE_DIR}/third_party/libmspack/mspack)
add_library(mspack_tool STATIC ${MSPACK_SRC}/cabd.c ${MSPACK_SRC}/szddd.c ${MSPACK_SRC}/lzssd.c
  ${MSPACK_SRC}/mszipd.c ${MSPACK_SRC}/lzxd.c ${MSPACK_SRC}/qtmd.c ${MSPACK_SRC}/system.c)
target_include_directories(mspack_tool SYSTEM PUBLIC ${MSPACK_SRC})
target_compile_definitions(mspack_tool PUBLIC _FILE_OFFSET_BITS=64
  PRIVATE SIZEOF_OFF_T=8 HAVE_INTTYPES_H=1 HAVE_STRING_H=1 HAVE_LIMITS_H=1)
add_library(PkgConfig::MSPACK ALIAS mspack_tool)

# The format library as the host tool has it: the stub's build drops its unwind tables, and
# satchel's byte sources throw through it.
get_target_property(format_sources satchel_format SOURCES)
list(TRANSFORM format_sources PREPEND ${CMAKE_SOURCE_DIR}/format/)
add_library(satchel_format_tool STATIC ${format_sources})
target_include_directories(satchel_format_tool PUBLIC ${CMAKE_SOURCE_DIR}/format)
target_compile_options(satchel_format_tool PRIVATE ${SATCHEL_WARNINGS} -fno-rtti)

# cmake --install build/win32 --prefix DIR lays out DIR/bin/satchel.exe and DIR/share/satchel as
# the Linux install has them; satchel.exe finds its stub there.
include(${CMAKE_CURRENT_LIST_DIR}/install-layout.cmake)
# The licences, for a Windows machine that has no /usr/share/common-licenses: LICENSE in the
# top folder, where it is seen first; beside the documents the page on what a package author
# gives with a package, libmspack's LGPL 2.1 (the stub and satchel.exe carry libmspack), and
# the notices of the libraries compiled into satchel.exe, from their Debian packages here.
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION .)
install(FILES ${CMAKE_SOURCE_DIR}/docs/licences.md ${CMAKE_SOURCE_DIR}/docs/ci.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/third_party/libmspack/COPYING.LIB
  DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME LGPL-2.1.txt)
foreach(library libcli11-dev libfmt-dev libtomlplusplus-dev libz-mingw-w64-dev)
  if(NOT EXISTS /usr/share/doc/${library}/copyright)
    message(FATAL_ERROR "/usr/share/doc/${library}/copyright is missing: run scripts/setup")
  endif()
  install(FILES /usr/share/doc/${library}/copyright
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/third-party RENAME ${library}.copyright)
endforeach()

# make windows-zip packs that layout, for Windows machines: satchel-VERSION-win32.zip with one
# top folder, bin\ inside it to put on PATH.
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME satchel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME satchel-${PROJECT_VERSION}-win32)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
