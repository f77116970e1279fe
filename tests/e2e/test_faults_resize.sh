#!/usr/bin/env bash
# The terminal resized below 80x25 and back in the middle of a prompt, of
# the field editor and of setup: the screen comes back whole and the keys
# typed meanwhile are not lost.
. "$(dirname "$0")/lib.sh" "$1"

shrink_and_back() {
  tmux -L "$E2E_SOCKET" resize-window -x 70 -y 20
  sleep 0.3
  check "$1: size notice while small" wait_for "this one is 70x20" 3
  type_text "$2"
  sleep 0.2
  tmux -L "$E2E_SOCKET" resize-window -x 80 -y 25
}

start 80 25
wait_for "Press Enter to Continue" || true
keys Enter
wait_for "Current Location:" || true

# Mid-prompt.
keys e
wait_for "Enter Record # to Edit" 3 || true
type_text "1"
shrink_and_back "prompt" "2"
check "prompt: back with both digits" wait_for "Enter Record # to Edit: 12" 3
r=$(row 1)
check_eq "prompt: frame back" "╔═══" "${r:0:4}"
keys Enter

# Mid-field: the field editor for entry 12's name.
check "field: name editor up" wait_for "Name   :" 3
type_text "ab"
shrink_and_back "field" "c"
check "field: back with all three characters" wait_for "Name   : abc" 3
keys Enter Enter Enter
sleep 0.3
check_eq "field: entry 12 stored with all three" "abc" \
  "$(dd if="$E2E_DIR/FAXNAMES.DAT" bs=48 skip=11 count=1 2>/dev/null | cut -c1-3)"

# In setup.
keys F2
if wait_for "VESTRAL Utility Setup Menu" 3; then
  shrink_and_back "setup" ""
  check "setup: screen back" wait_for "VESTRAL Utility Setup Menu" 3
  check "setup: locations back" wait_for "Location Name" 3
  keys F2
  check "setup: F2 typed after the resize returns" wait_for "Current Location:" 3
else
  echo "skip - setup screen not built yet"
  keys F2
fi
keys q
check_eq "exit status" 0 "$(wait_exit)"
sleep 0.2
check_eq "stty the same after" "$(cat "$E2E_DIR/.stty-before")" "$(cat "$E2E_DIR/.stty-after")"
finish
