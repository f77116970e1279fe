#!/usr/bin/env bash
# Every #include "folder/..." in src/ and tools/ names the folder itself or
# one below it, as the CMake lists give them (LAYERS: "folder: allowed...");
# FAX's folders are named "fax/lines" and so on. No two folders may use
# each other: the layers run one way, without a circle. Inside a folder,
# a header and its .cpp are one piece, and no two pieces may reach each
# other through their includes either.
# Usage: layers.sh SOURCE_DIR LAYERS
root=$1
declare -A allowed
while IFS=: read -r folder list; do
  allowed[$folder]="${allowed[$folder]:-} $list "
done <"$2"
status=0

# The folder an include names: "fax/lines/x.hpp" is fax/lines, "console/x.hpp" console.
used_folder() {
  local path=$1
  case $path in
    fax/*/*) path=${path#fax/}; echo "fax/${path%%/*}" ;;
    *) echo "${path%%/*}" ;;
  esac
}

check_folder() {
  local dir=$1 folder=$2 line file path used
  if [ -z "${allowed[$folder]:-}" ]; then
    echo "${dir#"$root"/} has no library in CMakeLists.txt"
    status=1
    return
  fi
  while IFS= read -r line; do
    file=${line%%:*}
    path=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$line")
    used=$(used_folder "$path")
    case "${allowed[$folder]}" in
      *" $used "*) ;;
      *) echo "${file#"$root"/}: includes $used/, which $folder may not use"; status=1 ;;
    esac
  done < <(grep -H '^#include "[^/"]*/' "$dir"*.cpp "$dir"*.hpp 2>/dev/null)
}

for dir in "$root"/src/*/; do
  check_folder "$dir" "$(basename "$dir")"
done
for dir in "$root"/tools/fax/*/; do
  check_folder "$dir" "fax/$(basename "$dir")"
done
for file in "$root"/tools/fax/*.cpp "$root"/tools/fax/*.hpp; do
  [ -e "$file" ] || continue
  echo "${file#"$root"/}: FAX's files stand in the folder of their layer"
  status=1
done

for folder in "${!allowed[@]}"; do
  for other in ${allowed[$folder]}; do
    [ "$other" = "$folder" ] && continue
    case "${allowed[$other]:-}" in
      *" $folder "*) echo "$folder and $other use each other: a circle"; status=1 ;;
    esac
  done
done

# The pieces: "fax/documents/viewer" for viewer.hpp and viewer.cpp, one
# "piece used" pair a line, fed to tsort, which names the pieces of a loop.
pieces() {
  local line file piece path
  while IFS= read -r line; do
    file=${line%%:*}
    piece=${file#"$root"/src/}
    piece=${piece#"$root"/tools/}
    piece=${piece%.*}
    path=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$line")
    echo "$piece ${path%.*}"
  done < <(grep -H '^#include "[^/"]*/' "$root"/src/*/*.[ch]pp "$root"/tools/fax/*/*.[ch]pp 2>/dev/null)
}
loops=$(pieces | tsort 2>&1 >/dev/null | sed -n 's/^tsort: \([^ ]*\)$/\1/p' | tr '\n' ' ')
if [ -n "$loops" ]; then
  echo "these files include each other, a circle: ${loops% }"
  status=1
fi

[ $status = 0 ] && echo "ok - every include points down, and no folder or file uses one above it"
exit $status
