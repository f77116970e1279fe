#!/usr/bin/env bash
# cmake --install and the .deb that cpack builds: vestral, FAX and their
# manual pages where Debian expects them, the package's dependencies from
# dpkg-shlibdeps, and the installed program working from its new place.
set -u
bin=$(readlink -f "$1")
build=$(dirname "$bin")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
dir=$(mktemp -d "${TMPDIR:-/tmp}/vestral-install.XXXXXX")
trap 'rm -rf "$dir"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
failures=0
checks=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  checks=$((checks + 1))
  if "$@"; then echo "ok - $what"; else echo "not ok - $what"; failures=$((failures + 1)); fi
}

man_pages="vestral.1"
[ -f "$source_dir/doc/FAX.1" ] && man_pages="$man_pages FAX.1"

check "the build has install rules" test -f "$build/cmake_install.cmake"
cmake --install "$build" --prefix "$dir/usr" >"$dir/install.log" 2>&1
check "cmake --install ends with 0" test $? -eq 0
check "vestral in bin" test -x "$dir/usr/bin/vestral"
check "FAX in bin" test -x "$dir/usr/bin/FAX"
for page in $man_pages; do
  check "$page compressed in share/man/man1" gzip -t "$dir/usr/share/man/man1/$page.gz"
  check "$page.gz is the page" cmp -s <(gzip -dc "$dir/usr/share/man/man1/$page.gz") "$source_dir/doc/$page"
done
check "no uncompressed manual page" test ! -e "$dir/usr/share/man/man1/vestral.1"
check "the installed vestral runs" bash -c "'$dir/usr/bin/vestral' --version | grep -qx 'vestral 1.0'"

cpack --config "$build/CPackConfig.cmake" -B "$dir/pkg" >"$dir/cpack.log" 2>&1
check "cpack ends with 0" test $? -eq 0
deb=$(ls "$dir"/pkg/vestral_*.deb 2>/dev/null | head -1)
check "cpack made vestral_<version>_<arch>.deb" test -n "$deb"
if [ -n "$deb" ]; then
  check "package name" test "$(dpkg-deb -f "$deb" Package)" == vestral
  check "architecture of this machine" test "$(dpkg-deb -f "$deb" Architecture)" == "$(dpkg --print-architecture)"
  # One package name a line, versions left off.
  depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | awk '{print $1}')
  # Every library the packaged programs load directly comes from a package
  # the .deb depends on.
  for program in vestral FAX; do
    unpacked="$dir/deps/usr/bin/$program"
    [ -e "$unpacked" ] || dpkg -x "$deb" "$dir/deps"
    for needed in $(objdump -p "$unpacked" | awk '$1 == "NEEDED" {print $2}'); do
      [[ $needed == ld-linux* ]] && continue
      path=$(ldd "$unpacked" | awk -v lib="$needed" '$1 == lib {print $3}')
      owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(readlink -f "$path")" 2>/dev/null)
      owner=${owner%%:*}
      check "$program needs $needed: the package depends on ${owner:-its package}" grep -qxF "${owner:-?}" <<<"$depends"
    done
  done
  check "depends on libcurl4 (FAX)" grep -qxF libcurl4 <<<"$depends"
  contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
  for path in ./usr/bin/vestral ./usr/bin/FAX; do
    check "the package holds $path" grep -qx "$path" <<<"$contents"
  done
  for page in $man_pages; do
    check "the package holds $page.gz" grep -qx "./usr/share/man/man1/$page.gz" <<<"$contents"
  done
  check "the package holds its changelog" grep -qx "./usr/share/doc/vestral/changelog.gz" <<<"$contents"
  check "the package unpacks" dpkg -x "$deb" "$dir/root"
  mkdir "$dir/work"
  printf 'Company,Fax\r\nACME,+1 212 555 1234\r\n' >"$dir/work/list.csv"
  check "the packaged vestral imports" bash -c "cd '$dir/work' && '$dir/root/usr/bin/vestral' --import list.csv </dev/null >/dev/null"
  check "and exports" bash -c "cd '$dir/work' && '$dir/root/usr/bin/vestral' --export csv | grep -qx $'1,ACME,212,5551234\r'"
fi

[ $failures -ne 0 ] && sed 's/^/   | /' "$dir/install.log" "$dir/cpack.log" 2>/dev/null | tail -20
echo "$((checks - failures)) passed, $failures failed"
[ $failures -eq 0 ]
