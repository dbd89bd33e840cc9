#!/usr/bin/env bash
# Builds the 32-bit Windows programs (the win32 preset, build/win32) and runs
# their tests under Wine: installs what is missing, configures, builds, sets
# up one Wine prefix and one wineserver for the run, runs ctest, and ends the
# wineserver however the run ends. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

readonly BUILD_DIR=build/win32
readonly JOBS=2               # the machine has two cores, shared
readonly TEST_TIMEOUT=300     # seconds for one test

fail() {
  echo "test_win32.sh: $*" >&2
  exit 1
}

# wine32 is an i386 package.
add_i386_architecture() {
  dpkg --print-foreign-architectures | grep -qx i386 && return 0
  local sudo=""
  (($(id -u) == 0)) || sudo=sudo
  $sudo dpkg --add-architecture i386 || fail "could not add the i386 architecture for wine32"
}

install_missing_packages() {
  add_i386_architecture
  scripts/deps.sh scripts/packages-win32.txt || fail "could not install scripts/packages-win32.txt"
}

# Runs on every exit: the wineserver and the prefix's processes must not
# outlive the run. A failure to stop them fails the run.
stop_wine() {
  local status=$?
  scripts/wine_prefix.sh stop "$BUILD_DIR" || status=1
  exit "$status"
}

main() {
  install_missing_packages
  cmake --preset win32 >/dev/null || fail "configuring failed (cmake --preset win32)"
  cmake --build --preset win32 -j "$JOBS" || fail "the build failed (cmake --build --preset win32)"

  trap stop_wine EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  scripts/wine_prefix.sh start "$BUILD_DIR" || fail "no Wine prefix to run the tests in"
  ctest --preset win32 -j "$JOBS" --timeout "$TEST_TIMEOUT" || fail "tests failed under Wine"
}

main "$@"
