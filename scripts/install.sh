#!/usr/bin/env bash
# Builds and installs the programs under PREFIX (default /usr/local), then
# offers the capabilities that paging out the session's processes needs to
# the page-out helper, the one file that may hold any.
#   scripts/install.sh [--prefix DIR] [--setcap | --no-setcap] [--from-build DIR]
# --from-build installs a build made already (no packages, no build).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
prefix=/usr/local
setcap_choice=ask
build=""
while [ $# -gt 0 ]; do
  case "$1" in
    --prefix) prefix="$2"; shift 2 ;;
    --setcap) setcap_choice=yes; shift ;;
    --no-setcap) setcap_choice=no; shift ;;
    --from-build) build="$2"; shift 2 ;;
    *) echo "install.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
if [ -z "$build" ]; then
  scripts/deps.sh
  scripts/build.sh
  build=build/default
fi
cmake --install "$build" --prefix "$prefix"

programs="$prefix/lib/quorvel"
helper="$programs/quorvel-pageout"
# The programs load plugins, libraries and skins and read their environment:
# they never hold a capability. An older install may have given them one,
# and an unchanged file keeps it through a reinstall.
for program in "$programs/quorvel" "$programs/quorvelctl"; do
  if [ -e "$program" ] && [ -n "$(getcap "$program" 2>/dev/null)" ]; then
    setcap -r "$program"
    echo "install.sh: took the capability an older install gave $program"
  fi
done

# One setcap per file: the helper alone.
if [ "$setcap_choice" = ask ]; then
  if [ -t 0 ]; then
    read -r -p "Let quorvel-pageout page out the processes of each user's session (setcap cap_sys_nice,cap_fowner+p)? [y/N] " answer
    case "$answer" in [yY]*) setcap_choice=yes ;; *) setcap_choice=no ;; esac
  else
    setcap_choice=no
    echo "install.sh: to let the programs page out the session's processes, run: setcap cap_sys_nice,cap_fowner+p '$helper'"
  fi
fi
if [ "$setcap_choice" = yes ]; then
  setcap cap_sys_nice,cap_fowner+p "$helper"
  echo "install.sh: granted cap_sys_nice and cap_fowner to $helper"
fi
