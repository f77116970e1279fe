#!/usr/bin/env bash
# cmake --install, and the Debian package that dpkg-buildpackage builds from
# a copy of this tree: lintian and hardening-check pass it, its dependencies
# cover what the programs load, and installed with dpkg into a scratch root
# both programs and both manual pages work; purged, nothing is left.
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
  if "$@"; then echo "ok - $what"; else echo "not ok - $what"; failures=$((failures + 1)); return 1; fi
}
# show FILE: a failed step's log, indented.
show() { sed 's/^/   | /' "$1" | tail -40; }

# The release: the top entry of debian/changelog, its date as written there.
release=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
release_date=$(LC_ALL=C date -d "$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Date | cut -d' ' -f2-4)" +%F)
check "debian/changelog names a release ($release, $release_date)" test -n "$release" -a -n "$release_date"
# page: the .TH line the build writes and the page's name in it.
declare -A title=([vestral.1]="VESTRAL 1 \"$release_date\" \"vestral $release\"" [FAX.1]="FAX 1 \"$release_date\" \"FAX $release\"")

check "the build has install rules" test -f "$build/cmake_install.cmake"
cmake --install "$build" --prefix "$dir/usr" >"$dir/install.log" 2>&1
check "cmake --install ends with 0" test $? -eq 0 || show "$dir/install.log"
check "vestral in bin" test -x "$dir/usr/bin/vestral"
check "FAX in bin" test -x "$dir/usr/bin/FAX"
for page in vestral.1 FAX.1; do
  installed=$dir/usr/share/man/man1/$page.gz
  check "$page compressed in share/man/man1" gzip -t "$installed"
  check "$page.gz dated and versioned by the release" \
    test "$(gzip -dc "$installed" | head -1)" == ".TH ${title[$page]} \"User Commands\""
  check "and below that line the page as written" \
    cmp -s <(gzip -dc "$installed" | tail -n +2) <(tail -n +2 "$source_dir/doc/$page.in")
done
check "no uncompressed manual page" test ! -e "$dir/usr/share/man/man1/vestral.1"
check "the licence beside the README" cmp -s "$dir/usr/share/doc/vestral/LICENSE" "$source_dir/LICENSE"
check "the installed vestral runs" bash -c "'$dir/usr/bin/vestral' --version | grep -qxF 'vestral $release'"

# The package, built as the README says, from the files of this tree (a
# clean copy: the build tree stays out). The package's own test run is left
# to the tests around this one (nocheck), which run them with sanitizers.
mkdir "$dir/src"
if git -C "$source_dir" rev-parse --show-toplevel >/dev/null 2>&1; then
  (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    tar --null -T - -cf -) | tar -xf - -C "$dir/src"
else
  tar -C "$source_dir" --exclude=./build --exclude=./obj-deb -cf - . | tar -xf - -C "$dir/src"
fi
(cd "$dir/src" && DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" dpkg-buildpackage -us -uc -b) >"$dir/package.log" 2>&1
check "dpkg-buildpackage -us -uc -b ends with 0" test $? -eq 0 || show "$dir/package.log"
arch=$(dpkg --print-architecture)
deb=$dir/vestral_${release}_$arch.deb
check "it made vestral_${release}_$arch.deb" test -f "$deb"
if [ -f "$deb" ]; then
  lintian --pedantic --display-info --fail-on error,warning "$dir/vestral_${release}_$arch.changes" >"$dir/lintian.log" 2>&1
  check "lintian: no error and no warning" test $? -eq 0 || show "$dir/lintian.log"
  check "package name" test "$(dpkg-deb -f "$deb" Package)" == vestral
  check "version of the release" test "$(dpkg-deb -f "$deb" Version)" == "$release"
  check "architecture of this machine" test "$(dpkg-deb -f "$deb" Architecture)" == "$arch"
  check "a maintainer address with a domain name, not localhost" \
    bash -c "dpkg-deb -f '$deb' Maintainer | grep -qE '<[^@<>]+@[a-z0-9-]+(\.[a-z0-9-]+)+>$'"
  check "a Homepage" bash -c "dpkg-deb -f '$deb' Homepage | grep -q '^https://'"
  # One package name a line, versions left off.
  depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | awk '{print $1}')
  dpkg -x "$deb" "$dir/deps"
  # Every library the packaged programs load directly comes from a package
  # the .deb depends on.
  for program in vestral FAX; do
    unpacked="$dir/deps/usr/bin/$program"
    for needed in $(objdump -p "$unpacked" | awk '$1 == "NEEDED" {print $2}'); do
      [[ $needed == ld-linux* ]] && continue
      path=$(ldd "$unpacked" | awk -v lib="$needed" '$1 == lib {print $3}')
      owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(readlink -f "$path")" 2>/dev/null)
      owner=${owner%%:*}
      check "$program needs $needed: the package depends on ${owner:-its package}" grep -qxF "${owner:-?}" <<<"$depends"
    done
    # Debian 12's start files carry no control-flow marking, so no program
    # linked with them can: that one check is left out.
    hardening-check --nocfprotection "$unpacked" >"$dir/hardening.log" 2>&1
    check "hardening-check passes $program (PIE, stack protector, fortify, relro, bindnow)" test $? -eq 0 ||
      show "$dir/hardening.log"
  done
  check "depends on libcurl4 (FAX)" grep -qxF libcurl4 <<<"$depends"
  contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
  for path in ./usr/bin/vestral ./usr/bin/FAX ./usr/share/man/man1/vestral.1.gz ./usr/share/man/man1/FAX.1.gz \
              ./usr/share/doc/vestral/changelog.gz ./usr/share/doc/vestral/copyright; do
    check "the package holds $path" grep -qxF "$path" <<<"$contents"
  done
  check "the licence only in copyright" test -z "$(grep -F doc/vestral/LICENSE <<<"$contents")"
  # The licence the package states (its last paragraph) is the tree's.
  check "copyright carries LICENSE's terms" cmp -s \
    <(awk '/^License: Expat$/ {text = ""; next} {text = text $0 "\n"} END {printf "%s", text}' \
      "$dir/deps/usr/share/doc/vestral/copyright" | sed 's/^ //; s/^\.$//') \
    <(sed -n '/^Permission is hereby granted/,$p' "$source_dir/LICENSE")

  # Installed into a root of its own: dpkg with its own database and log
  # there; the libraries it depends on are this machine's.
  root=$dir/root
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers" "$root/var/log"
  touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
  dpkg_root() {
    local as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(fakeroot)
    "${as_root[@]}" dpkg --root="$root" --log="$root/var/log/dpkg.log" --force-not-root --force-depends "$@"
  }
  dpkg_root -i "$deb" >"$dir/dpkg-install.log" 2>&1
  check "dpkg installs it into the scratch root" test $? -eq 0 || show "$dir/dpkg-install.log"
  check "dpkg counts it installed there" \
    test "$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}' vestral 2>/dev/null)" == "install ok installed"
  check "vestral --version" test "$("$root/usr/bin/vestral" --version </dev/null)" == "vestral $release"
  check "FAX --version" test "$("$root/usr/bin/FAX" --version </dev/null 2>&1)" == "FAX (VESTRAL fax utility) $release"
  for page in vestral.1 FAX.1; do
    name=${page%.1}
    check "man finds $name in the scratch root" \
      test "$(man -M "$root/usr/share/man" -w "$name" 2>/dev/null)" == "$root/usr/share/man/man1/$page.gz"
    MANWIDTH=80 man -M "$root/usr/share/man" --warnings -P cat "$name" >"$dir/$page.txt" 2>"$dir/$page.err"
    check "man $name ends with 0 and no formatter warning" test $? -eq 0 -a ! -s "$dir/$page.err" ||
      show "$dir/$page.err"
    check "man $name: its NAME" grep -qE "^ +$name - " "$dir/$page.txt"
    check "man $name: the release and its date at the foot" grep -qE "^$name $release +$release_date +" "$dir/$page.txt"
  done
  mkdir "$dir/work"
  printf 'Company,Fax\r\nACME,+1 212 555 1234\r\n' >"$dir/work/list.csv"
  check "the packaged vestral imports" bash -c "cd '$dir/work' && '$root/usr/bin/vestral' --import list.csv </dev/null >/dev/null"
  check "and exports" bash -c "cd '$dir/work' && '$root/usr/bin/vestral' --export csv | grep -qx $'1,ACME,212,5551234\r'"

  dpkg_root --purge vestral >"$dir/dpkg-purge.log" 2>&1
  check "dpkg purges it" test $? -eq 0 || show "$dir/dpkg-purge.log"
  # What is left is dpkg's own database and log, and no word of vestral.
  left=$(cd "$root" && find . -mindepth 1 ! -path ./var ! -path ./var/lib ! -path ./var/log ! -path './var/log/dpkg.log' \
    ! -path './var/lib/dpkg' ! -path './var/lib/dpkg/*')
  check "nothing left of it in the root${left:+: $left}" test -z "$left"
  check "nor in dpkg's database" test -z "$(ls "$root/var/lib/dpkg/info" | grep '^vestral')"
  check "dpkg knows it no more" test -z "$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}' vestral 2>/dev/null | grep -v not-installed)"
fi

echo "$((checks - failures)) passed, $failures failed"
[ $failures -eq 0 ]
