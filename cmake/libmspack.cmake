# libmspack's cabinet decompressor, compiled from Debian's source package (scripts/setup puts it in
# third_party/, never committed). Only the cabinet reader and its three codecs; all I/O goes through
# the stub's own mspack_system, so the library's default system is left out.
set(MSPACK_SRC ${CMAKE_SOURCE_DIR}/third_party/libmspack/mspack)
if(NOT EXISTS ${MSPACK_SRC}/cabd.c)
  message(FATAL_ERROR "libmspack source missing: run scripts/setup")
endif()
# cabd.c is compiled inside stub/extract/cabinet_decompressor.c, which adds the stub's own
# constructor for the decompressor.
# The stub builds two codecs from copies in the build tree, each with a few exact edits: a copy
# is written from Debian's source at configure time, and the build stops when an edit no longer
# finds its text (a changed source). mspack_copy(NAME OLD1 NEW1 OLD2 NEW2 ...) makes
# ${CMAKE_BINARY_DIR}/mspack/NAME; the edits are given as names of variables, since C text is
# full of the semicolons that would split a CMake list.
function(mspack_copy name)
  file(READ ${MSPACK_SRC}/${name} text)
  set(edits ${ARGN})
  list(LENGTH edits count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET edits ${i} old)
    list(GET edits ${j} new)
    set(old "${${old}}")
    set(new "${${new}}")
    string(FIND "${text}" "${old}" at)
    if(old STREQUAL "" OR at EQUAL -1)
      message(FATAL_ERROR "${name} is not the one the stub's copy is made from (libmspack 0.11)")
    endif()
    string(REPLACE "${old}" "${new}" text "${text}")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/mspack/${name}.new "${text}")
  file(COPY_FILE ${CMAKE_BINARY_DIR}/mspack/${name}.new ${CMAKE_BINARY_DIR}/mspack/${name}
    ONLY_IF_DIFFERENT)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${MSPACK_SRC}/${name})
endfunction()

# Tables that lzxd.c and qtmd.c carry as read-only data (1,160 and 264 bytes) are filled at run
# time instead, by the rules in the files' own comments, in memory that costs the file nothing.
# The warnings lzxd.c and mszipd.c would format go to the stub's message(), which does nothing.
file(READ ${MSPACK_SRC}/lzxd.c lzxd_text)
string(REGEX MATCH "static const unsigned int position_base\\[290\\] = {[^}]*};" lzx_table
  "${lzxd_text}")
set(lzx_filled "static unsigned int position_base[290];
static void fill_position_base(void) {
  unsigned int i;
  for (i = 1; i < 290; i++)
    position_base[i] = position_base[i - 1] + (1u << (i - 1 < 36 ? extra_bits[i - 1] : 17));
}")
set(lzx_entry "  unsigned int window_size = 1 << window_bits;\n  struct lzxd_stream *lzx;\n")
set(lzx_entry_fills "${lzx_entry}  fill_position_base();\n")
set(lzx_warning
  "lzx->sys->message(NULL, \"WARNING; invalid reset interval detected during LZX decompression\");")
set(nothing " ")
mspack_copy(lzxd.c lzx_table lzx_filled lzx_entry lzx_entry_fills lzx_warning nothing)

file(READ ${MSPACK_SRC}/qtmd.c qtmd_text)
string(REGEX MATCH "static const unsigned int position_base\\[42\\] = {[^}]*};[^}]*}[^}]*}[^}]*};"
  qtm_tables "${qtmd_text}")
set(qtm_filled "static unsigned int position_base[42];
static unsigned char extra_bits[42], length_base[27], length_extra[27];
static void fill_tables(void) {
  unsigned int i, offset;
  for (i = 0, offset = 0; i < 42; i++) {
    position_base[i] = offset;
    extra_bits[i] = (unsigned char) (((i < 2) ? 0 : (i - 2)) >> 1);
    offset += 1u << extra_bits[i];
  }
  for (i = 0, offset = 0; i < 26; i++) {
    length_base[i] = (unsigned char) offset;
    length_extra[i] = (unsigned char) ((i < 2 ? 0 : i - 2) >> 2);
    offset += 1u << length_extra[i];
  }
  length_base[26] = 254;
}")
set(qtm_entry "  unsigned int window_size = 1 << window_bits;\n  struct qtmd_stream *qtm;\n")
set(qtm_entry_fills "${qtm_entry}  fill_tables();\n")
mspack_copy(qtmd.c qtm_tables qtm_filled qtm_entry qtm_entry_fills)
# mszipd.c's warning of the repair mode, which the stub never turns on.
set(zip_warning "zip->sys->message(NULL, \"MSZIP error, %u bytes of data lost.\",
                          MSZIP_FRAME_SIZE - zip->bytes_output);")
mspack_copy(mszipd.c zip_warning nothing)
set(LZXD_COPY ${CMAKE_BINARY_DIR}/mspack/lzxd.c)
set(MSZIPD_COPY ${CMAKE_BINARY_DIR}/mspack/mszipd.c)
set(QTMD_COPY ${CMAKE_BINARY_DIR}/mspack/qtmd.c)
add_library(mspack STATIC
  ${CMAKE_SOURCE_DIR}/stub/extract/cabinet_decompressor.c ${MSZIPD_COPY}
  ${LZXD_COPY} ${QTMD_COPY} ${MSPACK_SRC}/system.c)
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
set_source_files_properties(${LZXD_COPY} ${QTMD_COPY} PROPERTIES COMPILE_OPTIONS -Oz)
# No switch tables for the cabinet reader: GCC puts them in the file's one read-only section,
# and a table of search(), which the stub never calls, would keep all of search() in the stub.
set_source_files_properties(${CMAKE_SOURCE_DIR}/stub/extract/cabinet_decompressor.c PROPERTIES
  COMPILE_OPTIONS "-Oz;-fdata-sections;-fno-jump-tables")
