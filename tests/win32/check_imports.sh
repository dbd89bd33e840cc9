#!/usr/bin/env bash
# Every library a Windows program imports is one of the system's own.
#   check_imports.sh OBJDUMP PROGRAM...
set -euo pipefail
objdump="$1"; shift
system='^(KERNEL32|ADVAPI32|USER32|GDI32|SHELL32|COMCTL32|COMDLG32|OLE32|OLEAUT32|SHLWAPI|UXTHEME|DWMAPI|msvcrt)\.dll$'
status=0
for program in "$@"; do
  while read -r dll; do
    if [[ ! "$dll" =~ $system ]]; then
      echo "check_imports: $(basename "$program") imports $dll, which is not a system library"
      status=1
    fi
  done < <("$objdump" -p "$program" | sed -n 's/^\s*DLL Name: //p')
done
[ "$status" -eq 0 ] && echo "check_imports: only system libraries"
exit "$status"
