#!/usr/bin/env bash
# The real program on a real X server with a tray host and a window manager:
# start hidden with a docked icon; a held press on it opens nothing, and a
# left, a double and a right click each leave the same menu open; the window
# shown from it is centred at its outer size and holds the keyboard focus;
# minimise to the tray, show again, close with Esc; a second start closed
# with Alt+F4, and a third that ends from the menu's exit item.
#
# Then skins 1 and 29 (the program's default, 2, ran above): the window's
# client area kept as a screenshot for each skin, with its faces read.
#
# Usage: tray_window.sh <quorvel binary> <quorvelctl binary> <artefact directory>
# Everything started here is stopped by its process id.
set -u

PROGRAM=$1
CONTROL=$2
ARTEFACTS=$3
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
OUTER_W=458
OUTER_H=256
DEADLINE_SECONDS=20
# shellcheck source=desktop.sh
source "$HERE/desktop.sh"

mkdir -p "$ARTEFACTS"
WORK=$(mktemp -d)
FAILURES=0

cleanup() {
    desktop_cleanup
    cp "$WORK"/*.log "$ARTEFACTS"/ 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

# Each start keeps the settings of the one before, as a user's would.
start_quorvel() {
    start_program quorvel "$PROGRAM"
    PROGRAM_PID=$STARTED_PID
}

window_withdrawn() {
    local state
    state=$(xprop -id "$1" WM_STATE 2>/dev/null | sed -n 's/.*window state: //p')
    [ -z "$state" ] || [ "$state" = Withdrawn ]
}

frame_extents() {  # left right top bottom
    xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ','
}

program_exited() { ! kill -0 "$PROGRAM_PID" 2>/dev/null; }

screenshot() { import -window root "$ARTEFACTS/$1.png"; }

# Puts the pointer on the icon's centre, arriving with a small move inside
# it as a hand does (the icon's tip starts with a move over it).
point_at_icon() {
    local icon x y w h
    icon=$(icon_window quorvel)
    read -r x y w h < <(geometry "$icon")
    CLICK_X=$((x + w / 2))
    CLICK_Y=$((y + h / 2))
    xdotool mousemove $((CLICK_X - 1)) $((CLICK_Y - 1)) mousemove_relative 1 1
}

click_icon() {  # left, right or double
    point_at_icon
    case $1 in
        left) xdotool click 1 ;;
        right) xdotool click 3 ;;
        double) xdotool click --repeat 2 --delay 60 1 ;;  # well inside the double-click time
    esac
}

# A press held on the icon opens nothing. The press hides the icon's tip
# once the program has taken it in: then the menu would be open already.
press_and_hold_on_icon() {
    point_at_icon
    wait_for "the icon's tip" tooltip_shown "$PROGRAM_PID" || must "no tip over the icon"
    xdotool mousedown 1
    wait_for "the press taken in" tooltip_gone "$PROGRAM_PID" || fail "the tip stayed through the press"
    menu_closed "$PROGRAM_PID" || fail "a press alone opened the menu"
}

# Picks the nth item of the open menu (1: "显示主窗口", 2: "联系作者", 3: "退出").
choose_item() {
    local keys=()
    for ((i = 0; i < $1; i++)); do keys+=(Down); done
    xdotool key "${keys[@]}" Return
}

MENU_SIZE=""
# The menu a click of the given kind opened: right-aligned at the pointer,
# four items, and the same menu whatever the click.
expect_menu() {
    local menu x y w h
    wait_for "the menu after a $1 click" menu_open "$PROGRAM_PID" || must "no menu after a $1 click"
    menu=$(menu_window "$PROGRAM_PID")
    read -r x y w h < <(geometry "$menu")
    [ $((x + w)) -eq $((CLICK_X - 5)) ] || fail "$1 click: menu's right edge $((x + w)), pointer x $CLICK_X"
    [ "$y" -eq $((CLICK_Y - 5)) ] || fail "$1 click: menu's top $y, pointer y $CLICK_Y"
    # four items: three commands and a separator line, taller than three rows
    [ "$h" -gt 60 ] || fail "$1 click: menu height $h"
    [ -z "$MENU_SIZE" ] || [ "$MENU_SIZE" = "${w}x$h" ] || fail "$1 click: menu ${w}x$h, before ${MENU_SIZE}"
    MENU_SIZE="${w}x$h"
}

# "显示主窗口" from the open menu: the window comes centred and takes the
# keyboard. Chosen from the keyboard after the whole click, so that a second
# click that had closed the menu would leave the keys nothing to choose.
show_from_menu() {
    choose_item 1
    wait_for "the window" window_shown || must "no window from the menu of a $1 click"
    wait_for "the menu to close" menu_closed "$PROGRAM_PID" || fail "the menu stayed open"
    wait_for "the window to take the keyboard" window_focused ||
        fail "shown from the menu of a $1 click, the window has no keyboard focus (focus $(xdotool getwindowfocus))"
    check_window_centred
}

# Outer size and place of the shown window, as the window manager framed it.
window_report() {
    local win x y w h left right top bottom
    win=$(main_window)
    [ -n "$win" ] || { echo "no window"; return; }
    read -r x y w h < <(geometry "$win")
    read -r left right top bottom < <(frame_extents "$win")
    echo "outer $((w + left + right))x$((h + top + bottom)) at $((x - left)),$((y - top))"
}

window_settled() {
    [ "$(window_report)" = "outer ${OUTER_W}x${OUTER_H} at $(((SCREEN_W - OUTER_W) / 2)),$(((SCREEN_H - OUTER_H) / 2))" ]
}

check_window_centred() {
    # The window manager frames the window after mapping it: wait for the
    # final place rather than reading the first one.
    wait_for "the window centred at its outer size" window_settled || fail "window: $(window_report)"
    local win
    win=$(main_window)
    xprop -id "$win" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR || fail "listed on the taskbar"
    xprop -id "$win" _NET_WM_ALLOWED_ACTIONS | grep -q MAXIMIZE && fail "the window can be maximised"
}

client_origin() {  # x y of the main window's client area
    local x y w h
    read -r x y w h < <(geometry "$(main_window)")
    echo "$x $y"
}

window_at() { [ "$(client_origin)" = "$1 $2" ]; }

# Moves the pointer to (px, py) by way of the pixel beside it, so that it
# moves even where it is already; true once the window is at (wx, wy).
pointer_brings_window_to() {  # px py wx wy
    xdotool mousemove $(($1 + 1)) $(($2 + 1)) mousemove "$1" "$2"
    window_at "$3" "$4"
}

# Presses the left button at client point (px, py), moves the pointer by
# (dx, dy), releases. The window manager takes a move over some time after
# the press: a drag that moves the window (mode "moves") keeps the button
# down until the window has followed the pointer; one that must not ("stays")
# lets go at once, and the place after a later drag tells.
drag_from() {  # px py dx dy moves|stays
    local x y
    read -r x y < <(client_origin)
    if [ "$5" = moves ]; then
        drag_until_followed $((x + $1)) $((y + $2)) $((x + $1 + $3)) $((y + $2 + $4)) $((x + $3)) $((y + $4))
        return
    fi
    xdotool mousemove $((x + $1)) $((y + $2)) mousedown 1
    xdotool mousemove_relative -- "$3" "$4"
    xdotool mouseup 1
}

# Now and then (about one drag in fifteen on a loaded machine) openbox does
# not take over the move the program asks for with _NET_WM_MOVERESIZE, and
# the window stays where it is however long the button is held; a user drags
# again, and so does the test, at most DRAG_TRIES times.
DRAG_TRIES=3
drag_until_followed() {  # from_x from_y to_x to_y window_x window_y
    local try
    for ((try = 1; try <= DRAG_TRIES; try++)); do
        xdotool mousemove "$1" "$2" mousedown 1
        if DEADLINE_SECONDS=3 wait_for "the window to follow the pointer" \
            pointer_brings_window_to "$3" "$4" "$5" "$6"; then
            xdotool mouseup 1
            return 0
        fi
        xdotool mouseup 1
        echo "the window did not follow drag $try; dragging again"
    done
    return 1
}

check_drag_by_background() {
    local x0 y0
    read -r x0 y0 < <(client_origin)
    # The edit box keeps its press; the caption "总物理内存：" drags. Done in
    # this order, the place after the second drag shows whether the first
    # one moved the window too.
    drag_from $((361 + 3 + 10)) $((3 + 33 + 10)) -60 -50 stays
    drag_from $((221 + 4 + 10)) $((3 + 49 + 10)) -39 -29 moves
    wait_for "the window dragged by its caption" window_at $((x0 - 39)) $((y0 - 29)) ||
        fail "after the drags the window is at $(client_origin), began at $x0 $y0"
}

hide_by_minimising() {
    local window
    window=$(main_window)
    xdotool windowminimize "$window"
    # Iconified alone it would still be managed; hidden, the program withdraws it.
    wait_for "the window to be withdrawn" window_withdrawn "$window" ||
        fail "minimised window not hidden: $(xprop -id "$window" WM_STATE | tr '\n' ' ')"
    window_hidden || fail "minimised window still on screen"
    icon_docked quorvel || fail "the icon went with the window"
}

# The window's client area, kept as $ARTEFACTS/NAME.png.
window_shot() {
    local x y w h
    read -r x y w h < <(geometry "$(main_window)")
    import -window root -crop "${w}x$h+$x+$y" +repage "$ARTEFACTS/$1.png"
}

# "r g b" most of the pixels of a rectangle (x y w h) of a screenshot have:
# the face there, whatever is written on it.
face_in() {  # png x y w h
    convert "$1" -crop "$4x$5+$2+$3" +repage -format %c histogram:info:- | sort -rn | head -n1 |
        sed -E 's/^[^(]*\(([0-9]+),([0-9]+),([0-9]+).*/\1 \2 \3/'
}

lightness() { awk '{ printf "%d\n", (299 * $1 + 587 * $2 + 114 * $3) / 1000 }' <<<"$1"; }

# Rows of the memory chart's axis labels with ink, as bands of rows: one per
# label when they stand apart.
axis_label_bands() {  # png
    convert "$1" -crop 30x146+111+37 +repage txt:- | awk -F'[,:]' '
        /#0060C0/ { ink[$2 + 0] = 1 }
        END { for (y = 0; y < 146; y++) { if ((y in ink) && !(y - 1 in ink)) bands++ } print bands + 0 }'
}

# Places in the client area, from the window's template: below the controls;
# between 分组框1's two columns of labels; between the two charts; 标签3 in
# 分组框1; the status label 标签4 on the window.
check_faces() {  # screenshot name
    local shot="$ARTEFACTS/$1.png" window group1 group3 label3 status
    window=$(face_in "$shot" 150 226 150 6)
    group1=$(face_in "$shot" 293 16 4 110)
    group3=$(face_in "$shot" 108 43 3 140)
    label3=$(face_in "$shot" 225 52 66 20)
    status=$(face_in "$shot" 4 198 308 26)
    [ "$label3" = "$group1" ] || fail "$1: 标签3 on ($label3), 分组框1's face is ($group1)"
    [ "$status" = "$window" ] || fail "$1: 标签4 on ($status), the window's face is ($window)"
    (($(lightness "$group1") > $(lightness "$window"))) || fail "$1: 分组框1 ($group1) not lighter than the window ($window)"
    (($(lightness "$group3") > $(lightness "$window"))) || fail "$1: 分组框3 ($group3) not lighter than the window ($window)"
    [ "$(axis_label_bands "$shot")" -eq 13 ] || fail "$1: the memory chart's 13 axis labels run together"
}

expect_exit_zero() {
    wait_for "the program to end" program_exited || { fail "the program did not end"; return; }
    wait "$PROGRAM_PID"
    local code=$?
    [ "$code" -eq 0 ] || fail "exit code $code"
    icon_gone quorvel || fail "the icon stayed docked"
}

echo "no display: a message and exit code 2"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$PROGRAM" >"$WORK/nodisplay.log" 2>&1
code=$?
[ "$code" -eq 2 ] || fail "exit code $code without a display"
grep -q "no display" "$WORK/nodisplay.log" || fail "no message without a display"

start_display
start_desktop

echo "start: hidden, icon docked"
start_quorvel
wait_for "the icon to dock" icon_docked quorvel || must "no tray icon"
window_hidden || fail "a window is on screen at start"

echo "a held press opens nothing; its release, a left click, opens the menu"
press_and_hold_on_icon
xdotool mouseup 1
expect_menu left
screenshot menu
show_from_menu left
screenshot window
window_shot window_skin_2
check_faces window_skin_2

echo "drag by a caption, not by an edit box"
check_drag_by_background

echo "minimise hides"
hide_by_minimising

echo "a double click leaves the menu open"
click_icon double
expect_menu double
show_from_menu double
hide_by_minimising

echo "right click, show again: centred after the drag, and Esc right away ends the program"
click_icon right
expect_menu right
show_from_menu right
xdotool key Escape
expect_exit_zero

echo "Alt+F4 ends the program too"
start_quorvel
wait_for "the icon to dock" icon_docked quorvel || must "no tray icon on the second start"
click_icon left
expect_menu left
show_from_menu left
xdotool key alt+F4
expect_exit_zero

echo "third start: the exit item"
start_quorvel
wait_for "the icon to dock" icon_docked quorvel || must "no tray icon on the third start"
click_icon left
expect_menu left
choose_item 3
expect_exit_zero

for skin in 1 29; do
    echo "skin $skin: the labels on their groups' faces, the chart and figure groups lighter"
    XDG_CONFIG_HOME="$WORK/quorvel/config" "$CONTROL" reg set HKCU \
        'Software\Microsoft\VUruvi\皮肤模块\SkinID' --dword "$skin" >/dev/null || must "could not choose skin $skin"
    start_quorvel
    wait_for "the icon to dock" icon_docked quorvel || must "no tray icon with skin $skin"
    click_icon left
    expect_menu left
    show_from_menu left
    window_shot "window_skin_$skin"
    check_faces "window_skin_$skin"
    xdotool key Escape
    expect_exit_zero
done

if ((FAILURES > 0)); then
    echo "$FAILURES check(s) failed; artefacts in $ARTEFACTS" >&2
    exit 1
fi
echo "all checks passed; screenshots in $ARTEFACTS"
