#!/usr/bin/env bash
# Idle cost of the Windows window program, quorvel.exe, hidden in the tray
# under Wine: processor time of its Wine process, and of Wine's own
# processes that serve it meanwhile (the wineserver, and explorer.exe, which
# holds the tray icon), beside each other.
#
#   bench/whole/idle_cost_win32.sh WIN32_BUILD_DIR [SECONDS]
#
# The program starts on an X server of our own with openbox and trayer, in a
# Wine prefix of its own booted on that display (as the end-to-end test
# does). First the wineserver alone with the prefix's services for SECONDS,
# then, once the icon is docked and a settle period (SETTLE_SECONDS,
# default 5) has passed, the processes' times over SECONDS (default 60).
# Prints key=value lines.
# The Linux program's figure comes from bench/whole/idle_cost.sh.
set -euo pipefail

BUILD=$(cd "${1:?usage: idle_cost_win32.sh WIN32_BUILD_DIR [SECONDS]}" && pwd)
DURATION=${2:-60}
SETTLE_SECONDS=${SETTLE_SECONDS:-5}
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
SOURCE_ROOT=$(cd "$HERE/../.." && pwd)
# A tray of fixed width: see tests/e2e/desktop.sh.
TRAY_WIDTH=48
# shellcheck source=../../tests/e2e/desktop.sh
source "$SOURCE_ROOT/tests/e2e/desktop.sh"

QUORVEL="$BUILD/bin/quorvel.exe"
QUORVELCTL="$BUILD/bin/quorvelctl.exe"
[[ -f $QUORVEL && -f $QUORVELCTL ]] || die "build the win32 preset in $BUILD first"
export LC_ALL=C.UTF-8

WORK=$(mktemp -d)
finish() {
    [[ -d $WORK/wine ]] && bash "$SOURCE_ROOT/scripts/wine_prefix.sh" stop "$WORK/wine" >/dev/null 2>&1
    desktop_cleanup
    rm -rf "$WORK"
}
trap finish EXIT

CLK_TCK=$(getconf CLK_TCK)

# The process of this prefix whose command line begins with $1.
prefix_process() {
    local pid
    for pid in $(pgrep -f "$1"); do
        grep -qzxF "WINEPREFIX=$WINEPREFIX" "/proc/$pid/environ" 2>/dev/null && { echo "$pid"; return; }
    done
}

start_display
start_desktop
mkdir -p "$WORK/wine"
bash "$SOURCE_ROOT/scripts/wine_prefix.sh" start "$WORK/wine" --display x11 >"$WORK/prefix.log" 2>&1 || die "no Wine prefix"
eval "$(bash "$SOURCE_ROOT/scripts/wine_prefix.sh" env "$WORK/wine")"
# Without the skin engine, which is not built yet (as in the end-to-end test).
wine "$QUORVELCTL" reg set HKCU 'Software\Microsoft\VUruvi\皮肤模块\SkinID' --dword 0 >/dev/null 2>&1

# The wineserver's own pace with the prefix's services alone, for the share
# of its time the program adds.
SERVER_PID=$(cat "$WORK/wine/wineserver.pid")
sleep "$SETTLE_SECONDS"
server_ticks0=$(cpu_ticks "$SERVER_PID")
baseline_start_ns=$(date +%s%N)
sleep "$DURATION"
server_baseline_ticks=$(($(cpu_ticks "$SERVER_PID") - server_ticks0))
baseline_ns=$(($(date +%s%N) - baseline_start_ns))

wine "$QUORVEL" >"$WORK/quorvel.log" 2>&1 &
QUORVEL_PID=$!
DESKTOP_PIDS+=("$QUORVEL_PID")
wait_for "the icon" icon_docked explorer.exe || die "quorvel.exe's icon did not dock"

# The settle period is part of the measurement protocol, not a readiness
# wait: start-up work is left out.
sleep "$SETTLE_SECONDS"

declare -A pids ticks0 ns0
pids[quorvel_exe]=$QUORVEL_PID
pids[wineserver]=$SERVER_PID
pids[explorer_exe]=$(prefix_process 'explorer.exe /desktop')
for name in "${!pids[@]}"; do
    [[ -n ${pids[$name]} ]] || die "no $name process"
    ticks0[$name]=$(cpu_ticks "${pids[$name]}")
    ns0[$name]=$(cpu_nanoseconds "${pids[$name]}")
done
start_ns=$(date +%s%N)
sleep "$DURATION"
elapsed_ns=$(($(date +%s%N) - start_ns))

percent_of_one_core() { awk -v t="$1" -v hz="$CLK_TCK" -v n="$2" 'BEGIN { printf "%.4f", 100 * t / hz / (n / 1e9) }'; }

echo "machine=$(machine_line)"
echo "seconds=$(awk -v n="$elapsed_ns" 'BEGIN { printf "%.1f", n / 1e9 }')"
echo "wineserver_without_program_ticks=$server_baseline_ticks"
echo "wineserver_without_program_percent_of_one_core_ticks=$(percent_of_one_core "$server_baseline_ticks" "$baseline_ns")"
for name in quorvel_exe explorer_exe wineserver; do
    pid=${pids[$name]}
    ticks=$(($(cpu_ticks "$pid") - ticks0[$name]))
    ns=$(($(cpu_nanoseconds "$pid") - ns0[$name]))
    echo "${name}_ticks=$ticks"
    echo "${name}_percent_of_one_core_ticks=$(percent_of_one_core "$ticks" "$elapsed_ns")"
    echo "${name}_percent_of_one_core_schedstat=$(awk -v s="$ns" -v n="$elapsed_ns" \
        'BEGIN { printf "%.4f", 100 * s / n }')"
    echo "${name}_threads=$(find "/proc/$pid/task" -mindepth 1 -maxdepth 1 | wc -l)"
done
