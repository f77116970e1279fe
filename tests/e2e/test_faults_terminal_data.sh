#!/usr/bin/env bash
# A company name holding ESC [ 2 J, a BEL and a CR reaches the terminal only
# as glyphs or blanks: nothing is cleared, rung or moved by data.
. "$(dirname "$0")/lib.sh" "$1"

{
  printf 'AB\033[2J\007\rCD%15s%3s%-20s' '' 212 '555-0100'
  for ((n = 2; n <= 200; n++)); do printf '%48s' ''; done
} > "$E2E_DIR/FAXNAMES.DAT"
for ((n = 1; n <= 30; n++)); do printf '%48s' ''; done > "$E2E_DIR/LOCATION.DAT"
printf '"","","1"\r\n' > "$E2E_DIR/VESTRAL.CFG"
# cells COL LEN ROW: characters, not bytes (cut -c counts bytes).
cells() { local r; r=$(row "$3"); echo "${r:$(($1 - 1)):$2}"; }
check_eq "fixture size" 9600 "$(stat -c %s "$E2E_DIR/FAXNAMES.DAT")"

start 80 25
await "Press Enter to Continue"
keys Enter
await "Current Location:"
settle
check_eq "row 5: ESC as its glyph, BEL and CR blank" "AB←[2J  CD" "$(cells 15 10 5)"
check_eq "frame still on row 1" "╔═══" "$(cells 1 4 1)"
check_eq "frame still on row 3" "╠═══" "$(cells 1 4 3)"
check_eq "no bell rang" 0 "$(tmux -L "$E2E_SOCKET" display-message -p '#{window_bell_flag}')"
keys q
check_eq "exit status" 0 "$(wait_exit)"
finish
