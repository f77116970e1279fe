#!/usr/bin/env bash
# Editing an entry: the three fields on the prompt line, the record on disk,
# and the entry still there after a restart, also after kill -9 straight
# after the third Enter.
. "$(dirname "$0")/lib.sh" "$1"

record() { record_of FAXNAMES.DAT "$1"; }

# edit_entry N NAME AREA PHONE: the fields of a blank entry, the last Enter
# not yet pressed.
edit_entry() {
  type_text e
  await "Enter Record # to Edit:"
  type_text "$1"
  keys Enter
  check "entry $1: name prompt" wait_cols 23 4 "Name   :"
  check "entry $1: end marker at 38" wait_cols 23 38 "▓"
  type_text "$2"
  keys Enter
  check "entry $1: area code prompt" wait_cols 23 4 "Area Code:"
  type_text "$3"
  keys Enter
  check "entry $1: phone prompt" wait_cols 23 4 "Phone  :"
  type_text "$4"
  check "entry $1: phone typed" wait_cols 23 13 "$4"
}

start 80 25
to_main_screen
edit_entry 7 "ACME WIDGETS" 617 555-0100
check_eq "caret under the typing position" " ^  " "$(cols 24 20 4)"
keys Enter
check "entry 7 shown on its row" wait_cols 11 15 "ACME WIDGETS"
check_eq "entry 7 row" "$(printf '%5s%6s%-25s%6s%-3s%6s%-20s' '7 ' '' 'ACME WIDGETS' '' 617 '' 555-0100)" \
  "$(cols 11 4 71)"
check_eq "prompt line cleared" "" "$(cols 23 2 78 | sed 's/ *$//')"
check_eq "caret row cleared left of the credit line" "" "$(cols 24 2 51 | sed 's/ *$//')"
check_eq "record 7 on disk" "$(printf '%-25s%-3s%-20s' 'ACME WIDGETS' 617 555-0100)" "$(record 7)"
check_eq "file size" 9600 "$(stat -c %s "$E2E_DIR/FAXNAMES.DAT")"
keys q
check_eq "exit status" 0 "$(wait_exit)"

start 80 25
to_main_screen
check "entry 7 after a restart" wait_cols 11 15 "ACME WIDGETS"
edit_entry 8 "KILLED INC" 212 555-9999
keys Enter
# The page is redrawn only after the record has been written.
step "entry 8 shown on its row" wait_cols 12 15 "KILLED INC" 5
kill -9 "$(vestral_pid)"
check_eq "killed" 137 "$(wait_exit)"
check_eq "record 8 on disk after kill -9" "$(printf '%-25s%-3s%-20s' 'KILLED INC' 212 555-9999)" "$(record 8)"

start 80 25
to_main_screen
check "entry 8 after kill -9 and a restart" wait_cols 12 15 "KILLED INC"
check "entry 7 kept as well" wait_cols 11 15 "ACME WIDGETS"

# "Redo from start" scrolls the text window; the edit ends on the whole
# screen again, not on the shifted frame.
type_text e
await "Enter Record # to Edit:"
type_text x
keys Enter
await "Redo from start"
check_eq "Redo: the frame's top scrolled away" "║" "$(cols 1 1 1)"
type_text 9
keys Enter
check "Redo: name prompt" wait_cols 23 4 "Name   :"
keys Enter Enter Enter
check "Redo: the frame's top back" wait_cols 1 1 "╔═══" 5
check_eq "Redo: the menu back" "║  Q Quit" "$(cols 21 1 9)"
check_eq "Redo: the credit line back" "VESTRAL Fax Front End v1.0 ║" "$(cols 24 53 28)"
check_eq "Redo: entry 8 in its row" "KILLED INC" "$(cols 12 15 10)"
keys q
check_eq "exit status after the restart" 0 "$(wait_exit)"
finish
