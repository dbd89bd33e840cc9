# The tests of the Windows build, run under Wine by ctest: those whose code
# builds without the skin payload and the handlers above it, on the null
# platform layer. The start-up and codec tests join test_core, and the other
# folders this list, when the platform layer for Windows does.
quorvel_add_test(test_core
  core/test_conversions.cpp
  core/test_timer.cpp
  core/test_floating_point_reset.cpp
  core/test_conversions_digest.cpp
)
target_link_libraries(test_core PRIVATE quorvel_core)

# The seeded driver only: libFuzzer is a clang build's.
add_executable(fuzz_conversions fuzz/fuzz_conversions.cpp)
target_link_libraries(fuzz_conversions PRIVATE quorvel_core)
add_test(NAME fuzz_conversions COMMAND fuzz_conversions 100000)

foreach(folder monitor optimize ui)
  add_subdirectory(${folder})
endforeach()
