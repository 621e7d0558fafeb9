# GoogleTest from Debian's source copy, cross-built for the stub's procedure tests under Wine.
set(GTEST_SRC /usr/src/googletest/googletest)
add_library(gtest_mingw STATIC ${GTEST_SRC}/src/gtest-all.cc ${GTEST_SRC}/src/gtest_main.cc)
target_include_directories(gtest_mingw SYSTEM PUBLIC ${GTEST_SRC}/include PRIVATE ${GTEST_SRC})
target_compile_definitions(gtest_mingw PUBLIC GTEST_HAS_PTHREAD=0 GTEST_HAS_NOTIFICATION_=1)
target_compile_options(gtest_mingw PUBLIC
  -include ${CMAKE_CURRENT_LIST_DIR}/gtest-mingw-notification.h PRIVATE -w)
target_link_options(gtest_mingw INTERFACE -static)
