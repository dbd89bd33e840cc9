#!/usr/bin/env bash
# Checks the include graph of src/ against the program's layers: a file may
# include only its own room and the rooms below it.
#
#   0 core         texts, conversions, timers, shared state, control properties
#   0 helper/<name>  a helper program apart (quorvel-pageout): it includes
#                  only its own room, and only plain C++ and libc headers;
#                  the OS layer may use its shared pieces
#   1 platform     the ports (platform/*.h) and one OS layer (platform/<os>/)
#   2 registry, runtime
#   3 monitor, optimize, ui, skin   (subsystems: no toolkit, no OS headers)
#   4 app
#   5 shell/<front end>             (a front end never includes another)
#
#   tools/check_layers.sh [SRC_DIR]     prints each violation; exit 1 if any
set -euo pipefail
src="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../src" && pwd)}"
[ -d "$src" ] || { echo "check_layers: no source folder at $src" >&2; exit 2; }

rank_of() {
  case "$1" in
    core|helper) echo 0 ;;
    platform) echo 1 ;;
    registry|runtime) echo 2 ;;
    monitor|optimize|ui|skin) echo 3 ;;
    app) echo 4 ;;
    shell) echo 5 ;;
    *) echo -1 ;;
  esac
}

# The room of a file (or of an include path): its first folder, and for the
# platform and the shells the folder below that.
room_of() {
  local path="$1" first rest second
  first="${path%%/*}"
  rest="${path#*/}"
  second="${rest%%/*}"
  case "$first" in
    platform) [ "$second" = "$rest" ] && echo "platform" || echo "platform/$second" ;;
    helper) echo "helper/$second" ;;
    shell) echo "shell/$second" ;;
    *) echo "$first" ;;
  esac
}

# OS and toolkit headers a subsystem must not use (the skin engine, a plugin
# on the toolkit, lives in skin/engine and is exempt).
forbidden_system='^<(Q[A-Za-z]*|windows\.h|winbase\.h|psapi\.h|unistd\.h|dlfcn\.h|fcntl\.h|sys/[a-z_]+\.h|xcb/[a-z_]+\.h|sqlite3\.h)>$'
# What a helper must never carry: a toolkit, a database, loading at run time,
# locales and conversions, streams (which bring the locale along).
forbidden_in_helper='^<(Q[A-Za-z]*|sqlite3\.h|dlfcn\.h|iconv\.h|locale|clocale|locale\.h|langinfo\.h|iostream|istream|ostream|fstream|sstream|regex|format)>$'

violations=0
report() { echo "$1"; violations=$((violations + 1)); }

while IFS= read -r -d '' file; do
  relative="${file#"$src"/}"
  room="$(room_of "$relative")"
  top="${room%%/*}"
  rank="$(rank_of "$top")"
  [ "$rank" -ge 0 ] || { report "$relative: in no known layer"; continue; }
  while IFS= read -r line; do
    target="${line#*\"}"; target="${target%%\"*}"
    case "$target" in */*) ;; *) continue ;; esac
    target_room="$(room_of "$target")"
    target_top="${target_room%%/*}"
    target_rank="$(rank_of "$target_top")"
    [ "$target_rank" -ge 0 ] || continue  # a generated or third-party header
    if [ "$target_rank" -gt "$rank" ]; then
      report "$relative: includes $target, a higher layer ($target_top over $top)"
    elif [ "$target_rank" -eq "$rank" ] && [ "$target_room" != "$room" ]; then
      # One room per layer may use another only where the rooms say so: the
      # ports are shared by every OS layer, and nothing else crosses.
      if [ "$target_room" = "platform" ] && [ "$top" = "platform" ]; then continue; fi
      report "$relative: includes $target, a neighbouring room ($target_room beside $room)"
    fi
  done < <(grep -E '^\s*#\s*include\s+"' "$file" || true)
  if [ "$top" = "helper" ]; then
    while IFS= read -r line; do
      header="$(echo "$line" | grep -oE '<[^>]+>' || true)"
      if [[ "$header" =~ $forbidden_in_helper ]]; then
        report "$relative: includes $header, which a helper program must not carry"
      fi
    done < <(grep -E '^\s*#\s*include\s+<' "$file" || true)
  fi
  if [ "$rank" -eq 3 ] && [[ "$relative" != skin/engine/* ]]; then
    while IFS= read -r line; do
      header="$(echo "$line" | grep -oE '<[^>]+>' || true)"
      if [[ "$header" =~ $forbidden_system ]]; then
        report "$relative: includes $header, a toolkit or OS header in a subsystem"
      fi
    done < <(grep -E '^\s*#\s*include\s+<' "$file" || true)
  fi
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.in' \) -print0)

if [ "$violations" -gt 0 ]; then
  echo "check_layers: $violations include(s) against the layers" >&2
  exit 1
fi
echo "check_layers: every include runs down the layers"
