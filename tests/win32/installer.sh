#!/usr/bin/env bash
# The Windows installer under Wine, as a user meets it, in a prefix of the
# test's own on a private desktop with a tray host (tests/e2e/desktop.sh):
#
# 1. /S installs quietly: the programs, the engine and the README in
#    Program Files\Quorvel1.0 (the staged bytes), the uninstaller, the
#    Start-menu folder, the uninstall entry; the program is not started.
# 2. The installed quorvel.exe, started from its Start-menu link, docks its
#    icon, loads the engine from its own folder and writes the chosen skin
#    (29) and the engine into the system folder; its autostart (quorvelctl
#    autostart on) writes the machine's Run value, a standard user's the
#    user's one; a standard user's start left the engine and skin in the
#    per-user folder (the test puts them there).
# 3. uninstall.exe /S, with the program still running: the program ends
#    (exit 0, icon gone), and every file, folder, link, Run value and the
#    uninstall entry goes; the user's skin settings stay.
# 4. Installed again, an engine of another make in the system folder:
#    uninstall.exe /S /PURGE removes the skin settings too and keeps that
#    engine.
#
# Usage: installer.sh INSTALLER_EXE STAGE_DIR PROGRAM_PROBE_EXE SKIN_DIR ARTEFACT_DIR
#
# The NSIS uninstaller copies itself into the temporary folder and runs the
# copy, which does the work after the started one has ended: the test waits
# for the work's last step (the uninstall entry gone) with a deadline.
# Skips (77) without its tools.
set -u

INSTALLER=$1
STAGE=$2
PROBE=$3
SKINS=$4
ARTEFACTS=$5
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck disable=SC2034 # SOURCE_ROOT and TRAY_WIDTH are read by wine_desktop.sh and desktop.sh
SOURCE_ROOT=$(cd "$HERE/../.." && pwd)
WORK=$(mktemp -d)
# See desktop.sh: with a tray of fixed width the icon's clicks reach it.
# shellcheck disable=SC2034
TRAY_WIDTH=48
FAILURES=0

readonly PRODUCT=Quorvel1.0
readonly RUN_KEY='software\microsoft\windows\CurrentVersion\Run'
readonly UNINSTALL_KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvel1.0'
readonly SETTINGS_KEY='HKCU\Software\Microsoft\VUruvi'
readonly SKIN_VALUE='Software\Microsoft\VUruvi\皮肤模块\SkinID'
readonly SKIN=29
readonly INSTALLED_WINDOWS='C:\Program Files\Quorvel1.0'

# shellcheck source=wine_desktop.sh
source "$HERE/wine_desktop.sh"

cleanup() {
    wine_desktop_cleanup
    mkdir -p "$ARTEFACTS"
    cp "$WORK"/*.log "$ARTEFACTS"/ 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

# ---- places in the prefix ----

install_dir() { echo "$(drive_c)/Program Files/$PRODUCT"; }
start_menu_dir() { echo "$(drive_c)/ProgramData/Microsoft/Windows/Start Menu/Programs/$PRODUCT"; }
system_folder() { echo "$(drive_c)/windows/system32"; }
per_user_folder() { echo "$(local_app_data)/$PRODUCT/system32"; }
skin_file() { printf '%s/skin_%02d.she' "$SKINS" "$1"; }

same_bytes() { cmp -s "$1" "$2"; }

reg_has() { wine reg query "$@" </dev/null >/dev/null 2>&1; }
run_value_in() { reg_has "$1\\$RUN_KEY" /v "$PRODUCT"; }

probe() { wine "$PROBE" "$@" </dev/null 2>/dev/null | tr -d '\r'; }
# program_probe answers 2 when no quorvel.exe runs in the prefix.
no_program_running() {
    wine "$PROBE" modules JiaH.dll </dev/null >/dev/null 2>&1
    (($? == 2))
}

# Runs a Windows program to its end with a deadline; its exit code in
# PROGRAM_EXIT.
run_to_end() {
    local what=$1
    shift
    start_window_program "$@"
    wait_for_program_end || must "$what did not end"
}

# ---- the steps ----

install_quietly() {
    run_to_end "the installer" "$INSTALLER" /S
    [[ $PROGRAM_EXIT == 0 ]] || must "the installer's exit code is $PROGRAM_EXIT"
}

check_installed() {
    local file
    for file in quorvel.exe quorvelctl.exe JiaH.dll README.txt; do
        same_bytes "$STAGE/$file" "$(install_dir)/$file" || fail "installed $file differs from the staged one or is missing"
    done
    [[ -f $(install_dir)/uninstall.exe ]] || fail "no uninstall.exe"
    [[ -f $(start_menu_dir)/$PRODUCT.lnk ]] || fail "no Start-menu link $PRODUCT.lnk"
    compgen -G "$(start_menu_dir)/*$PRODUCT.lnk" | grep -vq "/$PRODUCT.lnk$" || fail "no Start-menu link to the uninstaller"
    wine reg query "$UNINSTALL_KEY" /v UninstallString </dev/null 2>/dev/null | grep -qF "$INSTALLED_WINDOWS\\uninstall.exe" ||
        fail "no uninstall entry naming $INSTALLED_WINDOWS\\uninstall.exe"
    no_program_running || fail "the installer started the program"
}

installed_quorvelctl() { wine "$(install_dir)/quorvelctl.exe" "$@" </dev/null >>"$WORK/quorvelctl.log" 2>&1; }

# The skin, both Run values, and what a standard user's start leaves in the
# per-user folder (win32_standard_user_skin shows the program writes it).
write_what_users_write() {
    installed_quorvelctl reg set HKCU "$SKIN_VALUE" --dword "$SKIN" || must "could not choose skin $SKIN"
    installed_quorvelctl autostart on || fail "quorvelctl autostart on failed"
    run_value_in HKLM || fail "autostart wrote no Run value under HKLM"
    installed_quorvelctl reg set HKCU "$RUN_KEY\\$PRODUCT" --sz "$INSTALLED_WINDOWS\\quorvel.exe" ||
        must "could not write the user's Run value"
    mkdir -p "$(per_user_folder)"
    cp "$STAGE/JiaH.dll" "$(per_user_folder)/JiaH.dll"
    cp "$(skin_file "$SKIN")" "$(per_user_folder)/skinh.she"
}

engine_from_program_folder() { [[ $(probe modules JiaH.dll) == "$INSTALLED_WINDOWS\\JiaH.dll" ]]; }
skin_in_system_folder() { same_bytes "$(system_folder)/skinh.she" "$(skin_file "$SKIN")"; }

# Started as a user starts it, from its Start-menu link (start /wait lives
# as long as the program and passes its exit code on).
start_installed_program() {
    start_window_program start /wait /unix "$(start_menu_dir)/$PRODUCT.lnk"
    wait_for "the icon to dock" icon_docked explorer.exe || must "the installed quorvel.exe docked no icon"
    wait_for "the engine from the program's folder" engine_from_program_folder ||
        fail "the engine loaded from '$(probe modules JiaH.dll)', expected $INSTALLED_WINDOWS\\JiaH.dll"
    wait_for "skin $SKIN in the system folder" skin_in_system_folder || fail "no skin $SKIN in the system folder"
    same_bytes "$STAGE/JiaH.dll" "$(system_folder)/JiaH.dll" || fail "the program wrote no engine into the system folder"
    import -window root "$ARTEFACTS/installer_program_docked.png" 2>/dev/null || fail "no screenshot"
}

uninstall_entry_gone() { ! reg_has "$UNINSTALL_KEY"; }

# The uninstaller's copy works on after the started one ended.
uninstall_quietly() {
    run_to_end "the uninstaller" "$(install_dir)/uninstall.exe" /S "$@"
    [[ $PROGRAM_EXIT == 0 ]] || fail "the uninstaller's exit code is $PROGRAM_EXIT"
    wait_for "the uninstall entry to go" uninstall_entry_gone || must "the uninstaller left its uninstall entry"
}

check_uninstalled() {
    [[ ! -e $(install_dir) ]] || fail "left in Program Files: $(ls -A "$(install_dir)" | tr '\n' ' ')"
    [[ ! -e $(start_menu_dir) ]] || fail "the Start-menu folder is left"
    run_value_in HKLM && fail "the Run value under HKLM is left"
    run_value_in HKCU && fail "the Run value under HKCU is left"
    [[ ! -e $(system_folder)/skinh.she ]] || fail "the skin file is left in the system folder"
    [[ ! -e $(local_app_data)/$PRODUCT ]] || fail "the per-user folder is left"
}

skin_setting_kept() { wine reg query "$SETTINGS_KEY" /s </dev/null 2>/dev/null | grep -q 'SkinID.*0x1d'; }

# Round 1: install, use, uninstall with the program running.
first_round() {
    echo "the installer installs quietly and starts nothing"
    install_quietly
    check_installed
    echo "the installed program docks its icon, loads the engine beside it, writes skin $SKIN"
    write_what_users_write
    start_installed_program
    local program=$PROGRAM_PID
    echo "the uninstaller ends the program and removes what the installer and the program wrote"
    uninstall_quietly
    PROGRAM_PID=$program
    wait_for_program_end || fail "the program still runs after the uninstall"
    [[ $PROGRAM_EXIT == 0 ]] || fail "the program ended with $PROGRAM_EXIT"
    wait_for "the icon to go" icon_gone explorer.exe || fail "the icon stays docked"
    check_uninstalled
    [[ ! -e $(system_folder)/JiaH.dll ]] || fail "our engine is left in the system folder"
    skin_setting_kept || fail "the uninstall removed the user's skin setting"
}

# Round 2: /PURGE, and an engine of another make stays.
second_round() {
    echo "/PURGE removes the skin settings; an engine of another make stays"
    install_quietly
    printf 'an engine of another make\n' >"$(system_folder)/JiaH.dll"
    uninstall_quietly /PURGE
    check_uninstalled
    grep -q 'another make' "$(system_folder)/JiaH.dll" 2>/dev/null || fail "the engine of another make was removed"
    reg_has "$SETTINGS_KEY" && fail "/PURGE left $SETTINGS_KEY"
}

require_tools Xvfb openbox trayer xdotool xwininfo xprop import wine
mkdir -p "$ARTEFACTS"
start_display
start_desktop
start_wine_prefix
first_round
second_round

if ((FAILURES > 0)); then
    echo "$FAILURES check(s) failed"
    exit 1
fi
echo "all checks passed"
