#!/usr/bin/env bash
# FIFOs, devices and links to nothing at the three names: the real binary
# never hangs on them or reads them without end; it ends at once with a
# report that says what stands at the name, status 1, and the terminal as
# it was. The odd file is left in place.
. "$(dirname "$0")/lib.sh" "$1"

blank_files() {
  rm -rf "$E2E_DIR"/FAXNAMES.DAT "$E2E_DIR"/LOCATION.DAT "$E2E_DIR"/VESTRAL.CFG
  head -c 9600 /dev/zero | tr '\0' ' ' > "$E2E_DIR/FAXNAMES.DAT"
  head -c 1440 /dev/zero | tr '\0' ' ' > "$E2E_DIR/LOCATION.DAT"
  printf '"","","1"\r\n' > "$E2E_DIR/VESTRAL.CFG"
}

# Keys typed during the report's short pause are discarded: press until
# the program has ended; prints its exit status.
press_until_exit() {
  local i status
  for ((i = 0; i < 10; i++)); do
    keys Enter
    status=$(wait_exit 1) && { echo "$status"; return 0; }
  done
  echo "still running"
  return 1
}

# case NAME KIND MESSAGE SAYS: KIND is fifo, zero (a link to /dev/zero) or
# dangling (a link to a missing file).
odd_case() {
  local name=$1 kind=$2 message=$3 says=$4 what="$1 as $2"
  blank_files
  rm -f "$E2E_DIR/$name"
  case $kind in
    fifo) mkfifo "$E2E_DIR/$name" ;;
    zero) ln -s /dev/zero "$E2E_DIR/$name" ;;
    dangling) ln -s "share/$name" "$E2E_DIR/$name" ;;
  esac
  start 80 25
  check "$what: the notice" wait_for "Press Enter to Continue" 10
  keys Enter
  check "$what: $message at once" wait_for "$message" 5
  check "$what: the report says $says" bash -c "tmux -L '$E2E_SOCKET' capture-pane -pN | tr -d '\n' | grep -qF '$says'"
  check "$what: no file created over it" bash -c "! tmux -L '$E2E_SOCKET' capture-pane -p | grep -qF 'Creating file'"
  check "$what: the closing prompt" wait_for "Hit any key to return to system" 5
  check_eq "$what: status 1" 1 "$(press_until_exit)"
  check_eq "$what: stty the same after" "$(cat "$E2E_DIR/.stty-before")" "$(cat "$E2E_DIR/.stty-after")"
  case $kind in
    fifo) check "$what: still a FIFO" test -p "$E2E_DIR/$name" ;;
    *) check "$what: still a link" test -L "$E2E_DIR/$name" ;;
  esac
}

for name in VESTRAL.CFG FAXNAMES.DAT LOCATION.DAT; do
  odd_case "$name" fifo "Path/File access error" "a FIFO, not a regular file"
  odd_case "$name" zero "Path/File access error" "a device, not a regular file"
  odd_case "$name" dangling "File not found" "a link to the missing share/$name"
done
finish
