# googletest for a cross build. Debian ships its sources (/usr/src/googletest)
# and host libraries only; the sources are built here with the cross compiler
# and give the same GTest:: targets as find_package(GTest) in a native build.
set(QUORVEL_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH
  "googletest sources, built with the cross compiler")
if(NOT EXISTS "${QUORVEL_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt")
  message(FATAL_ERROR "googletest sources not found in ${QUORVEL_GOOGLETEST_SOURCE_DIR} "
    "(Debian package googletest)")
endif()

# Cache entries: googletest's own cmake_minimum_required(3.5) makes option()
# ignore plain variables.
set(BUILD_GMOCK ON CACHE BOOL "Build gmock with gtest")
set(INSTALL_GTEST OFF CACHE BOOL "Install googletest with the project")
# The C runtime as the rest of the program links it (no static MSVC runtime).
set(gtest_force_shared_crt ON CACHE BOOL "Use the shared C runtime")

add_subdirectory("${QUORVEL_GOOGLETEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
# googletest names its targets GTest::gtest and so on itself (since 1.11).
foreach(library gtest gtest_main gmock gmock_main)
  if(NOT TARGET GTest::${library})
    add_library(GTest::${library} ALIAS ${library})
  endif()
endforeach()

# Listing a program's tests means running it, under the emulator here: let
# ctest do it (after the Wine prefix is set up) rather than the build.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
