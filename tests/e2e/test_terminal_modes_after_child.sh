#!/usr/bin/env bash
# A child (the editor of F3 here) that ends with terminal modes set: the
# main screen comes back whole, the modes are off in the pane, a click sent
# as a mouse report does nothing, the next child's long line wraps, and the
# shell after Q gets the modes as the terminal's entry has them.
. "$(dirname "$0")/lib.sh" "$1"

# What the child leaves | the pane flags that must be off after it.
modes=(
  'mouse reports|\033[?1000h|mouse_standard_flag'
  'button-event mouse in SGR form|\033[?1002h\033[?1006h|mouse_button_flag mouse_sgr_flag'
  'any-event mouse in UTF-8 form|\033[?1003h\033[?1005h|mouse_any_flag mouse_utf8_flag'
  'reverse screen and autowrap off|\033[?5h\033[?7l|'
  'keypad and cursor keys in application mode|\033[?1h\033=|keypad_flag keypad_cursor_flag'
  'insert and origin mode|\033[4h\033[?6h|insert_flag origin_flag'
  'all at once|\033[?1003h\033[?1006h\033[?1004h\033[?2004h\033[?5h\033[?7l\033[?1h\033=\033[?25l\033(0|mouse_any_flag mouse_sgr_flag keypad_flag keypad_cursor_flag'
)

flag() { tmux -L "$E2E_SOCKET" display-message -p "#{$1}"; }

for row in "${modes[@]}"; do
  IFS='|' read -r what bytes flags <<<"$row"
  printf '#!/bin/sh\nprintf '"'%s'"'\n' "$bytes" >"$E2E_DIR/leave.sh"
  chmod +x "$E2E_DIR/leave.sh"
  printf '"","./leave.sh","1"\r\n' >"$E2E_DIR/VESTRAL.CFG"
  E2E_TERM=tmux-256color start 80 25 "SHELL=/bin/sh"
  to_main_screen
  keys F3
  settle
  check_eq "$what: the frame back" "╔══════" "$(cols 1 1 7)"
  check_eq "$what: the header back" "║  Current Location:" "$(cols 2 1 20)"
  check_eq "$what: the credit line back" "VESTRAL Fax Front End v1.0 ║" "$(cols 24 53 28)"
  for f in $(printf '%s\n' $flags mouse_standard_flag mouse_button_flag mouse_any_flag | sort -u); do
    check_eq "$what: $f off" 0 "$(flag "$f")"
  done
  check_eq "$what: wrap on" 1 "$(flag wrap_flag)"
  # A click at column 49 of row 10 (X10: Q is 32 + 49) and at column 37
  # (E, Edit) in SGR form: neither quits nor opens a prompt.
  tmux -L "$E2E_SOCKET" send-keys -H 1b 5b 4d 20 51 2a 1b 5b 4d 23 51 2a
  type_text $'\e[<0;37;10M\e[<0;37;10m'
  settle
  check_eq "$what: a click does nothing" "" "$(cat "$E2E_DIR/.status" 2>/dev/null)"
  check_eq "$what: no prompt after the click" "$(printf '%63s' '')" "$(cols 23 4 63)"
  # The next child: the shell of F1, and a line of 100 characters.
  keys F1
  await "Type EXIT"
  type_text "printf '%0100d\n' 7"
  keys Enter
  check "$what: the next child's long line wraps" wait_for "$(printf '%020d' 7)" 3
  check "$what: its first 80 on the row before" grep -qx "$(printf '%080d' 0)" <<<"$(screen)"
  type_text "exit"
  keys Enter
  await "Current Location:"
  keys q
  check_eq "$what: exit" 0 "$(wait_exit)"
  check_eq "$what: stty the same after" "$(cat "$E2E_DIR/.stty-before")" "$(cat "$E2E_DIR/.stty-after")"
  for f in $flags; do
    check_eq "$what: $f off for the shell" 0 "$(flag "$f")"
  done
  check_eq "$what: wrap on for the shell" 1 "$(flag wrap_flag)"
  check_eq "$what: the cursor shown for the shell" 1 "$(flag cursor_flag)"
done

# Modes set before the program started (a program before it was killed):
# taken back at the start as after a child, clicks do nothing, and the
# shell after Q has them off too.
E2E_TERM=tmux-256color E2E_PRE="printf '\\033[?1002h\\033[?1006h\\033[?1h\\033=';" start 80 25
to_main_screen
check_eq "before the start: mouse reports off once started" 0 "$(flag mouse_button_flag)"
check_eq "before the start: cursor keys normal once started" 0 "$(flag keypad_cursor_flag)"
type_text $'\e[<0;49;10M\e[<0;49;10m'
settle
check_eq "before the start: a click does nothing" "" "$(cat "$E2E_DIR/.status" 2>/dev/null)"
keys q
check_eq "before the start: exit" 0 "$(wait_exit)"
for f in mouse_button_flag mouse_sgr_flag keypad_flag keypad_cursor_flag; do
  check_eq "before the start: $f off for the shell" 0 "$(flag "$f")"
done
finish
