# libmspack's cabinet decompressor, compiled from Debian's source package (scripts/setup puts it in
# third_party/, never committed). Only the cabinet reader and its three codecs; all I/O goes through
# the stub's own mspack_system, so the library's default system is left out.
set(MSPACK_SRC ${CMAKE_SOURCE_DIR}/third_party/libmspack/mspack)
if(NOT EXISTS ${MSPACK_SRC}/cabd.c)
  message(FATAL_ERROR "libmspack source missing: run scripts/setup")
endif()
# cabd.c is compiled inside stub/extract/cabinet_decompressor.c, which adds the stub's own
# constructor for the decompressor.
add_library(mspack STATIC
  ${CMAKE_SOURCE_DIR}/stub/extract/cabinet_decompressor.c ${MSPACK_SRC}/mszipd.c
  ${MSPACK_SRC}/lzxd.c ${MSPACK_SRC}/qtmd.c ${MSPACK_SRC}/system.c)
target_include_directories(mspack SYSTEM PUBLIC ${MSPACK_SRC})
target_compile_definitions(mspack PUBLIC MSPACK_NO_DEFAULT_SYSTEM)
# As the stub's own code: nothing unwinds through it, so no unwind tables, and arguments pushed
# without stack probes, which is safe while no frame reaches 4 KB: the build fails if one does.
# (Its other warnings are shown, not ours to mend.)
target_compile_options(mspack PRIVATE -Os -ffunction-sections
  -fno-asynchronous-unwind-tables -fno-ident -mno-accumulate-outgoing-args -mno-stack-arg-probe
  -Werror=frame-larger-than=4000)
# LZX and Quantum are for cabinets from other writers (satchel writes MSZIP): the smallest code
# there and in the cabinet reader's header parsing, the faster code for MSZIP.
set_source_files_properties(${MSPACK_SRC}/lzxd.c ${MSPACK_SRC}/qtmd.c PROPERTIES COMPILE_OPTIONS -Oz)
# No switch tables for the cabinet reader: GCC puts them in the file's one read-only section,
# and a table of search(), which the stub never calls, would keep all of search() in the stub.
set_source_files_properties(${CMAKE_SOURCE_DIR}/stub/extract/cabinet_decompressor.c PROPERTIES
  COMPILE_OPTIONS "-Oz;-fdata-sections;-fno-jump-tables")
