# cmake -DIMAGE=... -DMAP=... -DSOURCES=... -DTOOLS=... -P finish-stub-image.cmake
# After the stub's link: the shorter DOS program, then the check of every size measure. A stub
# that fails either is moved aside (IMAGE.rejected, to look at), so that the next build links it
# again and fails again, instead of taking the file the failed step left as up to date.
file(REMOVE ${IMAGE}.rejected)
foreach(step
    "shorten-dos-stub;${IMAGE}"
    "check-stub-image;${IMAGE};--map;${MAP};--sources;${SOURCES}")
  list(POP_FRONT step tool)
  execute_process(COMMAND /usr/bin/python3 ${TOOLS}/${tool} ${step} RESULT_VARIABLE failed)
  if(failed)
    file(RENAME ${IMAGE} ${IMAGE}.rejected)
    message(FATAL_ERROR "${tool} refused ${IMAGE}: moved to ${IMAGE}.rejected")
  endif()
endforeach()
