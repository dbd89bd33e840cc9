#!/usr/bin/env bash
# Builds the Windows distribution into dist/ at the top of the tree:
#   dist/Quorvel1.0-<version>-installer.exe   the NSIS installer (per machine)
#   dist/Quorvel1.0-<version>-portable.zip    the same programs in a folder Quorvel1.0
# Installs what is missing (scripts/packages-win32.txt), builds the win32
# preset (build/win32) with its target quorvel_dist, copies the two files
# and prints their sizes and SHA-256 sums. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

readonly BUILD_DIR=build/win32
readonly DIST_DIR=dist
readonly JOBS=2   # the machine has two cores, shared

fail() {
  echo "dist_win32.sh: $*" >&2
  exit 1
}

main() {
  scripts/deps.sh scripts/packages-win32.txt || fail "could not install scripts/packages-win32.txt"
  cmake --preset win32 >/dev/null || fail "configuring failed (cmake --preset win32)"
  cmake --build --preset win32 -j "$JOBS" --target quorvel_dist ||
    fail "the build failed (cmake --build --preset win32 --target quorvel_dist)"
  mkdir -p "$DIST_DIR"
  local built=("$BUILD_DIR"/dist/Quorvel1.0-*-installer.exe "$BUILD_DIR"/dist/Quorvel1.0-*-portable.zip)
  local file
  for file in "${built[@]}"; do
    [[ -f "$file" ]] || fail "the build left no $file"
    cp "$file" "$DIST_DIR"/
  done
  (cd "$DIST_DIR" && for file in "${built[@]}"; do
    file=$(basename "$file")
    printf '%10d bytes  %s  %s\n' "$(stat -c %s "$file")" "$(sha256sum "$file" | cut -d' ' -f1)" "$DIST_DIR/$file"
  done)
}

main "$@"
