# The tests of the Windows build, run under Wine by ctest: those whose code
# builds without the skin payload and the handlers above it. The start-up
# and codec tests join when the platform layer for Windows does.
quorvel_add_test(test_core
  core/test_conversions.cpp
  core/test_timer.cpp
  core/test_floating_point_reset.cpp
)
target_link_libraries(test_core PRIVATE quorvel_core)
