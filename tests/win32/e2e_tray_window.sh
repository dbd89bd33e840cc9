#!/usr/bin/env bash
# The Windows window program, quorvel.exe, under Wine on a private desktop
# (tests/e2e/desktop.sh: Xvfb, openbox, trayer), driven as a user drives it:
# start hidden with the icon docked and its tip; the menu from a left click,
# a double click and a right click, at its corner by the pointer, and nothing
# from a press alone; the window shown centred at its outer size; dragged by
# a label and not by an edit box; minimised into the tray; the threshold
# strategy's pass; the autostart box; the ends by Esc, Alt+F4 and "退出"; and
# the fatal error of a missing psapi.dll.
#
# Usage: e2e_tray_window.sh WINE QUORVEL_EXE QUORVELCTL_EXE WINDOW_PROBE_EXE ARTEFACT_DIR
#
# The test makes its own Wine prefix (scripts/wine_prefix.sh), booted with
# the private display: the prefix's explorer, which holds the tray icon and
# docks it into trayer, runs on the display of whoever starts it first.
# What X cannot tell (the controls inside the window, the tip's text, the
# texts of a box) window_probe.exe reads from inside the prefix. Every wait
# waits for a condition with a deadline; everything started here is stopped
# by its process id.
set -u

WINE=$1
QUORVEL=$2
QUORVELCTL=$3
PROBE=$4
ARTEFACTS=$5
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
SOURCE_ROOT=$(cd "$HERE/../.." && pwd)
DEADLINE_SECONDS=30
# See desktop.sh: with a tray of fixed width the icon's clicks reach it.
TRAY_WIDTH=48
# shellcheck source=../e2e/desktop.sh
source "$SOURCE_ROOT/tests/e2e/desktop.sh"

readonly OUTER_W=458 OUTER_H=256
readonly TIP="Veldrin_Quorvel1.0"
readonly PASS_STATUS_PREFIX="自动内存优化功能－本次共计释放内存："
readonly AUTOSTART_DONE="开机自动优化设置成功！"
readonly RUN_KEY='HKLM\software\microsoft\windows\CurrentVersion\Run'
# Places in the window's client area (the window's template, in pixels).
readonly LABEL_TOTAL_MEMORY="225 52"   # "总物理内存：", in "动态数字信息"
readonly FIGURE_TOTAL_MEMORY="297 52"  # its figure
readonly EDIT_INTERVAL="364 36"        # 编辑框1
readonly EDIT_THRESHOLD="364 77"       # 编辑框2
readonly RADIO_THRESHOLD="225 170"     # "比例优化策略"
readonly STATUS_LINE="4 198"           # 标签4
readonly AUTOSTART_BOX="319 198"       # "自动启动"

mkdir -p "$ARTEFACTS"
WORK=$(mktemp -d)
FAILURES=0
PROGRAM_PID=""

# Wine reads the command line in the locale's code page: UTF-8 for the
# Chinese arguments.
export LC_ALL=C.UTF-8

cleanup() {
    [[ -d $WORK/wine ]] && bash "$SOURCE_ROOT/scripts/wine_prefix.sh" stop "$WORK/wine" >/dev/null 2>&1
    desktop_cleanup
    cp "$WORK"/*.log "$ARTEFACTS"/ 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

# ---- Wine ----

start_prefix() {
    mkdir -p "$WORK/wine"
    bash "$SOURCE_ROOT/scripts/wine_prefix.sh" start "$WORK/wine" --display x11 >"$WORK/prefix.log" 2>&1 ||
        must "no Wine prefix: $(tail -n1 "$WORK/prefix.log")"
    eval "$(bash "$SOURCE_ROOT/scripts/wine_prefix.sh" env "$WORK/wine")"
}

probe() { "$WINE" "$PROBE" "$@" 2>/dev/null; }

# Sets PROGRAM_PID; extra settings for Wine come as NAME=VALUE arguments.
start_quorvel() {
    env "$@" "$WINE" "$QUORVEL" >>"$WORK/quorvel.log" 2>&1 &
    PROGRAM_PID=$!
    DESKTOP_PIDS+=("$PROGRAM_PID")
    wait_for "the icon to dock" icon_docked explorer.exe || must "no tray icon docked in trayer"
}

program_exited() { ! kill -0 "$PROGRAM_PID" 2>/dev/null; }

expect_exit() {
    local expected=$1 how=$2
    wait_for "the program to end" program_exited || { fail "$how: the program did not end"; return; }
    wait "$PROGRAM_PID"
    local code=$?
    [[ $code -eq $expected ]] || fail "$how: exit code $code, expected $expected"
    stop_pid "$PROGRAM_PID"
}

expect_icon_gone() {
    wait_for "the icon to go" icon_gone explorer.exe || fail "$1: the icon stayed docked"
}

# ---- the probe's view ----

# The control at client place "LEFT TOP": its state and text, tab-separated.
control_at() {
    local left top
    read -r left top <<<"$1"
    probe controls | awk -F'\t' -v l="$left" -v t="$top" '$2 == l && $3 == t { print $6 "\t" $7; exit }'
}
control_text() { control_at "$1" | cut -f2; }
control_state() { control_at "$1" | cut -f1; }
control_state_has() { [[ $(control_state "$1") == *"$2"* ]]; }
control_text_is() { [[ $(control_text "$1") == "$2" ]]; }
control_text_starts() { [[ $(control_text "$1") == "$2"* ]]; }

tip_shown() { [[ -n $(probe tips) ]]; }
tip_hidden() { [[ -z $(probe tips) ]]; }
menu_count() { probe menus | grep -c . ; }
a_menu_open() { [[ $(menu_count) -ge 1 ]]; }
no_menu_open() { [[ $(menu_count) -eq 0 ]]; }
windows_frame() { probe frame | awk -F'\t' -v k="$1" '$1 == k { print $2, $3, $4, $5 }'; }

# ---- the X server's view ----

# The main window on screen: titled Quorvel1.0 and owned (the program's
# boxes carry the same title, and have no owner).
owned_main_window() {
    local w
    for w in $(xdotool search --onlyvisible --name '^Quorvel1\.0$' 2>/dev/null); do
        xprop -id "$w" WM_TRANSIENT_FOR 2>/dev/null | grep -q 'window id' && { echo "$w"; return; }
    done
}
main_window_shown() { [[ -n $(owned_main_window) ]]; }
main_window_hidden() { [[ -z $(owned_main_window) ]]; }

# A box of the program: an unowned visible window with that title.
box_window() {
    local w
    for w in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
        xprop -id "$w" WM_TRANSIENT_FOR 2>/dev/null | grep -q 'window id' || { echo "$w"; return; }
    done
}
box_count() {
    local w count=0
    for w in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
        xprop -id "$w" WM_TRANSIENT_FOR 2>/dev/null | grep -q 'window id' || count=$((count + 1))
    done
    echo "$count"
}
box_shown() { [[ -n $(box_window "$1") ]]; }
box_gone() { [[ -z $(box_window "$1") ]]; }

window_withdrawn() {
    local state
    state=$(xprop -id "$1" WM_STATE 2>/dev/null | sed -n 's/.*window state: //p')
    [[ -z $state || $state == Withdrawn ]]
}

mapped_windows_of() { xdotool search --onlyvisible --pid "$1" 2>/dev/null; }

# The menu's X window: the program's mapped override-redirect window.
menu_x_window() {
    local w
    for w in $(mapped_windows_of "$PROGRAM_PID"); do
        xwininfo -id "$w" 2>/dev/null | grep -q 'Override Redirect State: yes' && { echo "$w"; return; }
    done
}

frame_extents() { xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ','; }

client_origin() {
    local x y w h
    read -r x y w h < <(geometry "$(owned_main_window)")
    echo "$x $y"
}

screenshot() { import -window root "$ARTEFACTS/e2e_$1.png" 2>/dev/null || fail "no screenshot $1"; }

# ---- the icon and its menu ----

icon_centre() {
    local x y w h
    read -r x y w h < <(geometry "$(icon_window explorer.exe)")
    echo "$((x + w / 2)) $((y + h / 2))"
}

# Rests the pointer on the icon until its tip shows: then the icon's window
# takes the pointer's input (and the tip can be read).
hover_icon() {
    xdotool mousemove $((SCREEN_W / 2)) $((SCREEN_H - 40))
    wait_for "the tip to hide" tip_hidden || fail "the tip stays after the pointer left the icon"
    local x y
    read -r x y < <(icon_centre)
    xdotool mousemove "$x" "$y"
    POINTER_X=$x
    POINTER_Y=$y
    wait_for "the icon's tip" tip_shown || must "no tip over the icon"
}

# The menu's top-right corner is 5 pixels up and left of the pointer, the
# menu right-aligned there: override-redirect, the window manager leaves it
# where the program puts it. One menu, as X and the program both see it.
check_menu_place() {
    local how=$1 left top width height count
    count=$(menu_count)
    [[ $count -eq 1 ]] || fail "$how: $count menus open, expected one"
    read -r left top width height < <(probe menus | head -n1)
    [[ $((left + width)) -eq $((POINTER_X - 5)) && $top -eq $((POINTER_Y - 5)) ]] ||
        fail "$how: menu's top-right corner at $((left + width)),$top, pointer at $POINTER_X,$POINTER_Y"
    local xwin x y w h
    xwin=$(menu_x_window)
    read -r x y w h < <(geometry "$xwin")
    [[ "$x $y $w $h" == "$left $top $width $height" ]] ||
        fail "$how: the menu's X window is at $x,$y ${w}x$h, the program's at $left,$top ${width}x$height"
    # three commands and a separator: taller than three rows
    [[ $height -gt 50 ]] || fail "$how: menu height $height"
}

# A click outside a menu closes it (under Wine a menu of a hidden window
# gets no keyboard focus, so Esc would not reach it).
dismiss_menu() {
    xdotool mousemove $((SCREEN_W / 2)) $((SCREEN_H - 40)) click 1
    wait_for "the menu to close" no_menu_open || must "the menu stays open"
}

# Clicks the first or the last item ("显示主窗口" is the top row, "退出"
# the bottom one).
choose_item() {
    local left top width height y
    read -r left top width height < <(probe menus | head -n1)
    case $1 in
        first) y=$((top + 10)) ;;
        last) y=$((top + height - 10)) ;;
    esac
    xdotool mousemove $((left + width / 2)) "$y" click 1
    wait_for "the menu to close" no_menu_open || fail "the menu stays open after its item was clicked"
}

open_menu_by_left_click() {
    hover_icon
    xdotool click 1
    wait_for "the menu" a_menu_open || must "no menu after a left click"
}

show_window_from_menu() {
    open_menu_by_left_click
    choose_item first
    wait_for "the window" main_window_shown || must "the window did not appear"
}

# ---- the window ----

centred_origin() { echo "$(((SCREEN_W - OUTER_W) / 2)) $(((SCREEN_H - OUTER_H) / 2))"; }

outer_at() { [[ $(windows_frame outer) == "$1 $2 $OUTER_W $OUTER_H" ]]; }
window_centred() {
    local x y
    read -r x y < <(centred_origin)
    outer_at "$x" "$y"
}

# Wine places the X window of the client area where the program's window
# has it (the frame, 3 px and a 19 px caption, is the program's); openbox
# then draws its own, thinner decoration around that client area.
client_where_program_has_it() { [[ "$(geometry "$(owned_main_window)")" == "$(windows_frame client)" ]]; }

check_window_centred() {
    local how=$1
    wait_for "the window centred" window_centred ||
        fail "$how: window at $(windows_frame outer), expected $(centred_origin) ${OUTER_W} ${OUTER_H}"
    wait_for "the X window at the client area" client_where_program_has_it ||
        fail "$how: X window at $(geometry "$(owned_main_window)"), client area at $(windows_frame client)"
    local win
    win=$(owned_main_window)
    xprop -id "$win" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR || fail "$how: listed on the taskbar"
    xprop -id "$win" _NET_WM_ALLOWED_ACTIONS | grep -q MAXIMIZE && fail "$how: the window can be maximised"
}

report_frames() {
    local win left right top bottom x y w h
    win=$(owned_main_window)
    read -r left right top bottom < <(frame_extents "$win")
    read -r x y w h < <(geometry "$win")
    echo "  the program's window: $(windows_frame outer) (outer), client $(windows_frame client);" \
        "openbox's frame: $((w + left + right))x$((h + top + bottom)) at $((x - left)),$((y - top))" \
        "(extents $left $right $top $bottom)"
}

# The dashboard has filled the figures in ("24105  M").
live_figures() { [[ $(control_text "$FIGURE_TOTAL_MEMORY") == *M ]]; }

# Presses at client point "X Y" of the window (left button).
press_at() {
    local px py x y
    read -r px py <<<"$1"
    read -r x y < <(client_origin)
    xdotool mousemove $((x + px + $2)) $((y + py + $3)) mousedown 1
}

# Moves the pointer to (x, y) and back through (x + 1, y + 1), so that a
# move of the window that started late still sees motion; then tells
# whether the window's client area is at (wx, wy).
nudge_and_check() {
    xdotool mousemove $(($1 + 1)) $(($2 + 1)) mousemove "$1" "$2"
    [[ $(client_origin) == "$3 $4" ]]
}

check_drags() {
    local x0 y0 px py
    read -r x0 y0 < <(client_origin)
    # The edit box takes the press: once it has the focus the press is
    # handled, and moving the pointer must not move the window.
    control_state_has "$EDIT_INTERVAL" f && fail "the interval box has the focus before it was pressed"
    press_at "$EDIT_INTERVAL" 12 10
    wait_for "the edit box to take the focus" control_state_has "$EDIT_INTERVAL" f ||
        fail "the interval box did not take the press"
    read -r px py < <(xdotool getmouselocation --shell | awk -F= '/^[XY]=/ { printf "%s ", $2 }')
    nudge_and_check $((px - 60)) $((py - 50)) "$x0" "$y0" || true
    xdotool mouseup 1
    probe settle
    [[ $(client_origin) == "$x0 $y0" ]] || fail "a drag on the edit box moved the window to $(client_origin)"

    # A label lets the press through to the window, which moves with it.
    press_at "$LABEL_TOTAL_MEMORY" 10 10
    read -r px py < <(xdotool getmouselocation --shell | awk -F= '/^[XY]=/ { printf "%s ", $2 }')
    wait_for "the window to follow the drag" nudge_and_check $((px - 40)) $((py - 30)) $((x0 - 40)) $((y0 - 30)) ||
        fail "a drag on the label \"总物理内存：\" did not move the window (at $(client_origin), began at $x0 $y0)"
    xdotool mouseup 1
    local outer_x outer_y
    read -r outer_x outer_y < <(centred_origin)
    wait_for "the program to see the move" outer_at $((outer_x - 40)) $((outer_y - 30)) ||
        fail "after the drag the program has the window at $(windows_frame outer)"
}

check_minimise_hides() {
    local win
    win=$(owned_main_window)
    xdotool windowminimize "$win"
    wait_for "the window to be withdrawn" window_withdrawn "$win" ||
        fail "minimised window not hidden: $(xprop -id "$win" WM_STATE | tr '\n' ' ')"
    main_window_hidden || fail "the minimised window is still on screen"
    icon_docked explorer.exe || fail "the icon went with the window"
}

click_control() {
    local px py x y
    read -r px py <<<"$1"
    read -r x y < <(client_origin)
    xdotool mousemove $((x + px + $2)) $((y + py + $3)) click 1
}

# "比例优化策略" with threshold 0: the next watching tick runs a pass.
choose_threshold_zero() {
    click_control "$RADIO_THRESHOLD" 10 10
    wait_for "the threshold box enabled" control_state_has "$EDIT_THRESHOLD" e ||
        must "the threshold box stays disabled after \"比例优化策略\" was chosen"
    click_control "$EDIT_THRESHOLD" 12 10
    xdotool key End shift+Home type 0
    wait_for "the threshold box to read 0" control_text_is "$EDIT_THRESHOLD" 0 ||
        must "the threshold box reads \"$(control_text "$EDIT_THRESHOLD")\""
}

check_threshold_pass() {
    choose_threshold_zero
    local started
    started=$(date +%s%N)
    wait_for "the pass's status line" control_text_starts "$STATUS_LINE" "$PASS_STATUS_PREFIX" ||
        { fail "no pass with threshold 0: status line \"$(control_text "$STATUS_LINE")\""; return; }
    echo "  status line \"$(control_text "$STATUS_LINE")\" $((($(date +%s%N) - started) / 1000000)) ms" \
        "after the box read 0 (the probe's reading included)"
}

check_autostart() {
    click_control "$AUTOSTART_BOX" 35 13
    wait_for "the box \"信息：\"" box_shown "信息：" || { fail "no box \"信息：\" after the autostart click"; return; }
    probe box "信息：" | grep -qF "$AUTOSTART_DONE" || fail "the box says: $(probe box "信息：" | tr '\n\t' '  ')"
    screenshot autostart_box
    "$WINE" reg query "$RUN_KEY" /v Quorvel1.0 >"$WORK/run_value.txt" 2>&1 ||
        fail "no Run value Quorvel1.0 under HKLM: $(tr '\n' ' ' <"$WORK/run_value.txt")"
    grep -qi 'quorvel\.exe' "$WORK/run_value.txt" || fail "the Run value does not name the program: $(tr '\n' ' ' <"$WORK/run_value.txt")"
    xdotool windowactivate --sync "$(box_window "信息：")" 2>/dev/null
    xdotool key Return
    wait_for "the box to close" box_gone "信息：" || fail "Enter did not close the box"
    control_state_has "$AUTOSTART_BOX" c || fail "the autostart box is not checked after the click"
}

# ---- the sequence ----

first_run() {
    echo "start: hidden, the icon docked with its tip"
    start_quorvel
    probe settle || fail "the program does not answer"
    [[ -z $(mapped_windows_of "$PROGRAM_PID") ]] || fail "a window of the program is mapped at start"
    control_state_has "$FIGURE_TOTAL_MEMORY" v && fail "the window is visible at start"
    hover_icon
    [[ $(probe tips) == "$TIP" ]] || fail "the tip reads \"$(probe tips)\", expected \"$TIP\""
    screenshot tip

    echo "a press alone opens nothing; its release opens the menu"
    xdotool mousedown 1
    # The tip hides on the press, just before the icon passes the press on.
    wait_for "the tip to hide on the press" tip_hidden || fail "the tip stays after the press"
    probe settle || fail "the program does not answer"
    no_menu_open || fail "a press alone opened the menu"
    xdotool mouseup 1
    wait_for "the menu" a_menu_open || must "no menu after a left click"
    check_menu_place "left click"
    screenshot menu
    dismiss_menu

    echo "a double click opens the menu"
    hover_icon
    xdotool click --repeat 2 --delay 0 1
    wait_for "the menu" a_menu_open || must "no menu after a double click"
    probe settle
    check_menu_place "double click"
    dismiss_menu

    echo "a right click opens the menu; \"显示主窗口\" shows the window"
    hover_icon
    xdotool click 3
    wait_for "the menu" a_menu_open || must "no menu after a right click"
    check_menu_place "right click"
    choose_item first
    wait_for "the window" main_window_shown || must "\"显示主窗口\" did not show the window"
    check_window_centred "shown"
    report_frames
    wait_for "live figures" live_figures || fail "no figures in the window"
    screenshot window
    probe controls >"$ARTEFACTS/e2e_controls.txt"

    echo "a drag on a label moves the window, a drag on an edit box does not"
    check_drags

    echo "minimise hides the window; \"显示主窗口\" brings it back centred"
    check_minimise_hides
    show_window_from_menu
    check_window_centred "shown again after the drag"

    echo "the threshold strategy with threshold 0 writes the pass's status line"
    check_threshold_pass
    screenshot threshold_pass

    echo "the autostart box writes the Run value and says so"
    check_autostart

    echo "Esc ends the program"
    xdotool windowactivate --sync "$(owned_main_window)" 2>/dev/null
    xdotool key Escape
    expect_exit 0 "Esc"
    expect_icon_gone "Esc"
}

second_run() {
    echo "Alt+F4 ends the program"
    start_quorvel
    show_window_from_menu
    xdotool windowactivate --sync "$(owned_main_window)" 2>/dev/null
    xdotool key alt+F4
    expect_exit 0 "Alt+F4"
    expect_icon_gone "Alt+F4"
}

third_run() {
    echo "\"退出\" ends the program"
    start_quorvel
    open_menu_by_left_click
    choose_item last
    expect_exit 0 "\"退出\""
    expect_icon_gone "\"退出\""
}

# The watching timer ticks every 0.5 s: a box raised again on a tick would
# show within two ticks. Only watching can rule it out.
boxes_after_two_ticks() {
    local until=$(($(date +%s%N) + 1000000000))
    while (($(date +%s%N) < until)); do
        [[ $(box_count Quorvel1.0) -le 1 ]] || break
        sleep 0.05
    done
    box_count Quorvel1.0
}

fatal_run() {
    echo "without psapi.dll a pass ends in the error box and exit code 255"
    start_quorvel WINEDLLOVERRIDES="$WINEDLLOVERRIDES;psapi=d"
    show_window_from_menu
    choose_threshold_zero
    wait_for "the error box" box_shown Quorvel1.0 || { fail "no error box without psapi.dll"; return; }
    probe box Quorvel1.0 | grep -q 'psapi\.dll' || fail "the error box does not name psapi.dll: $(probe box Quorvel1.0 | tr '\n\t' '  ')"
    screenshot fatal_box
    local boxes
    boxes=$(boxes_after_two_ticks)
    [[ $boxes -eq 1 ]] || fail "$boxes error boxes on screen, expected one"
    xdotool windowactivate --sync "$(box_window Quorvel1.0)" 2>/dev/null
    xdotool key Return
    expect_exit 255 "the fatal error"
}

start_display
start_desktop
start_prefix
first_run
second_run
third_run
fatal_run

if ((FAILURES > 0)); then
    echo "$FAILURES check(s) failed; screenshots in $ARTEFACTS"
    exit 1
fi
echo "all checks passed; screenshots in $ARTEFACTS"
