# satchel_mspack_copies(DIR): copies of libmspack's three codecs with the stub's edits in DIR, made
# at configure time from Debian's source (scripts/setup puts it in third_party/, never committed).
# The edits are stub/libmspack/codecs.patch, applied with patch --fuzz=0: the build stops when a
# hunk's context is not exactly there, so a changed source never takes an edit in the wrong place.
set(MSPACK_SRC ${CMAKE_SOURCE_DIR}/third_party/libmspack/mspack)
if(NOT EXISTS ${MSPACK_SRC}/cabd.c)
  message(FATAL_ERROR "libmspack source missing: run scripts/setup")
endif()
set(MSPACK_CODECS lzxd.c qtmd.c mszipd.c)

# The version the stub is built and measured with, and the one scripts/setup fetched.
file(STRINGS ${CMAKE_SOURCE_DIR}/stub/libmspack/libmspack.lock mspack_locked REGEX "^version ")
string(REPLACE "version " "" mspack_locked "${mspack_locked}")
file(STRINGS ${CMAKE_SOURCE_DIR}/third_party/libmspack/.satchel-source mspack_fetched
  REGEX "^libmspack ")
string(REPLACE "libmspack " "" mspack_fetched "${mspack_fetched}")
if(NOT mspack_fetched STREQUAL mspack_locked)
  message(STATUS "libmspack ${mspack_fetched} from Debian, not the ${mspack_locked} the stub is "
    "measured with: built because every edit of its copies applies exactly")
endif()

function(satchel_mspack_copies dir)
  find_program(PATCH_PROGRAM patch REQUIRED)
  set(patch_file ${CMAKE_SOURCE_DIR}/stub/libmspack/codecs.patch)
  set(work ${dir}/.patching)
  file(REMOVE_RECURSE ${work})
  file(MAKE_DIRECTORY ${work})
  foreach(name ${MSPACK_CODECS})
    file(COPY_FILE ${MSPACK_SRC}/${name} ${work}/${name})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${MSPACK_SRC}/${name})
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${patch_file})
  execute_process(COMMAND ${PATCH_PROGRAM} --fuzz=0 --batch --no-backup-if-mismatch --quiet -p1
      -d ${work} -i ${patch_file}
    RESULT_VARIABLE patched OUTPUT_VARIABLE patch_output ERROR_VARIABLE patch_output)
  if(NOT patched EQUAL 0)
    message(FATAL_ERROR "The stub's edits of libmspack (${patch_file}) do not apply exactly to "
      "libmspack ${mspack_fetched}: make them again for this version.\n${patch_output}")
  endif()
  # Only a changed copy is written, so that a new configure rebuilds nothing that is the same.
  foreach(name ${MSPACK_CODECS})
    file(COPY_FILE ${work}/${name} ${dir}/${name} ONLY_IF_DIFFERENT)
  endforeach()
  file(REMOVE_RECURSE ${work})
endfunction()
