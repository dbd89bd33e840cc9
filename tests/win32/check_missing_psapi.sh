#!/usr/bin/env bash
# Without the process-status library a trim pass cannot bind EnumProcesses:
# the fatal error names the library and the function, and the program ends
# with exit code -1 (255 as Wine reports it), printing no report.
#   check_missing_psapi.sh WINE QUORVELCTL_EXE
set -uo pipefail
wine="$1"; program="$2"
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
# The loader itself is told to refuse the library.
WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}psapi=d" "$wine" "$program" trim >"$work/out" 2>"$work/err"
code=$?
status=0
[ "$code" -eq 255 ] || { echo "check_missing_psapi: exit code $code, not 255 (-1)"; status=1; }
grep -q "psapi.dll" "$work/err" || { echo "check_missing_psapi: the error does not name psapi.dll: $(cat "$work/err")"; status=1; }
grep -q "EnumProcesses" "$work/err" || { echo "check_missing_psapi: the error does not name EnumProcesses"; status=1; }
[ ! -s "$work/out" ] || { echo "check_missing_psapi: a report was printed: $(head -c 200 "$work/out")"; status=1; }
[ "$status" -eq 0 ] && echo "check_missing_psapi: the fatal error names psapi.dll and EnumProcesses, exit 255"
exit "$status"
