# GoogleTest for a cross build: Debian's googletest package ships the sources in /usr/src/googletest
# and no libraries for the target, so they are compiled here with the build's own toolchain.
# Provides GTest::gtest, GTest::gtest_main, GTest::gmock and GTest::gmock_main.
set(DCA_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources to build")
if(NOT EXISTS ${DCA_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${DCA_GOOGLETEST_SOURCE_DIR}: install Debian's "
                      "googletest package (tools/test-windows.sh does)")
endif()

set(BUILD_GMOCK ON CACHE BOOL "Build GoogleMock with GoogleTest" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "Install nothing of GoogleTest" FORCE)
add_subdirectory(${DCA_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL
                 SYSTEM)

# Listing the tests means running the test programs, here under the emulator (Wine), which needs
# the display and the prefix that only exist while the tests run: list them then, not at build.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
