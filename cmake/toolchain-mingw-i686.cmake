# Cross toolchain: 32-bit Windows console programs from Debian's mingw-w64,
# run under Wine by ctest.
#
#   cmake --preset win32     (or -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake)

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(QUORVEL_MINGW_TRIPLE i686-w64-mingw32)

# The posix thread model: GCC 12's win32 model has no std::thread or std::mutex.
set(CMAKE_C_COMPILER ${QUORVEL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUORVEL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QUORVEL_MINGW_TRIPLE}-windres)

# Headers, libraries and packages come from the mingw-w64 tree only; build
# tools (windres, wine, python) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${QUORVEL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# SSE2 arithmetic: x87 code keeps intermediates in 80 bits (a figure rounded
# twice can differ from the Linux build) and loading a signalling NaN into an
# x87 register makes it quiet. No fused multiply-add either, for the same
# results as the Linux build.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -ffp-contract=off")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -ffp-contract=off")

# Static runtime: a program imports only system DLLs, no libgcc_s_dw2-1.dll,
# libstdc++-6.dll or libwinpthread-1.dll to ship beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# ctest (and the test discovery it runs) starts the programs under Wine. The
# real path, so that a test's command line shows which Wine ran it.
find_program(QUORVEL_WINE wine NO_CMAKE_FIND_ROOT_PATH)
if(QUORVEL_WINE)
  file(REAL_PATH "${QUORVEL_WINE}" QUORVEL_WINE_REAL)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${QUORVEL_WINE_REAL}")
else()
  message(WARNING "wine not found: the Windows programs build but ctest cannot run them")
endif()
