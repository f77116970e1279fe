#!/usr/bin/env bash
# The creation lines land under the scrolled notice; a disk that fills while
# FAXNAMES.DAT is made ends with "Disk full" and no "Unrecoverable" line;
# the next start takes the partial file as it is.
. "$(dirname "$0")/lib.sh" "$1"

E2E_PRE="ulimit -f 9;" start 80 25
await "Press Enter"
keys Enter
step "report shown" wait_for "Hit any key to return to system" 5
check_eq "row 19: first creation line" "Creating file VESTRAL.CFG" "$(row 19 | sed 's/ *$//')"
check_eq "row 20: second creation line" "Creating file FAXNAMES.DAT" "$(row 20 | sed 's/ *$//')"
check_eq "row 21 blank" "" "$(row 21 | sed 's/ *$//')"
check "row 22: Disk full" grep -q "^Disk full in module VESTRAL" <<<"$(row 22)"
check "no Unrecoverable line" bash -c "! tmux -L '$E2E_SOCKET' capture-pane -p | grep -q Unrecoverable"
check_eq "the credit line scrolled up with the notice" "VESTRAL Fax Front End v1.0" "$(cols 18 53 26)"
# Keys typed during the brief pause are discarded.
check "a key ends the report" press_until_exit x
check_eq "exit status after the report" 1 "$(wait_exit)"
check "report on stderr too" grep -q "^Disk full in module VESTRAL" "$E2E_DIR/.stderr"
check_eq "stty restored" "$(cat "$E2E_DIR/.stty-before")" "$(cat "$E2E_DIR/.stty-after")"
check_eq "partial FAXNAMES.DAT" 9216 "$(stat -c %s "$E2E_DIR/FAXNAMES.DAT")"

start 80 25
await "Press Enter"
keys Enter
check "next start: only LOCATION.DAT is made, then the main screen" wait_for "Current Location:" 5
check_eq "partial file untouched" 9216 "$(stat -c %s "$E2E_DIR/FAXNAMES.DAT")"
check_eq "LOCATION.DAT made" 1440 "$(stat -c %s "$E2E_DIR/LOCATION.DAT")"
keys q
check_eq "exit" 0 "$(wait_exit)"
finish
