#!/usr/bin/env bash
# The setup screen: a location with prefixes, chosen as the current location,
# F2 back to the main screen with the new header, the settings file written.
. "$(dirname "$0")/lib.sh" "$1"

location() { record_of LOCATION.DAT "$1"; }

start 80 25
to_main_screen
keys F2
check "setup screen" wait_cols 2 4 "VESTRAL Utility Setup Menu      Version 1.0"
check_eq "settings labels" "  A: Document Directory:                    B: Editor Name:" "$(cols 4 2 78 | sed 's/ *$//')"
check_eq "way back" "F2 Return to Main Menu" "$(cols 7 46 22)"
check_eq "column titles" "   Loc #       Location Name         Area Code    Local Prefix   Long Prefix" \
  "$(cols 9 2 78 | sed 's/ *$//')"
check_eq "key help" "║  E Edit  Pg Up Scroll Up  Pg Dn Scroll Down  Home First Page  End Last Page  ║" "$(row 21)"
check_eq "first page" "   1 |  10 " "$(cols 10 4 5)|$(cols 19 4 5)"

keys PPage
check "Page Up from the first page shows 21 to 30" wait_cols 10 4 "  21 "
keys Home
check "Home shows 1 to 10" wait_cols 10 4 "   1 "

# Location 7 with both prefixes.
type_text e
check "record prompt" wait_cols 23 4 "Enter Record # to Edit: "
type_text 7
keys Enter
check "name prompt" wait_cols 23 4 "Name   :"
type_text "BRANCH OFFICE"
keys Enter
check "area code prompt" wait_cols 23 4 "Area Code:"
type_text 415
keys Enter
check "local prefix prompt" wait_cols 23 4 "Local Prefix :"
type_text 9
keys Enter
check "long-distance prefix prompt" wait_cols 23 4 "Long Distance Prefix :"
check_eq "long-distance end mark" "▓" "$(cols 23 37 1)"
type_text "9,1"
keys Enter
check "location 7 on its row" wait_cols 16 11 "BRANCH OFFICE"
check_eq "location 7 row" "$(printf '%5s%2s%-25s%6s%-3s%8s%-10s%5s%-10s' '7 ' '' 'BRANCH OFFICE' '' 415 '' 9 '' 9,1)" \
  "$(cols 16 4 74)"
check_eq "location 7 on disk" "$(printf '%-25s%-3s%-10s%-10s' 'BRANCH OFFICE' 415 9 9,1)" "$(location 7)"
check_eq "prompt line cleared" "" "$(cols 23 2 78 | sed 's/ *$//')"

# The current location: 0 is refused, 7 taken.
type_text c
check "current location field open" wait_cols 6 30 "▓"
type_text 0
keys Enter
check "range message" wait_cols 20 30 "Must be 1 to 30!!"
keys BSpace
type_text 7
keys Enter
check "range message erased" wait_cols 20 30 "                 "
check_eq "current location shown" "7  " "$(cols 6 27 3)"

keys F2
check "main screen again" wait_cols 2 4 "Current Location: "
check_eq "header names location 7" "Current Location: BRANCH OFFICE              Area Code: 415" \
  "$(cols 2 4 59)"
check_eq "settings file" '"","","7"' "$(tr -d '\r\n' < "$E2E_DIR/VESTRAL.CFG")"
check_eq "settings file size" 11 "$(stat -c %s "$E2E_DIR/VESTRAL.CFG")"
keys q
check_eq "exit status" 0 "$(wait_exit)"

start 80 25
to_main_screen
check "header after a restart" wait_cols 2 22 "BRANCH OFFICE"
keys q
check_eq "exit status after the restart" 0 "$(wait_exit)"
finish
