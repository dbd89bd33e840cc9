#!/usr/bin/env bash
# The installed program on a real X server with a tray host and a window
# manager:
#  - it applies the chosen skin: the window of skin 2 and the window of skin
#    29 differ, and the engine it uses is the installed one;
#  - whatever is planted at its skin file (a symbolic link, a pipe nobody
#    writes, a directory), it starts with its tray icon at once, and the
#    link's target keeps its bytes.
#
# Usage: installed_program.sh <build directory> <artefact directory>
# Everything started here is stopped by its process id.
set -u

BUILD=$1
ARTEFACTS=$2
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
DEADLINE_SECONDS=20
# shellcheck source=desktop.sh
source "$HERE/desktop.sh"

mkdir -p "$ARTEFACTS"
WORK=$(mktemp -d)
FAILURES=0
SKIN_KEY='Software\Microsoft\VUruvi\皮肤模块\SkinID'

cleanup() {
    desktop_cleanup
    cp "$WORK"/*.log "$ARTEFACTS"/ 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

stage=$WORK/stage
cmake --install "$BUILD" --prefix "$stage" >"$WORK/install.log" 2>&1 || must "cmake --install failed"
PROGRAM=$stage/lib/quorvel/quorvel
ENGINE=$stage/lib/quorvel/JiaH.dll

start_display
start_desktop

click_icon() {
    local icon x y w h
    icon=$(icon_window quorvel)
    read -r x y w h < <(geometry "$icon")
    xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
}

# The window painted and settled: two shots in a row alike.
shot_settled() {  # file
    import -window "$(main_window)" "$WORK/next.png" 2>/dev/null || return 1
    if [ -f "$1" ] && [ "$(compare -metric AE "$1" "$WORK/next.png" null: 2>&1)" = 0 ]; then return 0; fi
    mv "$WORK/next.png" "$1"
    return 1
}

engine_mapped() { grep -qF "$ENGINE" "/proc/$1/maps"; }

# Starts the installed program as a user named $1 with skin $2 and shows its
# window; leaves a settled screenshot in $ARTEFACTS/skin-$2.png.
window_with_skin() {
    local name=$1 skin=$2
    mkdir -p "$WORK/$name/config"
    XDG_CONFIG_HOME="$WORK/$name/config" "$stage/bin/quorvelctl" reg set HKCU "$SKIN_KEY" --dword "$skin" ||
        fail "quorvelctl could not store skin $skin"
    start_program "$name" "$PROGRAM"
    local pid=$STARTED_PID
    wait_for "the icon to dock" icon_docked quorvel || must "no tray icon with skin $skin"
    click_icon
    wait_for "the menu" menu_open "$pid" || must "no menu with skin $skin"
    xdotool key Down Return
    wait_for "the window" window_shown || must "no window with skin $skin"
    rm -f "$ARTEFACTS/skin-$skin.png"
    wait_for "the window to settle" shot_settled "$ARTEFACTS/skin-$skin.png" || fail "the window of skin $skin never settled"
    engine_mapped "$pid" && echo "skin $skin: the installed engine $ENGINE is loaded" ||
        fail "skin $skin: the installed engine is not the one loaded"
    stop_pid "$pid"
    wait_for "the icon to go" icon_gone quorvel || fail "the icon stayed after the program ended"
}

echo "the installed program applies the chosen skin"
window_with_skin skin2 2
window_with_skin skin29 29
differing=$(compare -metric AE "$ARTEFACTS/skin-2.png" "$ARTEFACTS/skin-29.png" null: 2>&1)
total=$(identify -format '%[fx:w*h]' "$ARTEFACTS/skin-2.png")
echo "skin 2 and skin 29: $differing of $total pixels differ"
[[ $differing =~ ^[0-9]+$ ]] && ((differing * 10 > total)) || fail "the two skins look alike ($differing of $total pixels differ)"

echo "whatever is planted at the skin file, the program starts at once"
plant() {  # kind file target
    case $1 in
        symlink) ln -s "$3" "$2" ;;
        fifo) mkfifo "$2" ;;
        directory) mkdir -p "$2/inside" ;;
    esac
}
for kind in symlink fifo directory; do
    name=planted-$kind
    system=$WORK/$name/data/Quorvel1.0/drive_c/WINDOWS/system32
    mkdir -p "$system"
    target=$WORK/$name/target
    printf 'not ours' >"$target"
    plant "$kind" "$system/skinh.she" "$target"
    started=$(date +%s%N)
    start_program "$name" "$PROGRAM"
    pid=$STARTED_PID
    if wait_for "the icon to dock" icon_docked quorvel; then
        echo "$kind at skinh.she: tray icon after $((($(date +%s%N) - started) / 1000000)) ms"
    else
        fail "$kind at skinh.she: no tray icon"
    fi
    [ "$(cat "$target")" = "not ours" ] || fail "$kind: the target was written"
    case $kind in
        symlink | fifo) [ -f "$system/skinh.she" ] && [ ! -L "$system/skinh.she" ] || fail "$kind was not replaced by the skin" ;;
        directory) [ -d "$system/skinh.she/inside" ] || fail "the directory did not stay" ;;
    esac
    kill -0 "$pid" 2>/dev/null || fail "$kind: the program is not running"
    stop_pid "$pid"
    wait_for "the icon to go" icon_gone quorvel || fail "the icon stayed after the program ended"
done

if ((FAILURES > 0)); then
    echo "$FAILURES check(s) failed; artefacts in $ARTEFACTS" >&2
    exit 1
fi
echo "all checks passed; screenshots in $ARTEFACTS"
