#!/usr/bin/env bash
# The terminal resized below 80x25 and back in the middle of a prompt, of
# the field editor and of setup: the screen comes back whole and the keys
# typed meanwhile are not lost.
. "$(dirname "$0")/lib.sh" "$1"

shrink_and_back() {
  tmux -L "$E2E_SOCKET" resize-window -x 70 -y 20
  check "$1: size notice while small" wait_for "this one is 70x20" 3
  type_text "$2"
  settle  # taken while small
  tmux -L "$E2E_SOCKET" resize-window -x 80 -y 25
}

start 80 25
await "Press Enter to Continue"
keys Enter
await "Current Location:"

# Mid-prompt.
keys e
await "Enter Record # to Edit" 3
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
stored_abc() { [ "$(record_of FAXNAMES.DAT 12 | cut -c1-3)" == abc ]; }
check "field: entry 12 stored with all three" wait_until 5 stored_abc

# In setup.
keys F2
await "VESTRAL Utility Setup Menu" 3
shrink_and_back "setup" ""
check "setup: screen back" wait_for "VESTRAL Utility Setup Menu" 3
check "setup: locations back" wait_for "Location Name" 3
keys F2
check "setup: F2 typed after the resize returns" wait_for "Current Location:" 3
keys q
check_eq "exit status" 0 "$(wait_exit)"
check_eq "stty the same after" "$(cat "$E2E_DIR/.stty-before")" "$(cat "$E2E_DIR/.stty-after")"
finish
