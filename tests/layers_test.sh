#!/usr/bin/env bash
# layers.sh on small trees of its own: what it must find and what it must
# let pass. Usage: layers_test.sh LAYERS_SH
layers=$1
dir=$(mktemp -d "${TMPDIR:-/tmp}/layers-test.XXXXXX")
trap 'rm -rf "$dir"' EXIT
failures=0

# tree NAME FILE=INCLUDES...: src/low below src/high, and fax/doc and
# fax/cmd, with FILE including each of the comma-separated INCLUDES.
tree() {
  local root=$dir/$1 entry file list inc
  shift
  mkdir -p "$root/src/low" "$root/src/high" "$root/tools/fax/doc" "$root/tools/fax/cmd"
  printf 'low: low\nhigh: high low\nfax/doc: fax/doc low\nfax/cmd: fax/cmd fax/doc low\n' >"$root/layers.txt"
  for entry in "$@"; do
    file=${entry%%=*}
    list=${entry#*=}
    : >"$root/$file"
    for inc in ${list//,/ }; do printf '#include "%s"\n' "$inc" >>"$root/$file"; done
  done
  echo "$root"
}

# expect NAME STATUS TEXT FILE=INCLUDES...: layers.sh on the tree ends with
# STATUS and says TEXT.
expect() {
  local name=$1 want=$2 text=$3 root out status
  shift 3
  root=$(tree "$name" "$@")
  out=$(bash "$layers" "$root" "$root/layers.txt" 2>&1)
  status=$?
  if [ "$status" = "$want" ] && grep -qF -- "$text" <<<"$out"; then
    echo "ok - $name"
  else
    echo "not ok - $name (status $status, wanted $want)"
    sed 's/^/   | /' <<<"$out"
    failures=$((failures + 1))
  fi
}

expect "includes downwards pass" 0 "ok - every include points down" \
  src/high/h.cpp=high/h.hpp,low/l.hpp src/low/l.cpp=low/l.hpp tools/fax/cmd/c.cpp=fax/doc/d.hpp,low/l.hpp
expect "an include upwards is found" 1 "src/low/l.cpp: includes high/, which low may not use" \
  src/low/l.cpp=high/h.hpp
expect "a header and its file are one piece, no circle" 0 "ok - every include points down" \
  src/low/a.cpp=low/a.hpp,low/b.hpp src/low/a.hpp=low/b.hpp src/low/b.cpp=low/b.hpp
expect "two files of a folder using each other are a circle" 1 "a circle: low/a low/b" \
  src/low/a.hpp=low/b.hpp src/low/b.cpp=low/b.hpp,low/a.hpp
expect "a circle through three files of FAX's folder" 1 "a circle: fax/doc/" \
  tools/fax/doc/a.cpp=fax/doc/b.hpp tools/fax/doc/b.cpp=fax/doc/c.hpp tools/fax/doc/c.hpp=fax/doc/a.hpp

[ "$failures" = 0 ]
