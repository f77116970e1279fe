#!/usr/bin/env bash
# Prompted input in a real terminal: editing keys, "Redo from start" with its
# scroll, and Ctrl-C ending with "*Break*" and the terminal restored.
. "$(dirname "$0")/lib.sh" "$1"


start 80 25
await "Press Enter to Continue"
keys Enter
await "Current Location:"
keys e
await "Enter Record # to Edit:"
check_eq "the visible cursor waits at the answer" "27,22,1" \
  "$(tmux -L "$E2E_SOCKET" display-message -p '#{cursor_x},#{cursor_y},#{cursor_flag}')"
# "1X3", Left, Left, Ins, "2", Del: "123".
type_text "1X3"
keys Left Left IC
type_text "2"
keys DC
settle
check_eq "editing keys" "║  Enter Record # to Edit: 123" "$(row 23 | sed 's/ *║$//')"
check_eq "the cursor follows the editing position" "29,22" \
  "$(tmux -L "$E2E_SOCKET" display-message -p '#{cursor_x},#{cursor_y}')"
keys Home C-End
type_text "12ABC"
keys Enter
await "Redo from start"
check_eq "the rejected answer moved up one row" "║  Enter Record # to Edit: 12ABC" "$(row 22 | sed 's/ *║$//; s/ *$//')"
check_eq "Redo from start on row 23" "Redo from start" "$(row 23 | cut -c1-15)"
check_eq "the prompt again at row 24, column 1" "Enter Record # to Edit:" "$(row 24 | sed 's/ *$//')"
check_eq "row 25 stays" "╚" "$(row 25 | cut -c1-3)"
type_text "12"
keys C-c
await "Hit any key to return to system"
check_eq "*Break* at the cursor" "Enter Record # to Edit: 12*Break*" "$(row 23 | sed 's/ *$//')"
check_eq "the closing key prompt" "Hit any key to return to system" "$(row 24 | sed 's/ *$//')"
# Keys typed during the prompt's short pause are discarded.
check "a key ends it" press_until_exit x
check_eq "exit status" 0 "$(wait_exit)"
check "the terminal modes are restored" cmp -s "$E2E_DIR/.stty-before" "$E2E_DIR/.stty-after"
finish
