# cmake -DIMAGE=... -DLIMIT=... -P check-size.cmake: the companion travels in every package made
# with --uninstall, so its size has a budget; a larger image fails the build (and is moved aside,
# so that the next build links it again and fails again).
file(SIZE ${IMAGE} size)
message(STATUS "satchel-uninstall.exe: ${size} of ${LIMIT} bytes")
if(size GREATER LIMIT)
  file(RENAME ${IMAGE} ${IMAGE}.rejected)
  message(FATAL_ERROR "satchel-uninstall.exe has ${size} bytes, over its budget of ${LIMIT}")
endif()
