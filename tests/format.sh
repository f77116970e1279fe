#!/usr/bin/env bash
# Every C++ file as .clang-format lays it out: a change that was not
# formatted fails here, not in the next reader's diff.
# Usage: format.sh SOURCE_DIR
cd "$1" || exit 1
command -v clang-format >/dev/null || { echo "not ok - clang-format is not installed (see the README's set-up)"; exit 1; }
mapfile -t files < <(git ls-files '*.cpp' '*.hpp' 2>/dev/null || find src tools tests bench fuzz -name '*.[ch]pp')
[ ${#files[@]} -gt 0 ] || { echo "not ok - no C++ files found"; exit 1; }
if clang-format --dry-run -Werror "${files[@]}" 2>"${TMPDIR:-/tmp}/format.$$"; then
  rm -f "${TMPDIR:-/tmp}/format.$$"
  echo "ok - ${#files[@]} files as .clang-format lays them out"
  exit 0
fi
grep 'error:' "${TMPDIR:-/tmp}/format.$$" | cut -d: -f1 | sort -u | sed 's/^/not formatted: /'
rm -f "${TMPDIR:-/tmp}/format.$$"
echo "run: clang-format -i FILE"
exit 1
