#!/usr/bin/env bash
# The engine library exports exactly the five calls, under their plain
# names (no name@bytes decoration, nothing of the runtime linked into it).
#   check_exports.sh OBJDUMP LIBRARY
set -euo pipefail
objdump="$1"
library="$2"
expected=$'SkinH_AdjustAero\nSkinH_AdjustHSV\nSkinH_Attach\nSkinH_SetAero\nSkinH_SetMenuAlpha'
# The names follow the "[Ordinal/Name Pointer] Table" line as "[   n] Name".
actual=$("$objdump" -p "$library" |
  sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^\s*\[ *[0-9]*\] \(.*\)$/\1/p' | sort)
if [[ "$actual" != "$expected" ]]; then
  echo "check_exports: $(basename "$library") exports:"
  echo "${actual:-(nothing)}"
  echo "check_exports: expected exactly:"
  echo "$expected"
  exit 1
fi
echo "check_exports: the five calls under their plain names"
