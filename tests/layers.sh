#!/usr/bin/env bash
# Every #include "folder/..." in src/ names the folder itself or one below
# it, as the top CMakeLists.txt lists them (LAYERS: "folder: allowed...").
# Usage: layers.sh SOURCE_DIR LAYERS
src=$1/src
declare -A allowed
while IFS=: read -r folder list; do
  allowed[$folder]="${allowed[$folder]:-} $list "
done <"$2"
status=0
for dir in "$src"/*/; do
  folder=$(basename "$dir")
  if [ -z "${allowed[$folder]:-}" ]; then
    echo "src/$folder has no library in CMakeLists.txt"
    status=1
    continue
  fi
  while IFS= read -r line; do
    file=${line%%:*}
    used=$(sed -E 's/.*#include "([^/"]+)\/.*/\1/' <<<"$line")
    case "${allowed[$folder]}" in
      *" $used "*) ;;
      *) echo "${file#"$1"/}: includes $used/, which src/$folder may not use"; status=1 ;;
    esac
  done < <(grep -H '^#include "[^/"]*/' "$dir"*.cpp "$dir"*.hpp 2>/dev/null)
done
[ $status = 0 ] && echo "ok - every include points down"
exit $status
