#!/usr/bin/env bash
# A location set up on the setup screen and chosen there is the one a send
# dials from: an entry in another area code gets the long-distance prefix.
. "$(dirname "$0")/lib.sh" "$1"

mkdir -p "$E2E_DIR/bin"
cp "$(dirname "$0")/stubs/FAX" "$E2E_DIR/bin/FAX"
chmod +x "$E2E_DIR/bin/FAX"
LOG=$E2E_DIR/fax.log

start 80 25 -u COMSPEC "PATH=$E2E_DIR/bin:$PATH" "SHELL=/bin/sh" "FAX_LOG=$LOG"
await "Press Enter"
keys Enter
await "Current Location:" 5
# Entry 3: ACME in 212.
keys e; type_text 3; keys Enter
await "Name   :" 3
type_text "ACME"; keys Enter
type_text "212"; keys Enter
type_text "5551234"; keys Enter
await "ACME" 3
# Location 4: Office, 609, local 9, long distance 91; then choose it.
keys F2
await "VESTRAL Utility Setup Menu" 5
keys e; type_text 4; keys Enter
await "Name   :" 3
type_text "Office"; keys Enter
type_text "609"; keys Enter
type_text "9"; keys Enter
type_text "91"; keys Enter
check "location row shows" wait_for "Office" 3
keys c BSpace BSpace BSpace; type_text 4; keys Enter
keys F2
check "header names the chosen location" wait_for "Current Location: Office" 5
check_eq "header area code" "609" "$(cols 2 60 3)"
keys s
await "Enter File Name(s) to Send:" 3
type_text "memo.txt"; keys Enter
await "Enter Record Number to Use:" 3
type_text 3; keys Enter
check "FAX ran" wait_until 5 test -s "$LOG"
check_eq "FAX arguments" "arg=[SEND]
arg=[memo.txt]
arg=[TO]
arg=[912125551234             ]" "$(grep '^arg=' "$LOG")"
check "main screen back" wait_for "Current Location: Office" 5
keys q
check_eq "exit" 0 "$(wait_exit)"
check_eq "settings saved" '"","","4"' "$(tr -d '\r\n' < "$E2E_DIR/VESTRAL.CFG")"
finish
