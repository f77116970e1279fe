#!/usr/bin/env bash
# First start: the notice, the main screen after a key, Q quits, the
# terminal is as it was.
. "$(dirname "$0")/lib.sh" "$1"

start 80 25
await "Press Enter to Continue"
check_eq "notice row 2" "         VESTRAL is an Interface for IBM's Fax Utility supplied with" "$(row 2 | sed 's/ *$//')"
check_eq "notice row 24" "                        Press Enter to Continue     VESTRAL Fax Front End v1.0" "$(row 24 | sed 's/ *$//')"
check_eq "row 1 blank" "" "$(row 1 | sed 's/ *$//')"
keys F5
await "Current Location:"
check "the three files were created" test -s "$E2E_DIR/FAXNAMES.DAT" -a -s "$E2E_DIR/LOCATION.DAT" -a -s "$E2E_DIR/VESTRAL.CFG"
check_eq "FAXNAMES.DAT size" 9600 "$(stat -c %s "$E2E_DIR/FAXNAMES.DAT")"
check_eq "LOCATION.DAT size" 1440 "$(stat -c %s "$E2E_DIR/LOCATION.DAT")"
check_eq "main screen row 1" "╔$(printf '═%.0s' $(seq 78))╗" "$(row 1)"
keys q
check_eq "exit status" 0 "$(wait_exit)"
finish
