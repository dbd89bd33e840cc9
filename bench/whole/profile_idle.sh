#!/usr/bin/env bash
# Where the idle window program's processor time goes, beside the floor
# program's on the same desktop: perf samples of both over the same seconds,
# by object and by function, and the pages of their own each touched while
# idle (referenced after the kernel's reference bits were cleared).
#
#   bench/whole/profile_idle.sh BUILD_DIR [SECONDS] [RAW_FILE]
#
# Needs perf that may sample other processes (root, or perf_event_paranoid
# low enough). Prints the report; RAW_FILE keeps a copy.
set -euo pipefail

BUILD=$(cd "${1:?usage: profile_idle.sh BUILD_DIR [SECONDS] [RAW_FILE]}" && pwd)
DURATION=${2:-60}
RAW=${3:-/dev/null}
SAMPLE_HZ=${SAMPLE_HZ:-10000}
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=side_by_side.sh
source "$HERE/side_by_side.sh"
command -v perf >/dev/null || die "perf is missing"
start_side_by_side "$BUILD"

for pid in "$QUORVEL_PID" "$FLOOR_PID"; do echo 1 >"/proc/$pid/clear_refs"; done
RECORDERS=()
for name in quorvel floor; do
    pid_var=${name^^}_PID
    perf record -F "$SAMPLE_HZ" -p "${!pid_var}" -o "$WORK/$name.data" -- sleep "$DURATION" >/dev/null 2>&1 &
    RECORDERS+=($!)
    DESKTOP_PIDS+=($!)
done
wait "${RECORDERS[@]}"

# KiB of the program's own pages (image, heap, anonymous) referenced while idle.
own_pages() {
    awk -v program="$(readlink -f "/proc/$1/exe")" '
        /^[0-9a-f]+-[0-9a-f]+ / {
            path = (NF >= 6) ? $6 : "[anonymous]"
            kind = (path == program) ? "program image " $2 : (path ~ /^\[(heap|anonymous)\]$/ ? path : "")
            next
        }
        /^Referenced:/ && kind != "" { kib[kind] += $2 }
        END { for (k in kib) printf "  %-24s %6d KiB\n", k, kib[k] }' "/proc/$1/smaps" | sort
}

{
    echo "# profile_idle.sh $BUILD $DURATION  ($(machine_line))"
    echo "# perf at $SAMPLE_HZ Hz over the same $DURATION s, after ${SETTLE_SECONDS}s of settling"
    for name in quorvel floor; do
        pid_var=${name^^}_PID
        echo
        echo "## $name: time on the processor by object"
        perf report -i "$WORK/$name.data" --sort dso --stdio >"$WORK/$name.dso" 2>/dev/null
        awk '/^# Event count|^ +[0-9]/ && ++n <= 12' "$WORK/$name.dso"
        echo
        echo "## $name: by function (first 25)"
        perf report -i "$WORK/$name.data" --sort dso,sym --stdio >"$WORK/$name.sym" 2>/dev/null
        awk '/^ +[0-9]/ && ++n <= 25' "$WORK/$name.sym"
        echo
        echo "## $name: its own pages referenced while idle"
        own_pages "${!pid_var}"
    done
} | tee "$WORK/report.txt"
if [[ $RAW != /dev/null ]]; then cp "$WORK/report.txt" "$RAW"; fi
