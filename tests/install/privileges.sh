#!/usr/bin/env bash
# A staged install made by scripts/install.sh --setcap, tried as an
# unprivileged user would try it (setpriv to nobody):
#  - exactly one file carries capabilities, the page-out helper;
#  - no code of the user's own gets into it: preloaded or audited libraries,
#    toolkit plugins, drive-C libraries; a program that somehow got a
#    capability refuses to run;
#  - the programs (which do load such code) hold no capability;
#  - with the helper, the user's pass pages out a process of the user's own
#    that maps a root-owned file (its resident file pages fall below a
#    tenth), and "trimmed" means pages left; without it the pass trims what
#    the kernel lets it and reports the rest as refused, with the reason.
#
#   privileges.sh BUILD_DIR WORK_DIR WORKLOAD LIBRARY_PROBE PLUGIN_ROOT PROBE_DIR
# Exits 77 (skipped) when not run as root. Everything started here is
# stopped by its process id; waits have deadlines, never fixed sleeps.
set -u
build=$1
work=$2/privileges
workload=$3
library_probe=$4
plugin_root=$5
probe_dir=$6
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null || ! command -v setcap >/dev/null; then
    echo "SKIP: needs root, setpriv and setcap to stage an install and try it as an unprivileged user"
    exit 77
fi

NOBODY=65534
DEADLINE_SECONDS=30
FAILURES=0
STARTED=()
fail() { echo "FAIL: $*"; FAILURES=$((FAILURES + 1)); }
pass() { echo "ok: $*"; }

cleanup() {
    local pid
    for pid in "${STARTED[@]}"; do { kill -9 "$pid" && wait "$pid"; } 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

wait_for() {  # what, command...
    local what=$1 end=$((SECONDS + DEADLINE_SECONDS))
    shift
    until "$@"; do
        ((SECONDS < end)) || { echo "timed out waiting for: $what"; return 1; }
        sleep 0.01
    done
}

rm -rf "$work" "$probe_dir"
mkdir -p "$work" "$probe_dir"
chmod 755 "$work"
chmod 1777 "$probe_dir"
stage=$work/stage
programs=$stage/lib/quorvel
helper=$programs/quorvel-pageout
home=$work/home
mkdir -p "$home/drive_c/WINDOWS/system32"
chown -R "$NOBODY:$NOBODY" "$home"

# A plain user's run: an environment of the user's choosing, no capabilities
# handed down. setpriv and env each become the program, so a run started in
# the background has the program's own process id.
as_user() {
    setpriv --reuid=$NOBODY --regid=$NOBODY --clear-groups --inh-caps=-all \
        env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$home/config" QUORVEL_DRIVE_C="$home/drive_c" "$@"
}
# The same, in the background; sets STARTED_PID.
start_as_user() {
    setpriv --reuid=$NOBODY --regid=$NOBODY --clear-groups --inh-caps=-all \
        env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$home/config" QUORVEL_DRIVE_C="$home/drive_c" "$@" &
    STARTED_PID=$!
    STARTED+=("$STARTED_PID")
}
probes() { find "$probe_dir" -type f | sort; }
probe_marked() { [ -n "$(probes)" ]; }
no_probe_since() { [ -z "$(probes)" ] || { echo "probe files: $(probes)"; cat "$probe_dir"/* 2>/dev/null; return 1; }; }

echo "== install into a staging folder with --setcap"
bash "$source_dir/scripts/install.sh" --from-build "$build" --prefix "$stage" --setcap >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "install.sh failed"; exit 1; }
capped=$(getcap -r "$stage" 2>/dev/null)
echo "getcap -r $stage:"
echo "$capped"
[ "$(printf '%s\n' "$capped" | grep -c .)" -eq 1 ] && pass "exactly one file carries capabilities" ||
    fail "files with capabilities: $(printf '%s\n' "$capped" | grep -c .)"
[[ $capped == "$helper cap_fowner,cap_sys_nice=p" ]] && pass "it is the helper, with its two, permitted only" ||
    fail "unexpected: $capped"

echo "== the probes work: a program of no privilege takes them in"
as_user env LD_PRELOAD="$library_probe" /bin/true
[ -n "$(probes)" ] && pass "a preloaded probe marks /bin/true: $(cat "$probe_dir"/*)" || fail "the library probe marks nothing"
rm -f "$probe_dir"/*
start_as_user env QT_PLUGIN_PATH="$plugin_root" QT_QPA_GENERIC_PLUGINS=probe QT_QPA_PLATFORM=offscreen \
    DISPLAY=:offscreen "$programs/quorvel" >"$work/quorvel.log" 2>&1
wait_for "the plugin probe in quorvel" probe_marked &&
    pass "the plugin probe gets into the uncapped quorvel, which holds no right: $(cat "$probe_dir"/*)" ||
    fail "the plugin probe never got into quorvel"
grep -q "CapEff:.*0000000000000000" "$probe_dir"/* 2>/dev/null || fail "quorvel ran with a capability"
[ "$(readlink "/proc/$STARTED_PID/exe")" = "$programs/quorvel" ] || fail "the process started is not quorvel"
kill -9 "$STARTED_PID" && wait "$STARTED_PID" 2>/dev/null
rm -f "$probe_dir"/*

echo "== nothing of the user's gets into the helper"
cp "$library_probe" "$home/drive_c/WINDOWS/system32/psapi.dll"
cp "$library_probe" "$home/drive_c/WINDOWS/system32/JiaH.dll"
chown -R "$NOBODY:$NOBODY" "$home"
hello=$(echo "$$" | as_user env LD_PRELOAD="$library_probe" LD_AUDIT="$library_probe" \
    LD_LIBRARY_PATH="$home/drive_c/WINDOWS/system32" QT_PLUGIN_PATH="$plugin_root" QT_QPA_GENERIC_PLUGINS=probe \
    "$helper" | head -n 1)
[ "$hello" = "quorvel-pageout 1 sys_nice=1 fowner=1" ] && pass "the helper ran with its rights: $hello" ||
    fail "the helper said: $hello"
no_probe_since && pass "LD_PRELOAD, LD_AUDIT, LD_LIBRARY_PATH, plugin and drive-C variables: nothing loaded" ||
    fail "code of the user's got into the helper"

echo "== a program given a capability by mistake refuses to run"
mistaken=$work/mistaken
mkdir -p "$mistaken"
cp "$programs/quorvel" "$programs/quorvelctl" "$mistaken/"
chmod 755 "$mistaken"
setcap cap_sys_nice+ep "$mistaken/quorvel"
setcap cap_sys_nice+ep "$mistaken/quorvelctl"
for program in quorvel quorvelctl; do
    as_user env LD_PRELOAD="$library_probe" QT_PLUGIN_PATH="$plugin_root" QT_QPA_GENERIC_PLUGINS=probe \
        QT_QPA_PLATFORM=offscreen DISPLAY=:offscreen "$mistaken/$program" status >"$work/$program.mistaken" 2>&1
    code=$?
    [ "$code" -eq 1 ] && grep -q "refusing to run with raised rights" "$work/$program.mistaken" &&
        pass "$program with cap_sys_nice refuses (exit $code): $(head -n 1 "$work/$program.mistaken")" ||
        fail "$program with a capability: exit $code, $(head -n 2 "$work/$program.mistaken")"
done
no_probe_since && pass "and nothing got into them" || fail "code of the user's got into a program with a capability"

echo "== what the user's pass reaches"
data=$work/root-owned.bin
head -c $((64 * 1024 * 1024)) /dev/urandom >"$data"
chmod 644 "$data"
sync "$data"
start_workload() {
    rm -f "$work/ready"
    mkfifo "$work/hold" 2>/dev/null
    setpriv --reuid=$NOBODY --regid=$NOBODY --clear-groups "$workload" "$data" 0 64 0 <"$work/hold" >"$work/ready" &
    WORKLOAD_PID=$!
    STARTED+=("$WORKLOAD_PID")
    exec 9>"$work/hold"  # holds its input open: it waits until the test ends
    wait_for "the workload to map its file" grep -q ready "$work/ready"
}
rss_file_kb() { awk '/^RssFile:/ { print $2 }' "/proc/$1/status"; }
trim_json() { as_user "$programs/quorvelctl" trim --json "$@"; }
field() { python3 -c "import json,sys; d=json.load(sys.stdin); p=[p for p in d['processes'] if p['pid']==$1][0]; print(p.get('$2',''))"; }

start_workload
before=$(rss_file_kb "$WORKLOAD_PID")
report=$(trim_json --pid "$WORKLOAD_PID")
after=$(rss_file_kb "$WORKLOAD_PID")
outcome=$(field "$WORKLOAD_PID" outcome <<<"$report")
echo "with the helper: RssFile $before kB -> $after kB, outcome \"$outcome\""
((after * 10 < before)) && pass "the root-owned file's pages left: below a tenth" || fail "RssFile $before -> $after kB"
[ "$outcome" = trimmed ] && pass "reported trimmed" || fail "reported \"$outcome\""

# The helper with CAP_SYS_NICE alone: it reaches the process, the kernel
# keeps the file's pages, and the report says so.
setcap cap_sys_nice+p "$helper"
start_workload
before=$(rss_file_kb "$WORKLOAD_PID")
report=$(trim_json --pid "$WORKLOAD_PID")
after=$(rss_file_kb "$WORKLOAD_PID")
outcome=$(field "$WORKLOAD_PID" outcome <<<"$report")
refused=$(field "$WORKLOAD_PID" refused_mapped_kb <<<"$report")
reason=$(field "$WORKLOAD_PID" refused_reason <<<"$report")
echo "helper without cap_fowner: RssFile $before kB -> $after kB, outcome \"$outcome\", refused $refused kB mapped"
((after * 10 >= before * 9)) && pass "the kernel kept the file's pages" || fail "RssFile $before -> $after kB"
[[ $outcome == "refused: file pages" && $refused -ge 65536 && $reason == *CAP_FOWNER* ]] &&
    pass "reported refused, with the reason: $reason" || fail "reported \"$outcome\", $refused kB, \"$reason\""

# No helper at all: another process is refused for want of CAP_SYS_NICE; the
# program's own process is trimmed as far as the user's rights reach.
setcap -r "$helper"
report=$(trim_json)
outcome=$(field "$WORKLOAD_PID" outcome <<<"$report")
reason=$(field "$WORKLOAD_PID" refused_reason <<<"$report")
[[ $outcome == "refused: no permission" && $reason == *CAP_SYS_NICE* ]] &&
    pass "without the helper: \"$outcome\", $reason" || fail "without the helper: \"$outcome\", \"$reason\""
own=$(python3 -c "import json,sys; d=json.load(sys.stdin)
print(*[p['outcome'] + ' ' + str(p.get('refused_mappings', 0)) for p in d['processes'] if p['name'] == 'quorvelctl' and 'refused_mappings' in p][:1])" <<<"$report")
[ -n "$own" ] && pass "its own process: $own file mappings refused, with the reason" ||
    fail "no process of its own with refused file pages in the report"
setcap cap_sys_nice,cap_fowner+p "$helper"

if [ "$FAILURES" -eq 0 ]; then
    echo "privileges: every check passed"
    exit 0
fi
echo "privileges: $FAILURES check(s) failed"
exit 1
