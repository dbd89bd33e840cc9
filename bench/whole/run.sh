#!/usr/bin/env bash
# Idle cost and start-up of the window program beside the minimal Qt tray
# program; writes bench/whole/results/results.md and keeps the raw numbers in
# bench/whole/results/raw/.
#
#   bench/whole/run.sh BUILD_DIR [IDLE_SECONDS] [STARTUP_RUNS]
#
# With perf at hand it also profiles both programs idle (profile_idle.sh) and
# puts where their time goes into the report. REPORT_ONLY=1 writes the report
# again from the raw files of the last run, measuring nothing.
set -euo pipefail

BUILD=$(cd "${1:?usage: run.sh BUILD_DIR [IDLE_SECONDS] [STARTUP_RUNS]}" && pwd)
# Four minutes: long enough for the one-second medians to settle, short enough
# that the interval strategy's first trim pass (five minutes after start)
# stays out of the idle figures.
IDLE_SECONDS=${2:-240}
STARTUP_RUNS=${3:-10}
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
RESULTS="$HERE/results"
RAW="$RESULTS/raw"
# shellcheck source=../../tests/e2e/desktop.sh
source "$HERE/../../tests/e2e/desktop.sh"

PROFILE_SECONDS=60
if [[ ${REPORT_ONLY:-} != 1 ]]; then
    cmake --build "$BUILD" --target quorvel bench_floor_tray >/dev/null
    mkdir -p "$RAW"
    "$HERE/idle_cost.sh" "$BUILD" "$IDLE_SECONDS" "$RAW/idle_cost.txt"
    # The desktop now and then fails to come up on a loaded machine: one more try.
    "$HERE/startup.sh" "$BUILD" "$STARTUP_RUNS" "$RAW/startup.txt" ||
        "$HERE/startup.sh" "$BUILD" "$STARTUP_RUNS" "$RAW/startup.txt"
    if command -v perf >/dev/null; then
        "$HERE/profile_idle.sh" "$BUILD" "$PROFILE_SECONDS" "$RAW/idle_profile.txt" >/dev/null
    fi
fi

declare -A v
while IFS='=' read -r key value; do
    [[ -n $key && $key != \#* && $key != *' '* ]] && v[$key]=$value
done < <(grep -h '^[a-z0-9_]*=' "$RAW/idle_cost.txt" "$RAW/startup.txt")

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) print "n/a"; else printf "%.2f\n", a / b }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f MiB\n", k / 1024 }'; }

idle_cmd="bench/whole/idle_cost.sh BUILD_DIR $IDLE_SECONDS"
start_cmd="bench/whole/startup.sh BUILD_DIR $STARTUP_RUNS"
{
    echo "# Whole program: idle cost and start-up"
    echo
    echo "Machine: $(sed -n '1s/.*  (\(.*\))$/\1/p' "$RAW/idle_cost.txt")."
    echo "Both programs ran side by side in the same run on Xvfb with openbox and trayer;"
    echo "the floor is \`bench_floor_tray\` (QApplication, tray icon, hidden widget, 1000 ms and 500 ms timers doing nothing)."
    echo "Targets: idle processor at most 1.25 times the floor's and PSS at most 1.10 times, in the same run."
    echo "The window program draws its icon as it adds it, before its first processor sample (an 800 ms"
    echo "wait inside start-up): from docked to drawn it must take no longer than 300 ms."
    echo "The machine is shared with other work: only figures from the same run are compared."
    echo
    echo "| figure | quorvel | floor | ratio | command |"
    echo "|---|---|---|---|---|"
    echo "| idle processor, % of one core over ${v[measured_seconds]} s (utime+stime ticks) | ${v[quorvel_cpu_percent]} | ${v[floor_cpu_percent]} | $(ratio "${v[quorvel_cpu_percent]}" "${v[floor_cpu_percent]}") | \`$idle_cmd\` |"
    echo "| idle processor, % of one core (thread run time, schedstat) | ${v[quorvel_cpu_percent_schedstat]} | ${v[floor_cpu_percent_schedstat]} | $(ratio "${v[quorvel_cpu_percent_schedstat]}" "${v[floor_cpu_percent_schedstat]}") | \`$idle_cmd\` |"
    echo "| idle processor, median of ${SAMPLE_SECONDS:-1} s intervals, % | ${v[quorvel_cpu_percent_interval_median]} | ${v[floor_cpu_percent_interval_median]} | $(ratio "${v[quorvel_cpu_percent_interval_median]}" "${v[floor_cpu_percent_interval_median]}") | \`$idle_cmd\` |"
    echo "| idle processor, quartiles of ${SAMPLE_SECONDS:-1} s intervals, % | ${v[quorvel_cpu_percent_interval_p25]}–${v[quorvel_cpu_percent_interval_p75]} | ${v[floor_cpu_percent_interval_p25]}–${v[floor_cpu_percent_interval_p75]} | | \`$idle_cmd\` |"
    echo "| idle processor, the floor's median plus the median of the program's extra in the same interval (paired), % | $(awk -v f="${v[floor_cpu_percent_interval_median]}" -v d="${v[paired_difference_percent_median]}" 'BEGIN { printf "%.4f\n", f + d }') | ${v[floor_cpu_percent_interval_median]} | $(awk -v f="${v[floor_cpu_percent_interval_median]}" -v d="${v[paired_difference_percent_median]}" 'BEGIN { if (f == 0) print "n/a"; else printf "%.2f\n", (f + d) / f }') | \`$idle_cmd\` |"
    echo "| PSS at start | $(mib "${v[quorvel_pss_kib_start]}") | $(mib "${v[floor_pss_kib_start]}") | $(ratio "${v[quorvel_pss_kib_start]}" "${v[floor_pss_kib_start]}") | \`$idle_cmd\` |"
    echo "| PSS at end | $(mib "${v[quorvel_pss_kib_end]}") | $(mib "${v[floor_pss_kib_end]}") | $(ratio "${v[quorvel_pss_kib_end]}" "${v[floor_pss_kib_end]}") | \`$idle_cmd\` |"
    echo "| PSS, median of samples | $(mib "${v[quorvel_pss_kib_median]}") | $(mib "${v[floor_pss_kib_median]}") | $(ratio "${v[quorvel_pss_kib_median]}" "${v[floor_pss_kib_median]}") | \`$idle_cmd\` |"
    echo "| USS at end (private pages) | $(mib "${v[quorvel_uss_kib_end]}") | $(mib "${v[floor_uss_kib_end]}") | $(ratio "${v[quorvel_uss_kib_end]}" "${v[floor_uss_kib_end]}") | \`$idle_cmd\` |"
    echo "| RSS at end | $(mib "${v[quorvel_rss_kib_end]}") | $(mib "${v[floor_rss_kib_end]}") | $(ratio "${v[quorvel_rss_kib_end]}" "${v[floor_rss_kib_end]}") | \`$idle_cmd\` |"
    if [[ -n ${v[quorvel_perf_task_clock_percent]:-} ]]; then
        echo "| idle processor, % of one core (perf task-clock) | ${v[quorvel_perf_task_clock_percent]} | ${v[floor_perf_task_clock_percent]} | $(ratio "${v[quorvel_perf_task_clock_percent]}" "${v[floor_perf_task_clock_percent]}") | \`$idle_cmd\` |"
        echo "| context switches per second (wake-ups) | ${v[quorvel_perf_context_switches_per_s]} | ${v[floor_perf_context_switches_per_s]} | $(ratio "${v[quorvel_perf_context_switches_per_s]}" "${v[floor_perf_context_switches_per_s]}") | \`$idle_cmd\` |"
        echo "| system calls per second | ${v[quorvel_perf_syscalls_per_s]} | ${v[floor_perf_syscalls_per_s]} | $(ratio "${v[quorvel_perf_syscalls_per_s]}" "${v[floor_perf_syscalls_per_s]}") | \`$idle_cmd\` |"
        echo "| page faults while idle | ${v[quorvel_perf_page_faults]} | ${v[floor_perf_page_faults]} | | \`$idle_cmd\` |"
    fi
    echo "| major page faults while idle (pages read back from disk) | ${v[quorvel_major_faults]} | ${v[floor_major_faults]} | | \`$idle_cmd\` |"
    echo "| threads | ${v[quorvel_threads]} | ${v[floor_threads]} | | \`$idle_cmd\` |"
    echo "| start-up, exec to icon docked (embedded by the tray host), median of ${v[runs]} (ms) | ${v[quorvel_docked_ms_median]} | ${v[floor_docked_ms_median]} | $(ratio "${v[quorvel_docked_ms_median]}" "${v[floor_docked_ms_median]}") | \`$start_cmd\` |"
    echo "| start-up, exec to icon drawn (event loop running), median of ${v[runs]} (ms) | ${v[quorvel_drawn_ms_median]} | ${v[floor_drawn_ms_median]} | $(ratio "${v[quorvel_drawn_ms_median]}" "${v[floor_drawn_ms_median]}") | \`$start_cmd\` |"
    echo "| start-up, icon docked to icon drawn, median of ${v[runs]} (ms) | ${v[quorvel_docked_to_drawn_ms_median]} | ${v[floor_docked_to_drawn_ms_median]} | $(ratio "${v[quorvel_docked_to_drawn_ms_median]}" "${v[floor_docked_to_drawn_ms_median]}") | \`$start_cmd\` |"
    echo "| start-up, icon docked to icon drawn, longest of ${v[runs]} (ms) | ${v[quorvel_docked_to_drawn_ms_max]} | ${v[floor_docked_to_drawn_ms_max]} | | \`$start_cmd\` |"
    echo
    echo "Other copies of quorvel or quorvelctl on the machine during the idle run: ${v[other_optimisers_start]} at the start, ${v[other_optimisers_end]} at the end"
    echo "(their trim passes take pages from both programs, which then fault back in)."
    echo
    echo "Where the window program's extra PSS lies (KiB, quorvel minus floor, at the end):"
    echo
    echo "| kind | quorvel | floor | difference |"
    echo "|---|---:|---:|---:|"
    grep '^breakdown ' "$RAW/idle_cost.txt" | awk '
        {
            who = $2; kib = $3
            $1 = $2 = $3 = ""
            what = substr($0, 4)
            if (what ~ /^Qt libraries/) kind = "Qt libraries"
            else if (what ~ /^heap/) kind = "heap and anonymous memory"
            else if (what ~ /^fonts/ || what ~ /harfbuzz|freetype|graphite|fontconfig|libpng|libbrotli/) kind = "fonts, font caches, text shaping and rasterising libraries"
            else if (what ~ /sqlite/) kind = "settings store library (SQLite)"
            else if (what ~ /^program image/) kind = "program image"
            else if (what ~ /JiaH/) kind = "skin engine"
            else if (what ~ /GBK\.so|gconv/) kind = "GBK converter (iconv module)"
            else kind = "other libraries and mappings"
            sum[kind, who] += kib
            kinds[kind] = 1
        }
        END {
            for (k in kinds) printf "| %s | %d | %d | %d |\n", k, sum[k, "quorvel"], sum[k, "floor"], sum[k, "quorvel"] - sum[k, "floor"]
        }' | sort -t'|' -k5 -rn
    echo
    echo "PSS at the end by what is mapped (KiB):"
    echo
    echo '```'
    grep '^breakdown ' "$RAW/idle_cost.txt" | sed 's/^breakdown //'
    echo '```'
    echo
    if [[ -s $RAW/idle_profile.txt ]]; then
        echo "Where the time goes: perf samples of both programs idle on one desktop, by object"
        echo "(\`bench/whole/profile_idle.sh BUILD_DIR $PROFILE_SECONDS\`; its own pages are those the kernel saw referenced):"
        echo
        echo '```'
        grep -E '^# profile_idle|^## .*(by object|own pages)|^# Event count|^ +[0-9.]+%  [^ ]+ *$|^  [^ ].* KiB$' "$RAW/idle_profile.txt" |
            awk '/^## .*by object/ { n = 0 } /^ +[0-9.]+%/ && ++n > 8 { next } { print }'
        echo '```'
        echo
    fi
    echo "Raw numbers: \`bench/whole/results/raw/idle_cost.txt\`, \`bench/whole/results/raw/startup.txt\`, \`bench/whole/results/raw/idle_profile.txt\`."
} >"$RESULTS/results.md"
echo "wrote $RESULTS/results.md"
