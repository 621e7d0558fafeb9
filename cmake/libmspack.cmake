# libmspack's cabinet decompressor for the stub: only the cabinet reader and its three codecs; all
# I/O goes through the stub's own mspack_system, so the library's default system is left out.
# cabd.c is compiled inside stub/extract/cabinet_decompressor.c, which adds the stub's own
# constructor for the decompressor; the codecs are built from copies with the stub's edits.
include(${CMAKE_CURRENT_LIST_DIR}/libmspack-copies.cmake)
satchel_mspack_copies(${CMAKE_BINARY_DIR}/mspack)

# The stub's constructor sets the methods it calls and leaves the rest null. Every field that
# libmspack's own constructor sets must be one it sets too or one named here as left at zero, so
# that a field a new libmspack adds (and reads) can never be left unset unnoticed.
set(MSPACK_FIELDS_LEFT_ZERO base.search base.prepend base.set_param d fix_mszip salvage)
function(constructor_fields file function out)
  file(READ ${file} text)
  string(FIND "${text}" "${function}(struct mspack_system *sys)" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${file} has no ${function}()")
  endif()
  string(SUBSTRING "${text}" ${at} -1 text)
  string(FIND "${text}" "\n}\n" end)
  string(SUBSTRING "${text}" 0 ${end} text)
  string(REGEX MATCHALL "self->[a-z_.]+ *=[^=]" fields "${text}")
  list(TRANSFORM fields REPLACE "self->([a-z_.]+) *=.*" "\\1")
  list(SORT fields)
  set(${out} ${fields} PARENT_SCOPE)
endfunction()
constructor_fields(${MSPACK_SRC}/cabd.c mspack_create_cab_decompressor upstream_fields)
constructor_fields(${CMAKE_SOURCE_DIR}/stub/extract/cabinet_decompressor.c
  CreateCabinetDecompressor stub_fields)
set(accounted ${stub_fields} ${MSPACK_FIELDS_LEFT_ZERO})
list(SORT accounted)
if(NOT upstream_fields STREQUAL accounted)
  message(FATAL_ERROR "libmspack's cabinet decompressor constructor sets ${upstream_fields}; "
    "the stub's sets ${stub_fields} and leaves ${MSPACK_FIELDS_LEFT_ZERO} at zero. "
    "Bring stub/extract/cabinet_decompressor.c in line with this libmspack.")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${MSPACK_SRC}/cabd.c
  ${CMAKE_SOURCE_DIR}/stub/extract/cabinet_decompressor.c)

set(LZXD_COPY ${CMAKE_BINARY_DIR}/mspack/lzxd.c)
set(MSZIPD_COPY ${CMAKE_BINARY_DIR}/mspack/mszipd.c)
set(QTMD_COPY ${CMAKE_BINARY_DIR}/mspack/qtmd.c)
add_library(mspack STATIC
  ${CMAKE_SOURCE_DIR}/stub/extract/cabinet_decompressor.c ${MSZIPD_COPY}
  ${LZXD_COPY} ${QTMD_COPY} ${MSPACK_SRC}/system.c)
target_include_directories(mspack SYSTEM PUBLIC ${MSPACK_SRC})
target_compile_definitions(mspack PUBLIC MSPACK_NO_DEFAULT_SYSTEM)
# Built as the stub's own code (-Oz, no unwind tables, pushed arguments without stack probes:
# no large frame, no variable-length array, no alloca). Its other warnings are shown, not ours
# to mend.
target_link_libraries(mspack PRIVATE stub_codegen)
# MSZIP is what satchel writes, and its decoder is where the stub spends an expansion: -O2 there
# expands about a sixth faster than -Os, for 1,288 bytes of code and 1,536 of the image
# (docs/stub-size.md). LZX and Quantum are for cabinets from other writers, so the smallest
# code there.
set_source_files_properties(${MSZIPD_COPY} PROPERTIES COMPILE_OPTIONS -O2)
# No switch tables for the cabinet reader: GCC puts them in the file's one read-only section,
# and a table of search(), which the stub never calls, would keep all of search() in the stub.
set_source_files_properties(${CMAKE_SOURCE_DIR}/stub/extract/cabinet_decompressor.c PROPERTIES
  COMPILE_OPTIONS "-fdata-sections;-fno-jump-tables")
