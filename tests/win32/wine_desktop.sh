# shellcheck shell=bash
# A Wine prefix of a test's own on a private X desktop (tests/e2e/desktop.sh:
# Xvfb, openbox, trayer), for the tests of the Windows programs as users meet
# them: the installer's and the standard user's (sourced, not run).
#
# The caller sets WORK (a temporary folder) and SOURCE_ROOT (the tree, or a
# copy of its scripts/ and tests/), sources this file, and calls
# wine_desktop_cleanup from its EXIT trap. Everything started here is
# stopped by its process id; every wait is a condition with a deadline.

# shellcheck source=../e2e/desktop.sh
source "$SOURCE_ROOT/tests/e2e/desktop.sh"

PROGRAM_PID=""
WINE_PREFIX_STARTED=""

wine_desktop_cleanup() {
    if [[ -n $WINE_PREFIX_STARTED ]]; then
        bash "$SOURCE_ROOT/scripts/wine_prefix.sh" stop "$WORK/wine" >>"$WORK/prefix.log" 2>&1 || true
    fi
    desktop_cleanup
}

# The window manager alone, without a tray host: Wine's explorer then keeps
# the icons in a window of its own ("Wine System Tray"), whose icon a test
# can click where it is.
start_window_manager() {
    openbox --config-file "$DESKTOP_HERE/openbox-rc.xml" >"$WORK/openbox.log" 2>&1 &
    DESKTOP_PIDS+=($!)
    wait_for "the window manager" wm_ready || die "openbox did not start"
}

# WORK/wine/wineprefix, new, on the X server of $DISPLAY (the x11 driver):
# its explorer docks the icons into the tray host, or keeps them in a window
# of its own, and shows the windows; wine_prefix.sh gives it the font that
# stands in for 宋体, so that every text is readable on a screenshot.
start_wine_prefix() {
    mkdir -p "$WORK/wine"
    bash "$SOURCE_ROOT/scripts/wine_prefix.sh" start "$WORK/wine" --display x11 >"$WORK/prefix.log" 2>&1 ||
        die "no Wine prefix: $(tail -n 1 "$WORK/prefix.log")"
    WINE_PREFIX_STARTED=1
    eval "$(bash "$SOURCE_ROOT/scripts/wine_prefix.sh" env "$WORK/wine")"
    # Chinese arguments reach Wine in the locale's code page.
    export LC_ALL=C.UTF-8
}

# The tools a test on this desktop needs: exits 77 (skipped) naming the
# missing ones.
require_tools() {
    local tool missing=()
    for tool in "$@"; do
        command -v "$tool" >/dev/null || missing+=("$tool")
    done
    ((${#missing[@]} == 0)) && return 0
    echo "SKIP: missing ${missing[*]} (see scripts/packages-win32.txt)"
    exit 77
}

drive_c() { echo "$WINEPREFIX/drive_c"; }

# The user's local application-data folder in the prefix (%LOCALAPPDATA%).
local_app_data() { echo "$(drive_c)/users/$(id -un)/AppData/Local"; }

# Starts a Windows program of the prefix in the background; sets PROGRAM_PID.
start_window_program() {
    wine "$@" >>"$WORK/program.log" 2>&1 &
    PROGRAM_PID=$!
    DESKTOP_PIDS+=("$PROGRAM_PID")
}

# Ended: gone, or a zombie that only waits to be reaped (kill -0 still
# reaches a zombie).
program_ended() {
    local stat
    stat=$(cat "/proc/$PROGRAM_PID/stat" 2>/dev/null) || return 0
    stat=${stat##*) }
    [[ ${stat:0:1} == Z || ${stat:0:1} == X ]]
}

# Waits for the program to end; its exit code in PROGRAM_EXIT ("" at the
# deadline).
wait_for_program_end() {
    PROGRAM_EXIT=""
    wait_for "the program to end" program_ended || return 1
    wait "$PROGRAM_PID"
    PROGRAM_EXIT=$?
    stop_pid "$PROGRAM_PID"
}

# ---- Wine's own tray window (no tray host) and the program's menu ----

wine_tray() { xdotool search --onlyvisible --name '^Wine System Tray$' 2>/dev/null | head -n 1 || true; }
wine_tray_shown() { [[ -n $(wine_tray) ]]; }

# The program's pop-up menu: a mapped override-redirect window of its
# process (its icon is explorer's window, not the program's).
program_menu() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$PROGRAM_PID" 2>/dev/null || true); do
        xwininfo -id "$w" 2>/dev/null | grep -q 'Override Redirect State: yes' && { echo "$w"; return; }
    done
}
program_menu_open() { [[ -n $(program_menu) ]]; }
program_menu_closed() { [[ -z $(program_menu) ]]; }

# Clicks the program's icon, the first in Wine's tray window, and the menu's
# first item ("显示主窗口") or last ("退出").
choose_from_tray_menu() {
    local which=$1 x y w h
    wait_for "Wine's tray window" wine_tray_shown || return 1
    local tray
    tray=$(wine_tray)
    [[ -n $tray ]] || return 1
    read -r x y w h < <(geometry "$tray")
    xdotool mousemove $((x + h / 2)) $((y + h / 2)) click 1
    wait_for "the tray menu" program_menu_open || return 1
    local menu
    menu=$(program_menu)
    [[ -n $menu ]] || return 1
    read -r x y w h < <(geometry "$menu")
    case $which in
        first) xdotool mousemove $((x + w / 2)) $((y + 10)) click 1 ;;
        last) xdotool mousemove $((x + w / 2)) $((y + h - 10)) click 1 ;;
    esac
    wait_for "the menu to close" program_menu_closed
}

show_window_from_tray() {
    choose_from_tray_menu first || return 1
    wait_for "the main window" window_shown
}

quit_from_tray() {
    choose_from_tray_menu last || return 1
    wait_for_program_end
}

# ---- pictures ----

# The client area of the program's main window, as X shows it. (Neither
# import nor xwininfo may be given an empty window: both would wait for a
# click to choose one.)
window_screenshot() {
    local window
    window=$(main_window)
    [[ -n $window ]] || return 1
    import -window "$window" "$1" 2>/dev/null
}

# The colour of one pixel of a picture, as rrggbb.
pixel_colour() {
    convert "$1" -format "%[hex:u.p{$2,$3}]" info:- 2>/dev/null | cut -c1-6
}

# How far apart two rrggbb colours are: the sum of the channels' differences.
colour_distance() {
    local a=$1 b=$2 i sum=0 d
    for i in 0 2 4; do
        d=$((16#${a:i:2} - 16#${b:i:2}))
        sum=$((sum + (d < 0 ? -d : d)))
    done
    echo "$sum"
}
