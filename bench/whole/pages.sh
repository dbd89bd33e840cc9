#!/usr/bin/env bash
# Where the window program's resident memory goes beyond the floor's: both
# programs start side by side as in the idle benchmark, settle, and
# resident_pages.py compares them by mapped file and, for each LIBRARY named,
# page by page with the exported functions the extra pages hold.
#
#   bench/whole/pages.sh BUILD_DIR [LIBRARY...]   e.g. libQt6Gui.so.6.4.2
set -euo pipefail

BUILD=$(cd "${1:?usage: pages.sh BUILD_DIR [LIBRARY...]}" && pwd)
shift
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=side_by_side.sh
source "$HERE/side_by_side.sh"
start_side_by_side "$BUILD"
python3 "$HERE/resident_pages.py" "$QUORVEL_PID" "$FLOOR_PID" "$@"
