# Sourced by the idle benchmarks: the window program and the floor program
# started side by side on a private desktop (tests/e2e/desktop.sh), both
# icons docked, and the settle period over, so that start-up work is left
# out of what the caller measures.
#
#   start_side_by_side BUILD_DIR
#
# Sets QUORVEL, FLOOR (the binaries), QUORVEL_PID, FLOOR_PID and WORK (a
# folder of the caller's, removed at exit with everything the desktop
# started).
# shellcheck shell=bash
SETTLE_SECONDS=${SETTLE_SECONDS:-5}
# shellcheck source=../../tests/e2e/desktop.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../tests/e2e/desktop.sh"

finish_side_by_side() {
    desktop_cleanup
    rm -rf "$WORK"
}

start_side_by_side() {
    local build=$1
    QUORVEL="$build/bin/quorvel"
    FLOOR="$build/bin/bench_floor_tray"
    [[ -x $QUORVEL && -x $FLOOR ]] || die "build quorvel and bench_floor_tray in $build first"
    WORK=$(mktemp -d)
    trap finish_side_by_side EXIT
    start_display
    start_desktop
    start_program quorvel "$QUORVEL"
    QUORVEL_PID=$STARTED_PID
    start_program floor "$FLOOR"
    # shellcheck disable=SC2034  # read by the caller, also by name as ${!pid_var}
    FLOOR_PID=$STARTED_PID
    wait_for "the quorvel icon" icon_docked quorvel || die "quorvel's icon did not dock"
    wait_for "the floor icon" icon_docked bench_floor_tray || die "the floor program's icon did not dock"
    # The settle period is part of the measurement protocol, not a readiness
    # wait: both programs are ready already; their start-up work is left out.
    sleep "$SETTLE_SECONDS"
}
