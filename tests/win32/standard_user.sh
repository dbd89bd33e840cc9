#!/usr/bin/env bash
# A standard user's start of the window program under Wine, with the system
# folder C:\windows\system32 really read-only: a fresh start (nothing of the
# program anywhere) still attaches the engine and applies the chosen skin,
# both from the per-user folder %LOCALAPPDATA%\Quorvel1.0\system32. Then the
# window with skins 1, 2 and 29 and with no skin, each shown from the tray
# menu and kept as a screenshot: every look differs from the others, and
# skin 29 looks the same again once the system folder takes the files.
#
# Usage: standard_user.sh QUORVEL_EXE QUORVELCTL_EXE PROBE_EXE ENGINE_PAYLOAD SKIN_DIR ARTEFACT_DIR
#
# Why another user: a refused write needs a user the file system refuses,
# and Wine runs as root in CI, whom no permission stops. Started by root,
# the test copies what it needs into a folder of its own, gives the folder
# to the unprivileged user "nobody" and runs again as nobody (setpriv, no
# capability kept): nobody's own prefix, whose system32 folder is then made
# read-only with chmod. Wine turns the refusal into ERROR_ACCESS_DENIED, as
# Windows refuses a standard user, and the test checks that the write is
# refused before it starts the program. Started by any other user, it runs
# as that user. It skips (exit code 77) only where root has no way to
# become another user (no setpriv, no user nobody).
set -u

readonly SKIP=77
readonly UNPRIVILEGED_USER=nobody
readonly SKIN_KEY='Software\Microsoft\VUruvi\皮肤模块\SkinID'
# A colour distance (summed over the channels) that an eye tells apart.
readonly VISIBLY_DIFFERENT=48

# ---- as root: become the unprivileged user --------------------------------

copy_what_the_test_needs() {
    local work=$1 quorvel=$2 quorvelctl=$3 probe=$4 engine=$5 skins=$6 here
    here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
    local source_root
    source_root=$(cd "$here/../.." && pwd)
    mkdir -p "$work/source/scripts" "$work/source/tests/e2e" "$work/source/tests/win32" "$work/input" "$work/home" \
        "$work/program"
    cp "$source_root/scripts/wine_prefix.sh" "$work/source/scripts/"
    cp "$source_root/tests/e2e/desktop.sh" "$source_root/tests/e2e/openbox-rc.xml" "$work/source/tests/e2e/"
    cp "$here/wine_desktop.sh" "$here/standard_user.sh" "$work/source/tests/win32/"
    # The program alone in its folder, as a portable copy: no engine beside it.
    cp "$quorvel" "$work/program/"
    cp "$quorvelctl" "$probe" "$engine" "$work/input/"
    cp "$skins"/skin_01.she "$skins"/skin_02.she "$skins"/skin_29.she "$work/input/"
}

run_as_unprivileged_user() {
    local artefacts=$6 work status
    command -v setpriv >/dev/null || { echo "SKIP: no setpriv to run Wine as an unprivileged user"; exit "$SKIP"; }
    id "$UNPRIVILEGED_USER" >/dev/null 2>&1 || { echo "SKIP: no user $UNPRIVILEGED_USER"; exit "$SKIP"; }
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    copy_what_the_test_needs "$work" "$@"
    chmod 755 "$work"
    chown -R "$UNPRIVILEGED_USER" "$work"
    setpriv --reuid="$UNPRIVILEGED_USER" --regid="$(id -g "$UNPRIVILEGED_USER")" --clear-groups \
        --inh-caps=-all --bounding-set=-all \
        env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$work/home" TMPDIR=/tmp \
        bash "$work/source/tests/win32/standard_user.sh" --inside "$work"
    status=$?
    mkdir -p "$artefacts"
    cp -r "$work/artefacts/." "$artefacts/" 2>/dev/null
    exit "$status"
}

# ---- as the user the system folder refuses ---------------------------------

fail() {
    echo "FAIL: $*"
    FAILURES=$((FAILURES + 1))
}

same_bytes() { cmp -s "$1" "$2"; }

system_folder() { echo "$(drive_c)/windows/system32"; }
per_user_folder() { echo "$(local_app_data)/Quorvel1.0/system32"; }
per_user_engine_text='C:\users\'"$(id -un)"'\AppData\Local\Quorvel1.0\system32\JiaH.dll'
system_engine_text='C:\windows\system32\JiaH.dll'

probe() { wine "$INPUT/program_probe.exe" "$@" </dev/null 2>/dev/null | tr -d '\r'; }
engine_loaded_from() { [[ $(probe modules JiaH.dll) == "$1" ]]; }

make_system_folder_read_only() {
    chmod a-w "$(system_folder)"
    local answer
    answer=$(probe try-write 'C:\windows\system32\quorvel-probe.tmp')
    if [[ $answer == written ]]; then
        echo "SKIP: the system folder could not be made read-only for $(id -un) here"
        exit "$SKIP"
    fi
    [[ $answer == "refused 5" ]] || die "writing into the read-only system folder: '$answer', expected 'refused 5'"
}

choose_skin() {
    wine "$INPUT/quorvelctl.exe" reg set HKCU "$SKIN_KEY" --dword "$1" </dev/null >>"$WORK/program.log" 2>&1 ||
        die "could not choose skin $1"
}

skin_file_of() { printf '%s/skin_%02d.she' "$INPUT" "$1"; }

# Where the start wrote the engine and the skin, per case.
expect_files_in() {
    local where=$1 skin=$2 folder other
    case $where in
        per-user) folder=$(per_user_folder) other=$(system_folder) ;;
        system) folder=$(system_folder) other="" ;;
    esac
    same_bytes "$folder/JiaH.dll" "$INPUT/JiaH.dll" || fail "skin $skin: no engine of ours in $folder"
    same_bytes "$folder/skinh.she" "$(skin_file_of "$skin")" || fail "skin $skin: $folder/skinh.she is not skin $skin"
    if [[ -n $other ]]; then
        [[ ! -e $other/JiaH.dll && ! -e $other/skinh.she ]] || fail "skin $skin: files in the read-only $other"
    fi
}

skin_written_to() { same_bytes "$1/skinh.she" "$(skin_file_of "$2")"; }

# One start of the program with skin SKIN (0: none), the engine expected from
# ENGINE_TEXT ("" for none) and the files in WHERE; the window shown from the
# tray, kept as NAME.png, its face colour in FACE[NAME]; then "退出".
start_case() {
    local skin=$1 where=$2 engine_text=$3 name=$4 folder
    choose_skin "$skin"
    start_window_program "$WORK/program/quorvel.exe"
    if ((skin > 0)); then
        folder=$([[ $where == system ]] && system_folder || per_user_folder)
        wait_for "skin $skin in $folder" skin_written_to "$folder" "$skin" || fail "skin $skin was not written"
        expect_files_in "$where" "$skin"
    fi
    show_window_from_tray || { fail "$name: the window could not be shown from the tray"; return; }
    local loaded
    loaded=$(probe modules JiaH.dll)
    [[ $loaded == "$engine_text" ]] || fail "$name: engine loaded from '$loaded', expected '$engine_text'"
    window_screenshot "$WORK/artefacts/$name.png" || fail "$name: no screenshot"
    # A point of the window's own face: the margin left of every control.
    FACE[$name]=$(pixel_colour "$WORK/artefacts/$name.png" 1 1)
    echo "$name: face #${FACE[$name]}, engine '${loaded:-none}'"
    quit_from_tray || fail "$name: the program did not end from its menu"
    [[ $PROGRAM_EXIT == 0 ]] || fail "$name: exit code '$PROGRAM_EXIT'"
}

# Every two of the named looks have faces at least MINIMUM apart.
expect_faces_apart() {
    local minimum=$1 names=("${@:2}") i j distance
    for ((i = 0; i < ${#names[@]}; i++)); do
        for ((j = i + 1; j < ${#names[@]}; j++)); do
            distance=$(colour_distance "${FACE[${names[i]}]}" "${FACE[${names[j]}]}")
            ((distance >= minimum)) ||
                fail "${names[i]} and ${names[j]} look alike: faces #${FACE[${names[i]}]} and #${FACE[${names[j]}]}"
        done
    done
}

run_inside() {
    WORK=$1
    SOURCE_ROOT=$WORK/source
    INPUT=$WORK/input
    FAILURES=0
    declare -gA FACE=()
    # shellcheck source=wine_desktop.sh
    source "$SOURCE_ROOT/tests/win32/wine_desktop.sh"
    trap wine_desktop_cleanup EXIT
    require_tools Xvfb openbox xdotool xwininfo xprop import convert wine
    mkdir -p "$WORK/artefacts"

    start_display
    start_window_manager
    start_wine_prefix
    [[ ! -e "$(local_app_data)/Quorvel1.0" ]] || die "the new prefix has a per-user folder already"
    make_system_folder_read_only
    echo "system folder read-only: a write there is refused with error 5 (access denied)"

    # The fresh start, then the other looks; the system folder refuses them all.
    start_case 29 per-user "$per_user_engine_text" standard_user_skin_29
    start_case 1 per-user "$per_user_engine_text" standard_user_skin_01
    start_case 2 per-user "$per_user_engine_text" standard_user_skin_02
    start_case 0 none "" standard_user_no_skin
    same_bytes "$(per_user_folder)/skinh.she" "$(skin_file_of 2)" || fail "no skin: the skin file was not left as it was"
    # The three skins are far apart; each differs from the plain look (skin
    # 1 is light, as the plain look is, and differs most in its panels).
    expect_faces_apart "$VISIBLY_DIFFERENT" standard_user_skin_29 standard_user_skin_01 standard_user_skin_02
    local skin
    for skin in 29 01 02; do
        expect_faces_apart 1 "standard_user_skin_$skin" standard_user_no_skin
    done

    # An administrator's start: the system folder takes the files, the
    # engine comes from there, and skin 29 looks as it did for the user.
    chmod u+w "$(system_folder)"
    start_case 29 system "$system_engine_text" system_folder_skin_29
    [[ ${FACE[system_folder_skin_29]} == "${FACE[standard_user_skin_29]}" ]] ||
        fail "skin 29 from the system folder has face #${FACE[system_folder_skin_29]}, from the per-user folder #${FACE[standard_user_skin_29]}"

    cp "$WORK"/*.log "$WORK/artefacts/" 2>/dev/null
    ((FAILURES == 0)) || { echo "$FAILURES failure(s)"; exit 1; }
    echo "PASS"
}

main() {
    if [[ ${1:-} == --inside ]]; then
        run_inside "$2"
        return
    fi
    (($# == 6)) || { echo "usage: standard_user.sh QUORVEL_EXE QUORVELCTL_EXE PROBE_EXE ENGINE_PAYLOAD SKIN_DIR ARTEFACT_DIR" >&2; exit 2; }
    if (($(id -u) == 0)); then
        run_as_unprivileged_user "$@"
    fi
    # Any other user: as that user, in a folder of the test's.
    local work
    work=$(mktemp -d)
    copy_what_the_test_needs "$work" "$@"
    bash "$work/source/tests/win32/standard_user.sh" --inside "$work"
    local status=$?
    mkdir -p "$6"
    cp -r "$work/artefacts/." "$6/" 2>/dev/null
    rm -rf "$work"
    exit "$status"
}

main "$@"
