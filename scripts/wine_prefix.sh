#!/usr/bin/env bash
# One Wine prefix and one wineserver for a run of the Windows tests.
#
#   scripts/wine_prefix.sh start BUILD_DIR
#       makes BUILD_DIR/wineprefix anew (32-bit), starts one persistent
#       wineserver for it (its process id in BUILD_DIR/wineserver.pid),
#       boots the prefix, waiting for the boot to finish, gives it a font
#       with Chinese glyphs in place of 宋体 and the null display driver
#   scripts/wine_prefix.sh start BUILD_DIR --display x11
#       the same, but windows go to the X server in DISPLAY (end-to-end
#       tests with a tray host, screenshots)
#   scripts/wine_prefix.sh stop BUILD_DIR
#       ends that wineserver, and with it every process of the prefix
#   eval "$(scripts/wine_prefix.sh env BUILD_DIR)"
#       the same Wine environment for a program run by hand (without it Wine
#       makes and boots a prefix in ~/.wine)
#
# Why boot before ctest: the first Wine program of a prefix starts its
# background services (services.exe, winedevice.exe, plugplay.exe, ...),
# which keep the output handles they inherit. Started by ctest's test
# discovery, they held its pipe open for the whole discovery timeout (60 s)
# and the run failed. Booted here, they write into BUILD_DIR/wineboot.log.
# Why one persistent server: Debian's wineserver ends with the last program
# (-p0), and each test then paid for a new server and new services (1.7 s a
# test instead of about 0.03 s).
#
# The variables below must match the win32 test preset (CMakePresets.json),
# which gives them to ctest.
set -euo pipefail

readonly SERVER_START_SECONDS=20
readonly SERVER_STOP_SECONDS=20
readonly CJK_FONT="WenQuanYi Micro Hei"
readonly CJK_FONT_LINK="wqy-microhei.ttc,WenQuanYi Micro Hei"

die() {
  echo "wine_prefix.sh: $*" >&2
  exit 1
}

set_wine_environment() {
  export WINEARCH=win32
  export WINEPREFIX="$1/wineprefix"
  export WINEDEBUG=-all
  # No Mono or Gecko installer dialog; no menu entries written into $HOME.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
}

print_environment() {
  set_wine_environment "$1"
  local name
  for name in WINEARCH WINEPREFIX WINEDEBUG WINEDLLOVERRIDES; do
    printf 'export %s=%q\n' "$name" "${!name}"
  done
}

# A zombie has ended too: in some containers nothing reaps an orphan.
process_running() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
  [[ -n "$state" && "$state" != Z && "$state" != X ]]
}

# The process is still the wineserver started for this prefix (the id was
# not taken by another process since).
is_our_server() {
  process_running "$1" || return 1
  [[ "$(readlink "/proc/$1/exe" 2>/dev/null)" == */wineserver* ]] || return 1
  grep -qzxF "WINEPREFIX=$WINEPREFIX" "/proc/$1/environ" 2>/dev/null
}

# Waits for a condition (a command) with a deadline; true when it held.
wait_for() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# The server writes the name of its socket folder into the prefix.
server_listening() {
  local folder
  [[ -s "$WINEPREFIX/wineserver" ]] || return 1
  folder="${TMPDIR:-/tmp}/$(cat "$WINEPREFIX/wineserver")"
  compgen -G "$folder/server-*/socket" >/dev/null || return 1
  server_works_in "$folder"
}

# A killed server leaves its socket behind; a live one works in the
# socket's folder (its current directory), which tells the two apart.
server_works_in() {
  local folder=$1 exe pid
  for exe in /proc/[0-9]*/exe; do
    [[ "$(readlink "$exe" 2>/dev/null)" == */wineserver* ]] || continue
    pid=${exe#/proc/}
    pid=${pid%/exe}
    [[ "$(readlink "/proc/$pid/cwd" 2>/dev/null)" == "$folder"/server-* ]] && return 0
  done
  return 1
}

server_gone() { ! process_running "$1"; }
process_ended() { ! process_running "$1"; }

start_server() {
  local build_dir=$1
  wineserver -f -p </dev/null >"$build_dir/wineserver.log" 2>&1 &
  local pid=$!
  echo "$pid" >"$build_dir/wineserver.pid"
  wait_for "$SERVER_START_SECONDS" server_listening ||
    die "wineserver (pid $pid) did not listen within ${SERVER_START_SECONDS}s; see $build_dir/wineserver.log"
}

# On a new prefix Wine's loader runs the first-time set-up (wineboot --init)
# itself and waits for it; a plain wineboot is all that is left to ask for.
# An explicit --init ran the set-up twice and left two services.exe, -u
# updated the new prefix a second time (14 s instead of 7 s).
boot_prefix() {
  local build_dir=$1
  wine wineboot </dev/null >"$build_dir/wineboot.log" 2>&1 ||
    die "wineboot failed for $WINEPREFIX; see $build_dir/wineboot.log"
}

# Windows on Wine's null display driver: no X server is needed (CI has
# none), and none that a developer has is used, so every run draws the same.
# Windows are still made and painted, each into a surface in memory of its
# own (BitBlt from a window's DC reads what it and its children painted),
# and pop-up menus open. Programs draw through the driver of the desktop
# process (explorer.exe /desktop); the boot started one with the driver it
# found then (none, without an X server), so that one is ended, by its
# process id, and the next program starts the desktop anew on this driver.
use_null_display() {
  local build_dir=$1
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >>"$build_dir/wineboot.log" 2>&1 ||
    die "could not choose the null display driver for $WINEPREFIX; see $build_dir/wineboot.log"
  local pid
  for pid in $(boot_desktops); do
    kill -TERM "$pid" 2>/dev/null || true
    wait_for "$SERVER_STOP_SECONDS" process_ended "$pid" || die "the desktop process $pid would not end"
  done
}

# The desktop processes of this prefix, by their process ids.
boot_desktops() {
  local pid
  for pid in $(pgrep -f 'explorer\.exe /desktop' || true); do
    grep -qzxF "WINEPREFIX=$WINEPREFIX" "/proc/$pid/environ" 2>/dev/null && echo "$pid"
  done
  return 0
}

# A REG_MULTI_SZ value as regedit writes it: UTF-16 hex bytes, each string
# and the list ending in a null.
multi_string_hex() {
  printf '%s\0\0' "$1" | iconv -f UTF-8 -t UTF-16LE | od -An -v -tx1 | tr -s ' \n' ',' | sed 's/^,//; s/,$//'
}

font_registry() {
  local face
  printf 'Windows Registry Editor Version 5.00\r\n\r\n'
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
  printf '"SimSun"="%s"\r\n"宋体"="%s"\r\n\r\n' "$CJK_FONT" "$CJK_FONT"
  printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink]\r\n'
  for face in "Tahoma" "MS Shell Dlg" "MS Shell Dlg 2"; do
    printf '"%s"=hex(7):%s\r\n' "$face" "$(multi_string_hex "$CJK_FONT_LINK")"
  done
}

# Chinese texts readable: 宋体 (SimSun), the window's font, is not installed
# and Wine's own fonts have no Chinese glyphs; WenQuanYi Micro Hei
# (fonts-wqy-microhei) stands in for it, and is linked behind the fonts of
# the system's dialogs and menus. Screenshots are readable with it.
import_font_replacements() {
  local build_dir=$1
  local file="$build_dir/font_replacements.reg"
  { printf '\xff\xfe'; font_registry | iconv -f UTF-8 -t UTF-16LE; } >"$file"
  wine regedit /S "$file" </dev/null >>"$build_dir/wineboot.log" 2>&1 ||
    die "the font replacements could not be imported into $WINEPREFIX; see $build_dir/wineboot.log"
}

start() {
  local build_dir=$1 display=$2
  [[ -d "$build_dir" ]] || die "no build folder $build_dir"
  command -v wine >/dev/null || die "wine is not installed (apt-get install wine wine32:i386)"
  set_wine_environment "$build_dir"
  stop "$build_dir"  # a server left behind by a run that was killed
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  start_server "$build_dir"
  boot_prefix "$build_dir"
  import_font_replacements "$build_dir"
  [[ $display == x11 ]] || use_null_display "$build_dir"
}

# The server's socket folder outlives it; it is ours alone.
remove_socket_folder() {
  [[ -s "$WINEPREFIX/wineserver" ]] || return 0
  local name
  name=$(cat "$WINEPREFIX/wineserver")
  [[ "$name" =~ ^wine-[A-Za-z0-9]+$ ]] || return 0
  rm -rf "${TMPDIR:-/tmp}/$name"
}

# Ends the server started by `start`, known by its process id.
stop_recorded_server() {
  local pid=$1
  is_our_server "$pid" || return 0
  # -k addresses this prefix's server alone: it ends the prefix's
  # processes, then itself.
  wineserver -k >/dev/null 2>&1 || true
  wait_for "$SERVER_STOP_SECONDS" server_gone "$pid" && return 0
  kill -KILL "$pid" 2>/dev/null || true
  wait_for 5 server_gone "$pid" || die "wineserver (pid $pid) would not end"
}

server_silent() { ! server_listening; }

# Ends a server that a Wine program started by itself on this prefix (ctest
# run without `start`); none is started by asking.
stop_unrecorded_server() {
  server_listening || return 0
  wineserver -k >/dev/null 2>&1 || true
  wait_for "$SERVER_STOP_SECONDS" server_silent ||
    die "the wineserver of $WINEPREFIX would not end"
}

stop() {
  local build_dir=$1
  set_wine_environment "$build_dir"
  local pid_file="$build_dir/wineserver.pid"
  if [[ -f "$pid_file" ]]; then
    stop_recorded_server "$(cat "$pid_file")"
  fi
  stop_unrecorded_server
  remove_socket_folder
  rm -f "$pid_file"
}

usage() {
  die "usage: wine_prefix.sh start BUILD_DIR [--display null|x11] | stop BUILD_DIR | env BUILD_DIR"
}

# The display a started prefix draws on: null unless asked for x11.
display_choice() {
  (($# == 0)) && { echo null; return; }
  (($# == 2)) && [[ $1 == --display ]] || usage
  case "$2" in
    null | x11) echo "$2" ;;
    *) die "unknown display '$2' (null or x11)" ;;
  esac
}

main() {
  (($# >= 2)) || usage
  local command=$1 build_dir display
  build_dir=$(realpath -m "$2")
  shift 2
  [[ $command == start ]] || (($# == 0)) || usage
  case "$command" in
    start)
      display=$(display_choice "$@")
      start "$build_dir" "$display"
      ;;
    stop) stop "$build_dir" ;;
    env) print_environment "$build_dir" ;;
    *) die "unknown command '$command' (start, stop or env)" ;;
  esac
}

main "$@"
