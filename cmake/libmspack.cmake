# libmspack's cabinet decompressor, compiled from Debian's source package (scripts/setup puts it in
# third_party/, never committed). Only the cabinet reader and its three codecs; all I/O goes through
# the stub's own mspack_system, so the library's default system is left out.
set(MSPACK_SRC ${CMAKE_SOURCE_DIR}/third_party/libmspack/mspack)
if(NOT EXISTS ${MSPACK_SRC}/cabd.c)
  message(FATAL_ERROR "libmspack source missing: run scripts/setup")
endif()
# cabd.c is compiled inside stub/extract/cabinet_decompressor.c, which adds the stub's own
# constructor for the decompressor.
# lzxd.c carries its table of 290 position bases as 1,160 bytes of read-only data; the stub's
# copy of it fills the same table at run time from the extra-bits table (the rule is in lzxd.c's
# own comment), in memory that costs the file nothing. The build stops if the source changed.
file(READ ${MSPACK_SRC}/lzxd.c lzxd_text)
string(REGEX MATCH "static const unsigned int position_base\\[290\\] = {[^}]*};" lzxd_table
  "${lzxd_text}")
set(lzxd_entry "  unsigned int window_size = 1 << window_bits;\n  struct lzxd_stream *lzx;\n")
string(FIND "${lzxd_text}" "${lzxd_entry}" lzxd_entry_at)
if(NOT lzxd_table OR lzxd_entry_at EQUAL -1)
  message(FATAL_ERROR "lzxd.c is not the one the stub's copy is made from (libmspack 0.11)")
endif()
string(REPLACE "${lzxd_table}" "static unsigned int position_base[290];
static void fill_position_base(void) {
  unsigned int i;
  for (i = 1; i < 290; i++)
    position_base[i] = position_base[i - 1] + (1u << (i - 1 < 36 ? extra_bits[i - 1] : 17));
}" lzxd_text "${lzxd_text}")
string(REPLACE "${lzxd_entry}" "${lzxd_entry}  fill_position_base();\n" lzxd_text "${lzxd_text}")
set(LZXD_COPY ${CMAKE_BINARY_DIR}/mspack/lzxd.c)
file(WRITE ${LZXD_COPY}.new "${lzxd_text}")
file(COPY_FILE ${LZXD_COPY}.new ${LZXD_COPY} ONLY_IF_DIFFERENT)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${MSPACK_SRC}/lzxd.c)
add_library(mspack STATIC
  ${CMAKE_SOURCE_DIR}/stub/extract/cabinet_decompressor.c ${MSPACK_SRC}/mszipd.c
  ${LZXD_COPY} ${MSPACK_SRC}/qtmd.c ${MSPACK_SRC}/system.c)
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
set_source_files_properties(${LZXD_COPY} ${MSPACK_SRC}/qtmd.c PROPERTIES COMPILE_OPTIONS -Oz)
# No switch tables for the cabinet reader: GCC puts them in the file's one read-only section,
# and a table of search(), which the stub never calls, would keep all of search() in the stub.
set_source_files_properties(${CMAKE_SOURCE_DIR}/stub/extract/cabinet_decompressor.c PROPERTIES
  COMPILE_OPTIONS "-Oz;-fdata-sections;-fno-jump-tables")
