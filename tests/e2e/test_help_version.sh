#!/usr/bin/env bash
# --help and --version print and end with status 0 without touching the
# terminal or any file: run with no controlling terminal, in an empty
# directory.
set -u
bin=$(readlink -f "$1")
dir=$(mktemp -d "${TMPDIR:-/tmp}/vestral-help.XXXXXX")
trap 'rm -rf "$dir"' EXIT
failures=0
for arg in --help --version; do
  out=$(cd "$dir" && setsid -w "$bin" "$arg" </dev/null 2>"$dir/.err"; echo "status=$?")
  case $arg in
    --help) want="Usage: vestral" ;;
    --version) want="vestral " ;;
  esac
  if [[ $out == *"$want"* && $out == *"status=0" ]]; then echo "ok - $arg prints and exits 0"
  else echo "not ok - $arg: [$out]"; failures=$((failures + 1)); fi
  if [ -z "$(ls -A "$dir" | grep -v '^.err$')" ] && [ ! -s "$dir/.err" ]; then echo "ok - $arg wrote no file"
  else echo "not ok - $arg left: $(ls -A "$dir") / $(cat "$dir/.err")"; failures=$((failures + 1)); fi
  rm -f "$dir/.err"
done
# Without --help or --version, arguments are ignored: still no terminal
# here, so it stops with its one-line reason and creates no file.
(cd "$dir" && setsid -w "$bin" extra </dev/null >/dev/null 2>&1)
if [ -z "$(ls -A "$dir")" ]; then echo "ok - other arguments ignored, no file created without a terminal"
else echo "not ok - files created: $(ls -A "$dir")"; failures=$((failures + 1)); fi
# Both programs print the release of debian/changelog, the package's version.
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
fax=${VESTRAL_TOOLS_DIR:-$(dirname "$bin")/tools}/FAX
release=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
for line in "vestral $release|$("$bin" --version </dev/null)" \
            "FAX (VESTRAL fax utility) $release|$("$fax" --version </dev/null 2>&1)"; do
  if [ -n "$release" ] && [ "${line%%|*}" = "${line#*|}" ]; then echo "ok - ${line%%|*}"
  else echo "not ok - want [${line%%|*}], got [${line#*|}]"; failures=$((failures + 1)); fi
done
[ $failures -eq 0 ]
